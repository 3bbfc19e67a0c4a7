// Checks, seals and writes whole data folders: the native stores, the
// training traces and the evidence stores.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "ai_search_training_trace/training_trace_testing.h"
#include "make-data-folder/builder_support.h"
#include "make-data-folder/data_folder.h"

namespace quorvane {

using namespace data_folder;

namespace {

using Failure = std::unexpected<std::string>;

// Returning a std::unexpected of the message lets each checker hand it back as any std::expected
// whose error is a string.
Failure fault(std::string message) { return std::unexpected(std::move(message)); }

// What a ledger event needs of the Run it names.
struct RunIdentity {
  // Both pointers refer into a SealedDataFolder's vectors, so they stay usable only while those
  // vectors are not grown again.
  const SealedNativeBranch* branch = nullptr;
  const AiSearchTrainingTraceReceipt* trace = nullptr;
};

// Checks one Design in two passes, because the full key set must exist before any parent can be
// looked up.
std::expected<void, std::string> check_design(const DesignFolderDescription& design) {
  const std::string where = "Design " + design.name;
  const std::vector<NativeBranchDescription>& branches = design.design.branches;
  std::set<std::string_view> keys;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    const NativeBranchDescription& b = branches[i];
    // Strict order also rules out duplicates: keys "a-root", "a-root" fail here, while "a-root",
    // "b-child" pass.
    if (i > 0 && !(branches[i - 1].branch_key < b.branch_key)) {
      return fault(where + ": branch keys are not strictly ascending at " + b.branch_key + ".");
    }
    keys.insert(b.branch_key);
  }
  std::size_t measured = 0;
  for (const NativeBranchDescription& b : branches) {
    // A branch without a parent is a root; a parent equal to the branch's own key is rejected even
    // though that key is in the set.
    if (b.parent_branch_key &&
        (*b.parent_branch_key == b.branch_key || !keys.contains(*b.parent_branch_key))) {
      return fault(where + ": branch " + b.branch_key + " names the unknown parent " +
                   *b.parent_branch_key + ".");
    }
    const bool has_run = design.measurements.contains(b.branch_key);
    const bool is_measured = b.disposition == AiSearchBranchDisposition::Measure;
    // Any disposition other than Measure counts as pruned, so a measurement on it is a fault, as
    // is a missing one on a measured branch.
    if (has_run != is_measured) {
      return fault(where + ": branch " + b.branch_key +
                   (is_measured ? " is measured but has no measurement."
                                : " is pruned but has a measurement."));
    }
    if (is_measured) ++measured;
  }
  // Each measured branch has matched one measurement key, so a larger map holds some key that
  // names no branch; for example, two measured branches and three measurements fail here.
  if (measured != design.measurements.size()) {
    return fault(where + ": a measurement names no branch of the Design.");
  }
  return {};
}

std::expected<void, std::string> check_evidence_store(
    const EvidenceStoreDescription& store,
    const std::unordered_map<std::string_view, std::string_view>& run_missions) {
  const std::string where = "evidence store " + store.header.mission_id;
  for (const EvidenceEventDescription& event : store.events) {
    // Only the four event types that ledger_event fills are accepted.
    switch (event.event_type) {
      case ResearchLedgerEventType::HypothesisDeclared:
      case ResearchLedgerEventType::BranchProposed:
      case ResearchLedgerEventType::BranchMeasured:
      case ResearchLedgerEventType::BranchSelected: break;
      default:
        return fault(where + ": event type " +
                     std::string(research_ledger_event_type_name(event.event_type)) +
                     " is not one the builder writes.");
    }
    const auto run = run_missions.find(event.run_id);
    // run_missions maps each Run ID to its mission, so this one lookup rejects both unknown Runs
    // and Runs that belong to another mission's store.
    if (run == run_missions.end() || run->second != store.header.mission_id) {
      return fault(where + ": an event names " + event.run_id +
                   ", which is no Run of this mission.");
    }
  }
  const std::vector<std::size_t>& counts = store.commit_event_counts;
  // For 4 events, counts {1, 3, 4} pass; {1, 3} fails the last check and {2, 2, 4} the ascending
  // one.
  if (counts.empty()) return fault(where + ": there is no commit.");
  for (std::size_t k = 1; k < counts.size(); ++k) {
    if (!(counts[k - 1] < counts[k])) {
      return fault(where + ": commit event counts are not strictly ascending.");
    }
  }
  if (counts.back() != store.events.size()) {
    return fault(where + ": the last commit does not hold every event.");
  }
  return {};
}

// Both pointers of `run` must be set, since both are read whatever the event type.
ResearchLedgerEvent ledger_event(const EvidenceEventDescription& e, const RunIdentity& run) {
  const AiSearchTrainingTraceReceipt& t = *run.trace;
  ResearchLedgerEvent event;
  event.event_type = e.event_type;
  event.occurred_at = e.occurred_at;
  event.actor = e.actor;
  event.hypothesis_id = run.branch->hypothesis_id;
  // Fields build up by type: HypothesisDeclared carries only the hypothesis ID; BranchProposed
  // adds the branch ID and candidate fingerprint; BranchMeasured and BranchSelected add the Run ID
  // and proof key.
  if (e.event_type == ResearchLedgerEventType::HypothesisDeclared) return event;
  event.branch_id = run.branch->branch_id;
  event.candidate_fingerprint_sha256 = t.selected_candidate_fingerprint_sha256;
  if (e.event_type == ResearchLedgerEventType::BranchProposed) return event;
  event.run_id = t.run_id;
  event.proof_key = t.proof_key;
  if (e.event_type == ResearchLedgerEventType::BranchSelected) {
    // Only BranchSelected gets this metadata, copied from the trace's identities with the
    // observation count as decimal text, so the event names the trace written for that Run.
    event.metadata = {
        {"aiSearchProofDatasetFingerprintSha256", t.proof_dataset_fingerprint_sha256},
        {"aiSearchTrainingObservationCount", std::to_string(t.observation_count)},
        {"aiSearchTrainingReturnSeriesFingerprintSha256",
         t.training_return_series_fingerprint_sha256},
        {"aiSearchTrainingScopeFingerprintSha256", t.training_scope_fingerprint_sha256},
        {"aiSearchTrainingTraceReceiptSha256", t.receipt_fingerprint_sha256},
        {"candidateUniverseFingerprintSha256", t.candidate_universe_fingerprint_sha256},
        {"researchEvidenceReceiptSha256", t.research_evidence_receipt_sha256},
    };
  }
  return event;
}

// `records` sorted ascending by the text under `key`.
std::vector<JsonValue> sorted_by(std::vector<JsonValue> records, std::string_view key) {
  // text_member stops the process if any record lacks `key`; std::sort is not stable, so records
  // with equal keys may come out in any order.
  std::sort(records.begin(), records.end(), [key](const JsonValue& a, const JsonValue& b) {
    return text_member(a, key) < text_member(b, key);
  });
  return records;
}

}  // namespace

