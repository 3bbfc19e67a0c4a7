// Loading one locked native Design and its one lineage from the two native
// stores, each verified whole.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"

namespace quorvane {

namespace {

// The first label names the file for read failures; the second prefixes field messages, such as
// "lineage store is missing records.".
constexpr std::string_view kStoreFileLabel = "native research lineage store";
constexpr std::string_view kStoreLabel = "lineage store";

// The verified lineage store: its fingerprint and the lineages that name the
// requested Design.
struct LineageSelection {
  // The store's own recorded fingerprint, kept only after verify_store_fingerprint has matched it
  // against the content.
  std::string store_fingerprint_sha256;
  // Only lineages naming the requested Design are kept; the others are still verified in full,
  // then dropped.
  std::vector<VerifiedNativeLineage> kept;
};

// Store-level checks run in order (read, sensitive fields, schema, version, record array and
// bound, fingerprint) before any record. Every record is then verified even though only one Design
// is wanted, so one bad record anywhere fails the load.
RuntimeResult<LineageSelection> verify_lineage_store(const std::string& data_folder,
                                                     const VerifiedNativeDesignStore& designs,
                                                     std::string_view design_id,
                                                     const FileSystem& fs) {
  const auto store = read_bounded_json_file(join_path(data_folder, kNativeLineageStoreFileName),
                                            kStoreFileLabel, fs);
  if (!store) return std::unexpected(store.error());
  const JsonValue& root = store->root();
  // "$" is the path given for the root when scanning for sensitive fields.
  if (auto ok = reject_sensitive_fields(root, "$"); !ok) return std::unexpected(ok.error());
  if (auto ok = require_schema(root, kNativeLineageStoreSchema, kStoreLabel); !ok) {
    return std::unexpected(ok.error());
  }
  const auto version = require_unsigned_integer(root, "version", kStoreLabel);
  if (!version) return std::unexpected(version.error());
  if (*version != 1) {
    return runtime_failure("Native research lineage store version is unsupported.");
  }
  const auto records = require_array(root, "records", kStoreLabel);
  if (!records) return std::unexpected(records.error());
  // The size bound is checked before the fingerprint and per-record work, so an oversized store
  // fails before that work begins.
  if ((*records)->size() > kNativeStoreRecordMax) {
    return runtime_failure("Native research lineage store exceeds its record bound.");
  }
  if (auto ok = verify_store_fingerprint(root, kStoreLabel); !ok) {
    return std::unexpected(ok.error());
  }
  auto fingerprint = require_lowercase_sha256(root, "storeFingerprintSha256", kStoreLabel);
  if (!fingerprint) return std::unexpected(fingerprint.error());

  LineageSelection selection{std::move(*fingerprint), {}};
  std::optional<std::string> previous_id;
  for (const JsonValue& record : **records) {
    const auto named = require_bounded_string(record, "designId", "lineage record");
    if (!named) return std::unexpected(named.error());
    // Every record's Design must exist in the verified Design store, including records for other
    // Designs.
    const auto design = designs.designs.find(*named);
    if (design == designs.designs.end()) {
      return runtime_failure(absent_lineage_design_error(record));
    }
    auto lineage = verify_native_lineage_record(record, design->second);
    if (!lineage) return std::unexpected(std::move(lineage).error());
    // Each record is verified in full before its place in the order is.
    if (previous_id && !(*previous_id < lineage->lineage_receipt_id)) {
      return runtime_failure("Native research lineage store records are duplicated or unsorted.");
    }
    previous_id = lineage->lineage_receipt_id;
    if (lineage->design_id == design_id) selection.kept.push_back(std::move(*lineage));
  }
  return selection;
}

LockedNativeDesignView view_of(const VerifiedNativeDesign& d) {
  return LockedNativeDesignView{
      .design_id = d.design_id,
      .design_fingerprint_sha256 = d.design_fingerprint_sha256,
      .catalog_fingerprint_sha256 = d.catalog_fingerprint_sha256,
      .proof_profile = d.proof_profile,
      .dataset = {d.dataset_id, d.dataset_fingerprint_sha256, d.asset, d.timeframe, d.bar_count,
                  d.generator},
      .proof_contract = {d.proof_contract_schema, d.proof_contract_fingerprint_sha256},
      .raw_branch_attempt_count = d.raw_branch_attempt_count,
      .measured_branch_count = d.measured_branch_count,
      .pruned_before_backtest_count = d.pruned_before_backtest_count,
      .branch_registry_fingerprint_sha256 = d.branch_registry_fingerprint_sha256,
      .branches = program_branch_authorities_from_native(d.branches),
  };
}

}  // namespace

RuntimeResult<LoadedNativeDesign> load_locked_native_design(const std::string& data_folder,
                                                            std::string_view design_id,
                                                            const FileSystem& fs) {
  // The Design store is verified first because lineage verification looks up each record's Design
  // in it.
  auto designs = verify_native_design_store(data_folder, fs);
  if (!designs) return std::unexpected(std::move(designs).error());
  const auto found = designs->designs.find(design_id);
  if (found == designs->designs.end()) {
    return runtime_failure("Locked native research design " + std::string(design_id) +
                           " was not found.");
  }

  auto lineages = verify_lineage_store(data_folder, *designs, design_id, fs);
  if (!lineages) return std::unexpected(std::move(lineages).error());
  // Zero and two or more both fail, with the count in the message, for example "found 2.".
  if (lineages->kept.size() != 1) {
    return runtime_failure("Locked native research design " + std::string(design_id) +
                           " requires exactly one durable lineage receipt; found " +
                           std::to_string(lineages->kept.size()) + ".");
  }

  // These references point into local results that are discarded on return, so moving their
  // members out below is confined to this function.
  VerifiedNativeDesign& design = found->second;
  VerifiedNativeLineage& lineage = lineages->kept.front();
  LoadedNativeDesign loaded;
  loaded.authority = NativeDesignAuthority{
      .design_id = design.design_id,
      .design_fingerprint_sha256 = design.design_fingerprint_sha256,
      .design_record_fingerprint_sha256 = design.record_fingerprint_sha256,
      .design_store_fingerprint_sha256 = designs->store_fingerprint_sha256,
      .lineage_receipt_id = lineage.lineage_receipt_id,
      .lineage_fingerprint_sha256 = lineage.lineage_fingerprint_sha256,
      .lineage_record_fingerprint_sha256 = lineage.record_fingerprint_sha256,
      .lineage_store_fingerprint_sha256 = lineages->store_fingerprint_sha256,
      .planner_mission_id = lineage.mission_id,
      .planner_mission_fingerprint_sha256 = lineage.mission_fingerprint_sha256,
      .proof_contract_fingerprint_sha256 = design.proof_contract_fingerprint_sha256,
  };
  // The view is built before the moves below, since view_of copies dataset_id,
  // dataset_fingerprint_sha256 and branches, which are moved away next.
  loaded.view = view_of(design);
  loaded.design_locked_at = std::move(design.locked_at);
  loaded.lineage_recorded_at = std::move(lineage.recorded_at);
  loaded.dataset_id = std::move(design.dataset_id);
  loaded.dataset_fingerprint_sha256 = std::move(design.dataset_fingerprint_sha256);
  loaded.branches = std::move(design.branches);
  loaded.lineage_branches = std::move(lineage.branches);
  // Copied, not moved, unlike the fields before it.
  loaded.completeness_attestation = design.completeness_attestation;
  return loaded;
}

void index_branch_ids_by_key(std::span<const VerifiedNativeBranch> branches,
                             std::unordered_map<std::string, std::string>& index) {
  // The index is not cleared first, and a repeated branch key keeps the last branch's ID.
  for (const VerifiedNativeBranch& branch : branches) {
    index.insert_or_assign(branch.branch_key, branch.branch_id);
  }
}

}  // namespace quorvane
