// Verification of the native research design store: the store document, and
// every design record, Design and branch set in it.
#include <string>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"

namespace quorvane {

namespace {

// Labels passed to the require_ helpers to name the object a failing read belongs to.
constexpr std::string_view kStoreFileLabel = "native research design store";
constexpr std::string_view kStoreLabel = "design store";
constexpr std::string_view kRecordLabel = "design record";
constexpr std::string_view kDesignLabel = "native design";
constexpr std::string_view kProofContractLabel = "native proof contract";

// Policy flags that must be true. require_flags reads them in array order, so the first wrong or
// absent one in this order is reported.
constexpr std::string_view kPolicyTrueKeys[] = {"designOnly", "allBranchesLockedBeforeFirstProof",
                                                "prunedBranchesCannotBeExecuted"};
// Policy flags that must be false; they are checked only after every must-be-true flag passes.
constexpr std::string_view kPolicyFalseKeys[] = {
    "createsRun",
    "opensHoldout",
    "writesLedger",
    "postHoldoutReviewBranchSelectionAllowed",
    "holdoutUsedForSelection",
    "adaptiveRetuningFromHoldout",
    "exportEnabled",
    "publishEnabled",
    "tradingViewNavigationEnabled",
    "brokerActionsEnabled",
};
// Proof-contract flags that must be false.
constexpr std::string_view kProofContractFalseKeys[] = {"createsRun", "opensHoldout",
                                                        "writesLedger"};

// Reads `key` of `parent` with `read` into `out`.
template <class T, class Read>
RuntimeResult<void> read_into(T& out, Read read, const JsonValue& parent, std::string_view key,
                              std::string_view label) {
  // On failure the error passes through unchanged and `out` is left untouched.
  auto value = read(parent, key, label);
  if (!value) return std::unexpected(std::move(value).error());
  out = std::move(*value);
  return {};
}

// Wraps the reader so read_into gets a plain function taking parent, key and label.
RuntimeResult<std::string> read_text(const JsonValue& parent, std::string_view key,
                                     std::string_view label) {
  return require_bounded_string(parent, key, label);
}

// Same shape as read_text, for lowercase SHA-256 members.
RuntimeResult<std::string> read_sha256(const JsonValue& parent, std::string_view key,
                                       std::string_view label) {
  return require_lowercase_sha256(parent, key, label);
}

// The Design's fingerprint over its fourteen keys, checked against its stored
// fingerprintSha256 and designId.
RuntimeResult<void> verify_design_identity(const JsonValue& design, VerifiedNativeDesign& out) {
  // The projection is computed before the stored members are read, so a projection failure is
  // reported ahead of a malformed stored fingerprint or ID.
  const auto computed = projected_fingerprint(design, kNativeDesignFingerprintKeys, kDesignLabel);
  if (!computed) return std::unexpected(computed.error());
  if (auto ok = read_into(out.design_fingerprint_sha256, read_sha256, design, "fingerprintSha256",
                          kDesignLabel);
      !ok) {
    return ok;
  }
  if (auto ok = read_into(out.design_id, read_text, design, "designId", kDesignLabel); !ok) {
    return ok;
  }
  // The stored fingerprint must equal the computed one, and designId must be the "ANR-"
  // content-addressed ID of the computed value; either mismatch gives the same message.
  if (out.design_fingerprint_sha256 != *computed ||
      out.design_id != content_addressed_id("ANR-", *computed)) {
    return runtime_failure("Native research design fingerprint does not match its content.");
  }
  return {};
}

// Absent, or a value that is not a text, is "quick".
RuntimeResult<std::string> read_proof_profile(const JsonValue& design) {
  // The caller has already read members of `design`, so it is an object and if_object() is not
  // null here.
  const JsonValue* member = design.if_object()->find("proofProfile");
  const auto text = member != nullptr ? member->if_text() : std::nullopt;
  if (!text) return std::string("quick");
  // Only two profiles exist; unknown text fails, while a non-text value falls back to quick above.
  if (*text != "native_deep_v2" && *text != "quick") {
    return runtime_failure("Native research Design proof profile is unsupported.");
  }
  return std::string(*text);
}

// Passes only when allConsideredBranchesDeclared is true and attestedBy parses as an actor equal
// to the design's own actor.
RuntimeResult<void> verify_completeness(const JsonValue& design, AiSearchActor actor) {
  constexpr std::string_view kLabel = "native design completeness";
  const auto completeness = require_field(design, "completenessAttestation", kDesignLabel);
  if (!completeness) return std::unexpected(completeness.error());
  const auto declared = require_boolean(**completeness, "allConsideredBranchesDeclared", kLabel);
  if (!declared) return std::unexpected(declared.error());
  if (!*declared) {
    return runtime_failure("Native research design does not attest every considered branch.");
  }
  const auto attested_by_text = require_bounded_string(**completeness, "attestedBy", kLabel);
  if (!attested_by_text) return std::unexpected(attested_by_text.error());
  const auto attested_by = parse_native_actor(*attested_by_text);
  if (!attested_by) return std::unexpected(attested_by.error());
  if (*attested_by != actor) {
    return runtime_failure("Native research design completeness actor is inconsistent.");
  }
  return {};
}

// Reads each flag in turn and fails on the first that is not `required`:
// "{prefix}{key} must be true." or "... must be false.".
RuntimeResult<void> require_flags(const JsonValue& parent, std::span<const std::string_view> keys,
                                  bool required, std::string_view label, std::string_view prefix) {
  // Stops at the first flag that is missing, not boolean, or has the wrong value.
  for (const std::string_view key : keys) {
    const auto flag = require_boolean(parent, key, label);
    if (!flag) return std::unexpected(flag.error());
    if (*flag != required) {
      return runtime_failure(std::string(prefix) + std::string(key) +
                             (required ? " must be true." : " must be false."));
    }
  }
  return {};
}

// Must-be-true flags are checked first; the false list is checked only once they all pass.
RuntimeResult<void> verify_policy(const JsonValue& design) {
  constexpr std::string_view kLabel = "native design policy";
  constexpr std::string_view kPrefix = "Native research design policy ";
  const auto policy = require_field(design, "policy", kDesignLabel);
  if (!policy) return std::unexpected(policy.error());
  if (auto ok = require_flags(**policy, kPolicyTrueKeys, true, kLabel, kPrefix); !ok) return ok;
  return require_flags(**policy, kPolicyFalseKeys, false, kLabel, kPrefix);
}

// Asset and timeframe go into locals and are compared with out.asset and out.timeframe, so the
// caller must fill those before the proof contract is verified.
RuntimeResult<void> verify_dataset(const JsonValue& proof_contract, VerifiedNativeDesign& out) {
  constexpr std::string_view kLabel = "native proof dataset";
  const auto dataset = require_field(proof_contract, "dataset", kProofContractLabel);
  if (!dataset) return std::unexpected(dataset.error());
  const JsonValue& d = **dataset;
  std::string asset, timeframe;
  if (auto ok = read_into(out.dataset_id, read_text, d, "datasetId", kLabel); !ok) return ok;
  if (auto ok =
          read_into(out.dataset_fingerprint_sha256, read_sha256, d, "fingerprintSha256", kLabel);
      !ok) {
    return ok;
  }
  if (auto ok = read_into(asset, read_text, d, "asset", kLabel); !ok) return ok;
  if (auto ok = read_into(timeframe, read_text, d, "timeframe", kLabel); !ok) return ok;
  if (auto ok = read_into(out.bar_count, require_unsigned_integer, d, "barCount", kLabel); !ok) {
    return ok;
  }
  if (auto ok = read_into(out.generator, read_text, d, "generator", kLabel); !ok) return ok;
  // The dataset must describe the same market as the Design itself.
  if (asset != out.asset || timeframe != out.timeframe) {
    return runtime_failure("Native research design dataset identity is inconsistent.");
  }
  return {};
}

RuntimeResult<void> verify_protocol(const JsonValue& proof_contract) {
  const auto protocol = require_field(proof_contract, "protocol", kProofContractLabel);
  if (!protocol) return std::unexpected(protocol.error());
  const auto sealed =
      require_boolean(**protocol, "holdoutSealedUntilSelection", "native proof protocol");
  if (!sealed) return std::unexpected(sealed.error());
  if (!*sealed) return runtime_failure("Native research proof holdout is not sealed.");
  // Absent, or the boolean false. The protocol is an object here: the read
  // above found a member in it.
  const JsonValue* used = (*protocol)->if_object()->find("holdoutUsedForSelection");
  // Fails on true and on any non-boolean value; only an absent member or false passes.
  if (used != nullptr && !(used->if_boolean() != nullptr && !*used->if_boolean())) {
    return runtime_failure("Native research proof uses holdout for selection.");
  }
  return {};
}

// Check order: schema, status "bound", sourceKind "native", executionReady true, the false flags,
// the contract fingerprint, the dataset, then the protocol.
RuntimeResult<void> verify_proof_contract(const JsonValue& design, VerifiedNativeDesign& out) {
  const auto proof_contract = require_field(design, "proofContract", kDesignLabel);
  if (!proof_contract) return std::unexpected(proof_contract.error());
  const JsonValue& c = **proof_contract;
  if (auto ok = read_into(out.proof_contract_schema, read_text, c, "schema", kProofContractLabel);
      !ok) {
    return ok;
  }
  const auto not_bound = [] {
    return runtime_failure("Native research proof contract is not execution-bound.");
  };
  for (const auto& [key, expected] :
       {std::pair<std::string_view, std::string_view>{"status", "bound"},
        {"sourceKind", "native"}}) {
    const auto text = require_bounded_string(c, key, kProofContractLabel);
    if (!text) return std::unexpected(text.error());
    // A wrong status or sourceKind gives the same not-bound message as executionReady being false.
    if (*text != expected) return not_bound();
  }
  const auto ready = require_boolean(c, "executionReady", kProofContractLabel);
  if (!ready) return std::unexpected(ready.error());
  if (!*ready) return not_bound();
  if (auto ok = require_flags(c, kProofContractFalseKeys, false, kProofContractLabel,
                              "Native research proof contract ");
      !ok) {
    return ok;
  }
  if (auto ok = read_into(out.proof_contract_fingerprint_sha256, read_sha256, c,
                          "proofContractFingerprintSha256", kProofContractLabel);
      !ok) {
    return ok;
  }
  if (auto ok = verify_dataset(c, out); !ok) return ok;
  return verify_protocol(c);
}

// The branch set: its bound, every branch, the key order and the graph.
RuntimeResult<void> verify_branches(const JsonValue& design, VerifiedNativeDesign& out) {
  // A set of 1 to kNativeDesignBranchMax branches is accepted; an empty array fails here.
  const auto branches = require_array(design, "branches", kDesignLabel);
  if (!branches) return std::unexpected(branches.error());
  if ((*branches)->empty() || (*branches)->size() > kNativeDesignBranchMax) {
    return runtime_failure("Native research design branch count is outside its bound.");
  }
  out.branches.reserve((*branches)->size());
  for (const JsonValue& branch : **branches) {
    // Each branch is checked against the Design's market, read earlier in verify_design_record.
    auto verified = verify_native_design_branch(branch, out.asset, out.timeframe);
    if (!verified) return std::unexpected(std::move(verified).error());
    out.branches.push_back(std::move(*verified));
  }
  // Keys must strictly increase: ["a-root", "a-root"] fails as duplicated and ["b-child",
  // "a-root"] as unsorted, both with one message.
  for (std::size_t at = 1; at < out.branches.size(); ++at) {
    if (!(out.branches[at - 1].branch_key < out.branches[at].branch_key)) {
      return runtime_failure("Native research design branches are duplicated or unsorted.");
    }
  }
  // The graph check runs only once keys are unique and sorted.
  return check_native_branch_graph(out.branches);
}

RuntimeResult<void> verify_trial_accounting(const JsonValue& design, VerifiedNativeDesign& out) {
  const auto accounting = require_field(design, "trialAccounting", kDesignLabel);
  if (!accounting) return std::unexpected(accounting.error());
  // Counts come from the verified branches, so this must run after verify_branches.
  const std::uint64_t branches = out.branches.size();
  std::uint64_t measured = 0;
  for (const VerifiedNativeBranch& branch : out.branches) {
    if (branch.disposition == AiSearchBranchDisposition::Measure) ++measured;
  }
  const auto inconsistent = [] {
    return runtime_failure("Native research design trial accounting is inconsistent.");
  };
  // A Design with no measured branch is rejected before the stored counts are read.
  if (measured == 0) return inconsistent();
  // For example, with two branches of which one is measured, the stored counts must be 2 raw, 1
  // planned and 1 pruned.
  const std::pair<std::string_view, std::uint64_t> counts[] = {
      {"rawTrialCount", branches},
      {"plannedMeasurementCount", measured},
      {"prunedBeforeBacktestCount", branches - measured}};
  for (const auto& [key, expected] : counts) {
    const auto count = require_unsigned_integer(**accounting, key, "native trial accounting");
    if (!count) return std::unexpected(count.error());
    if (*count != expected) return inconsistent();
  }
  // Written only after all three stored counts match.
  out.raw_branch_attempt_count = branches;
  out.measured_branch_count = measured;
  out.pruned_before_backtest_count = branches - measured;
  return {};
}

// The record's copies of the Design's identities, and its own fingerprint.
RuntimeResult<void> verify_record_identity(const JsonValue& record, const JsonValue& design,
                                           VerifiedNativeDesign& out) {
  // The record repeats the Design's ID and fingerprint and the catalog fingerprint; each copy must
  // equal the value already verified in `out`.
  std::string design_id, design_fingerprint, catalog_fingerprint, created_at;
  if (auto ok = read_into(design_id, read_text, record, "designId", kRecordLabel); !ok) return ok;
  if (auto ok = read_into(design_fingerprint, read_sha256, record, "designFingerprintSha256",
                          kRecordLabel);
      !ok) {
    return ok;
  }
  if (auto ok = read_into(catalog_fingerprint, read_sha256, record, "catalogFingerprintSha256",
                          kRecordLabel);
      !ok) {
    return ok;
  }
  if (auto ok = read_into(out.locked_at, read_text, record, "lockedAt", kRecordLabel); !ok) {
    return ok;
  }
  if (auto ok = read_into(created_at, read_text, design, "createdAt", kDesignLabel); !ok) return ok;
  // Times are compared as the texts they are stored as.
  if (design_id != out.design_id || design_fingerprint != out.design_fingerprint_sha256 ||
      catalog_fingerprint != out.catalog_fingerprint_sha256 || out.locked_at != created_at) {
    return runtime_failure("Native research design record identity is inconsistent.");
  }

  // The record's own fingerprint is checked only after the copied identities agree.
  const auto computed =
      projected_fingerprint(record, kNativeDesignRecordFingerprintKeys, kRecordLabel);
  if (!computed) return std::unexpected(computed.error());
  if (auto ok = read_into(out.record_fingerprint_sha256, read_sha256, record,
                          "recordFingerprintSha256", kRecordLabel);
      !ok) {
    return ok;
  }
  if (out.record_fingerprint_sha256 != *computed) {
    return runtime_failure("Native research design record fingerprint is inconsistent.");
  }
  return {};
}

// Reads the record schema, then the Design's identity, actor, market, catalog, profile,
// completeness, policy, proof contract, branches and accounting, and the record identity last,
// because each later step compares against fields filled in earlier.
RuntimeResult<VerifiedNativeDesign> verify_design_record(const JsonValue& record) {
  if (auto ok = require_schema(record, kNativeDesignRecordSchema, kRecordLabel); !ok) {
    return std::unexpected(ok.error());
  }
  const auto design_member = require_field(record, "design", kRecordLabel);
  if (!design_member) return std::unexpected(design_member.error());
  const JsonValue& design = **design_member;
  if (auto ok = require_schema(design, kNativeDesignSchema, kDesignLabel); !ok) {
    return std::unexpected(ok.error());
  }

  // Filled step by step; returned only when every step passes.
  VerifiedNativeDesign out;
  if (auto ok = verify_design_identity(design, out); !ok) return std::unexpected(ok.error());

  const auto actor_text = require_bounded_string(design, "actor", kDesignLabel);
  if (!actor_text) return std::unexpected(actor_text.error());
  const auto actor = parse_native_actor(*actor_text);
  if (!actor) return std::unexpected(actor.error());
  if (auto ok = read_into(out.asset, read_text, design, "asset", kDesignLabel); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = read_into(out.timeframe, read_text, design, "timeframe", kDesignLabel); !ok) {
    return std::unexpected(ok.error());
  }

  const auto catalog = require_field(design, "catalog", kDesignLabel);
  if (!catalog) return std::unexpected(catalog.error());
  if (auto ok = read_into(out.catalog_fingerprint_sha256, read_sha256, **catalog,
                          "fingerprintSha256", "native design catalog");
      !ok) {
    return std::unexpected(ok.error());
  }

  auto proof_profile = read_proof_profile(design);
  if (!proof_profile) return std::unexpected(proof_profile.error());
  out.proof_profile = std::move(*proof_profile);

  if (auto ok = verify_completeness(design, *actor); !ok) return std::unexpected(ok.error());
  // Built from constants, since verify_completeness succeeds only when the declared flag is true
  // and attestedBy equals this actor.
  out.completeness_attestation = AiSearchCompletenessAttestation{true, true, *actor};
  if (auto ok = verify_policy(design); !ok) return std::unexpected(ok.error());
  if (auto ok = verify_proof_contract(design, out); !ok) return std::unexpected(ok.error());
  if (auto ok = verify_branches(design, out); !ok) return std::unexpected(ok.error());
  if (auto ok = verify_trial_accounting(design, out); !ok) return std::unexpected(ok.error());
  // Computed from the verified branches, not read from the JSON.
  out.branch_registry_fingerprint_sha256 = native_branch_registry_fingerprint(out.branches);
  if (auto ok = verify_record_identity(record, design, out); !ok) {
    return std::unexpected(ok.error());
  }
  return out;
}

}  // namespace

// Reads the bounded store file, rejects sensitive fields anywhere under the root, then checks
// schema, version, record count and the store fingerprint before verifying any record. Records
// must be verified in full and have strictly increasing design IDs; the first failure ends the
// call.
RuntimeResult<VerifiedNativeDesignStore> verify_native_design_store(const std::string& data_folder,
                                                                    const FileSystem& fs) {
  const auto store = read_bounded_json_file(join_path(data_folder, kNativeDesignStoreFileName),
                                            kStoreFileLabel, fs);
  if (!store) return std::unexpected(store.error());
  const JsonValue& root = store->root();
  if (auto ok = reject_sensitive_fields(root, "$"); !ok) return std::unexpected(ok.error());
  if (auto ok = require_schema(root, kNativeDesignStoreSchema, kStoreLabel); !ok) {
    return std::unexpected(ok.error());
  }
  const auto version = require_unsigned_integer(root, "version", kStoreLabel);
  if (!version) return std::unexpected(version.error());
  // Only version 1 is accepted.
  if (*version != 1) return runtime_failure("Native research design store version is unsupported.");
  const auto records = require_array(root, "records", kStoreLabel);
  if (!records) return std::unexpected(records.error());
  // The count bound is checked before the store fingerprint or any record is verified.
  if ((*records)->size() > kNativeStoreRecordMax) {
    return runtime_failure("Native research design store exceeds its record bound.");
  }
  // The whole root is fingerprint-checked before any record is verified.
  if (auto ok = verify_store_fingerprint(root, kStoreLabel); !ok) {
    return std::unexpected(ok.error());
  }

  VerifiedNativeDesignStore verified;
  const std::string* previous_id = nullptr;
  for (const JsonValue& record : **records) {
    auto design = verify_design_record(record);
    if (!design) return std::unexpected(std::move(design).error());
    // Each record is verified in full before its place in the order is.
    if (previous_id != nullptr && !(*previous_id < design->design_id)) {
      return runtime_failure("Native research design store records are duplicated or unsorted.");
    }
    std::string id = design->design_id;
    const auto placed =
        verified.designs.emplace_hint(verified.designs.end(), std::move(id), std::move(*design));
    // Points at the key stored in the container, because `id` was moved from and no longer holds
    // it.
    previous_id = &placed->first;
  }

  // Read again only to keep the value; verify_store_fingerprint has already checked it against the
  // content.
  auto fingerprint = require_lowercase_sha256(root, "storeFingerprintSha256", kStoreLabel);
  if (!fingerprint) return std::unexpected(fingerprint.error());
  verified.store_fingerprint_sha256 = std::move(*fingerprint);
  return verified;
}

}  // namespace quorvane