AiSearchTrainingTraceReceipt seal_training_trace(const MeasurementDescription& m,
                                                 std::string_view dataset_fingerprint) {
  // Most fields copy the description or are fixed; the derived ones are the dataset fingerprint,
  // which the caller takes from the Design's proof contract, and the observation count, which is
  // the number of aligned returns.
  const TrainingTraceDescription& t = m.trace;
  AiSearchTrainingTraceReceipt trace;
  trace.schema = std::string(kAiSearchTrainingTraceSchema);
  trace.engine = std::string(kAiSearchTrainingTraceEngine);
  trace.status = "complete";
  trace.research_mission_id = m.research_mission_id;
  trace.run_id = m.run_id;
  trace.proof_key = m.proof_key;
  trace.source_kind = "native";
  trace.strategy_name = t.strategy_name;
  trace.proof_dataset_fingerprint_sha256 = std::string(dataset_fingerprint);
  trace.training_scope_fingerprint_sha256 = t.training_scope_fingerprint_sha256;
  trace.candidate_universe_fingerprint_sha256 = t.candidate_universe_fingerprint_sha256;
  trace.selected_candidate_fingerprint_sha256 = t.selected_candidate_fingerprint_sha256;
  trace.research_evidence_receipt_sha256 = m.research_evidence_receipt_sha256;
  trace.return_series_method = t.return_series_method;
  trace.observation_count = t.aligned_training_returns.size();
  trace.raw_inner_trial_count = t.raw_inner_trial_count;
  // The measured inner trial count is always set equal to the raw count.
  trace.measured_inner_trial_count = t.raw_inner_trial_count;
  trace.inner_effective_trial_count = t.inner_effective_trial_count;
  trace.inner_effective_trial_count_status = "complete";
  trace.inner_effective_trial_count_method = t.inner_effective_trial_count_method;
  trace.aligned_training_returns = t.aligned_training_returns;
  trace.canonical_decimal_places = 12;
  trace.eligible_for_ai_search_trial_register = true;
  trace.training_only = true;
  trace.holdout_used_for_selection = false;
  trace.statement = t.statement;
  trace.limitation = t.limitation;
  // Resealing comes last so that the series and receipt fingerprints are taken over every field
  // set above.
  test::reseal_training_trace(trace);
  return trace;
}

std::expected<void, std::string> check_data_folder_description(
    const DataFolderDescription& description) {
  // Whole-folder rules run after each Design's own checks; the maps hold views into `description`,
  // which outlives them.
  std::set<std::string_view> names;
  std::unordered_map<std::string_view, std::string_view> run_missions;
  for (const DesignFolderDescription& design : description.designs) {
    if (!names.insert(design.name).second) {
      return fault("Design name " + design.name + " is used twice.");
    }
    if (auto ok = check_design(design); !ok) return ok;
    for (const auto& [key, measurement] : design.measurements) {
      // Run IDs must be unique across all Designs, not just within one, since emplace fails on any
      // earlier Run with the same ID.
      if (!run_missions.emplace(measurement.run_id, measurement.research_mission_id).second) {
        return fault("Run ID " + measurement.run_id + " is used twice.");
      }
    }
  }
  std::set<std::string_view> missions;
  for (const EvidenceStoreDescription& store : description.evidence_stores) {
    if (!missions.insert(store.header.mission_id).second) {
      return fault("mission " + store.header.mission_id + " has two evidence stores.");
    }
  }
  // Only the missions of Runs are checked against stores; a store with no Runs passes here, and
  // its events are then checked against run_missions below.
  for (const auto& [run_id, mission] : run_missions) {
    if (!missions.contains(mission)) {
      return fault("Run " + std::string(run_id) + " names the mission " + std::string(mission) +
                   ", which has no evidence store.");
    }
  }
  for (const EvidenceStoreDescription& store : description.evidence_stores) {
    if (auto ok = check_evidence_store(store, run_missions); !ok) return ok;
  }
  return {};
}

std::expected<SealedDataFolder, std::string> seal_data_folder(
    const DataFolderDescription& description) {
  // Checking first is what lets the later run_index.at and pointer lookups assume that every named
  // Run exists.
  if (auto ok = check_data_folder_description(description); !ok) {
    return std::unexpected(ok.error());
  }
  SealedDataFolder folder;
  std::vector<JsonValue> design_records, lineage_records;
  for (const DesignFolderDescription& design : description.designs) {
    folder.designs.push_back(seal_native_design(design.design));
    // The lineage is sealed from the Design just pushed, reached by back(), so both vectors stay
    // index-aligned with description.designs.
    folder.lineages.push_back(seal_native_lineage(design, folder.designs.back()));
    design_records.push_back(folder.designs.back().record);
    lineage_records.push_back(folder.lineages.back().record);
  }
  // Only the stores are sorted by ID; folder.designs and folder.lineages keep description order,
  // which the index d below relies on.
  folder.design_store = native_design_store(sorted_by(std::move(design_records), "designId"));
  folder.lineage_store =
      native_lineage_store(sorted_by(std::move(lineage_records), "lineageReceiptId"));

  // Traces in description order; the Run index points into the finished list.
  std::vector<std::pair<std::string, const SealedNativeBranch*>> runs;
  // folder.designs no longer grows past this point, so the branch addresses taken below stay
  // valid; folder.traces still grows, which is why its addresses are taken only after this loop.
  for (std::size_t d = 0; d < description.designs.size(); ++d) {
    const DesignFolderDescription& design = description.designs[d];
    const std::string& dataset = design.design.proof_contract.dataset.fingerprint_sha256;
    for (std::size_t b = 0; b < design.design.branches.size(); ++b) {
      const auto run = design.measurements.find(design.design.branches[b].branch_key);
      // Pruned branches have no measurement, as check_design required, so they get no trace.
      if (run == design.measurements.end()) continue;
      folder.traces.push_back(seal_training_trace(run->second, dataset));
      // Each pair is pushed together with its trace, so runs[i] matches folder.traces[i].
      runs.emplace_back(run->second.run_id, &folder.designs[d].branches[b]);
    }
  }
  std::unordered_map<std::string_view, RunIdentity> run_index;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Run IDs are unique by the check, so emplace never drops a Run.
    run_index.emplace(runs[i].first, RunIdentity{runs[i].second, &folder.traces[i]});
  }

  for (const EvidenceStoreDescription& store : description.evidence_stores) {
    EvidenceStorePlan plan;
    plan.header = store.header;
    plan.commit_event_counts = store.commit_event_counts;
    for (const EvidenceEventDescription& event : store.events) {
      // at finds every Run: check_evidence_store required each event's Run to be in run_missions,
      // and each such Run got a trace above.
      plan.events.push_back(ledger_event(event, run_index.at(event.run_id)));
    }
    folder.evidence_stores.push_back(std::move(plan));
  }

  if (description.programs) {
    DesignRecordsByName records;
    // Records are keyed by Design name; index d pairs a name with its sealed record because both
    // vectors follow description order.
    for (std::size_t d = 0; d < description.designs.size(); ++d) {
      records.emplace(description.designs[d].name, folder.designs[d].record);
    }
    folder.program_store = seal_program_authority_store(*description.programs, records);
  }
  return folder;
}

std::expected<void, std::string> write_data_folder(const std::string& data_folder,
                                                   const SealedDataFolder& folder) {
  // Files are written in a fixed order and the first failure returns at once, leaving the files
  // already written in place.
  if (auto written = write_native_design_store(data_folder, folder.design_store); !written) {
    return std::unexpected(written.error());
  }
  if (auto written = write_store(data_folder, kNativeLineageStoreFileName, folder.lineage_store);
      !written) {
    return std::unexpected(written.error());
  }
  if (folder.program_store) {
    if (auto written = write_program_authority_store(data_folder, *folder.program_store);
        !written) {
      return std::unexpected(written.error());
    }
  }
  for (const AiSearchTrainingTraceReceipt& trace : folder.traces) {
    // Each trace goes to its own file, whose path is derived from the Run ID.
    if (auto written = write_file_bytes(training_trace_path(data_folder, trace.run_id),
                                        test::training_trace_file_text(trace));
        !written) {
      return written;
    }
  }
  // Every evidence store is written below this one folder of the data folder.
  const std::string evidence_root = join_path(data_folder, kResearchEvidenceFolderName);
  for (const EvidenceStorePlan& plan : folder.evidence_stores) {
    write_evidence_store(evidence_root, plan);
  }
  return {};
}

}  // namespace quorvane
