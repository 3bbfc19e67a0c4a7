// Builds and seals native design stores.
#include <string>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "make-data-folder/builder_support.h"
#include "make-data-folder/data_folder.h"
#include "platform/platform.h"

namespace quorvane {

using namespace data_folder;

namespace {

// Maps each of the thirteen policy flags onto its camelCase key.
JsonValue policy_value(const NativeDesignPolicy& p) {
  return object_of({
      {"designOnly", JsonValue::boolean(p.design_only)},
      {"allBranchesLockedBeforeFirstProof",
       JsonValue::boolean(p.all_branches_locked_before_first_proof)},
      {"prunedBranchesCannotBeExecuted", JsonValue::boolean(p.pruned_branches_cannot_be_executed)},
      {"createsRun", JsonValue::boolean(p.creates_run)},
      {"opensHoldout", JsonValue::boolean(p.opens_holdout)},
      {"writesLedger", JsonValue::boolean(p.writes_ledger)},
      {"postHoldoutReviewBranchSelectionAllowed",
       JsonValue::boolean(p.post_holdout_review_branch_selection_allowed)},
      {"holdoutUsedForSelection", JsonValue::boolean(p.holdout_used_for_selection)},
      {"adaptiveRetuningFromHoldout", JsonValue::boolean(p.adaptive_retuning_from_holdout)},
      {"exportEnabled", JsonValue::boolean(p.export_enabled)},
      {"publishEnabled", JsonValue::boolean(p.publish_enabled)},
      {"tradingViewNavigationEnabled", JsonValue::boolean(p.trading_view_navigation_enabled)},
      {"brokerActionsEnabled", JsonValue::boolean(p.broker_actions_enabled)},
  });
}

JsonValue proof_contract_value(const NativeProofContractDescription& c) {
  const NativeDatasetDescription& d = c.dataset;
  JsonValue protocol = object_of(
      {{"holdoutSealedUntilSelection", JsonValue::boolean(c.holdout_sealed_until_selection)}});
  // The key is written only when the optional is set, so an unset value leaves
  // `holdoutUsedForSelection` out of the protocol instead of writing false or null.
  if (c.holdout_used_for_selection) {
    protocol.if_object()->insert("holdoutUsedForSelection",
                                 JsonValue::boolean(*c.holdout_used_for_selection));
  }
  return object_of({
      {"schema", text(c.schema)},
      {"status", text(c.status)},
      {"sourceKind", text(c.source_kind)},
      {"executionReady", JsonValue::boolean(c.execution_ready)},
      {"createsRun", JsonValue::boolean(c.creates_run)},
      {"opensHoldout", JsonValue::boolean(c.opens_holdout)},
      {"writesLedger", JsonValue::boolean(c.writes_ledger)},
      {"proofContractFingerprintSha256", text(c.proof_contract_fingerprint_sha256)},
      {"dataset", object_of({{"datasetId", text(d.dataset_id)},
                             {"fingerprintSha256", text(d.fingerprint_sha256)},
                             {"asset", text(d.asset)},
                             {"timeframe", text(d.timeframe)},
                             {"barCount", JsonValue::unsigned_int(d.bar_count)},
                             {"generator", text(d.generator)}})},
      {"protocol", std::move(protocol)},
  });
}

// Counts each branch as either a planned measurement (disposition Measure) or pruned, so planned +
// pruned always equals raw; the default Design gives 2, 1 and 1.
NativeTrialAccounting counted_trial_accounting(const NativeDesignDescription& design) {
  NativeTrialAccounting counts;
  counts.raw_trial_count = design.branches.size();
  for (const NativeBranchDescription& branch : design.branches) {
    if (branch.disposition == AiSearchBranchDisposition::Measure) {
      ++counts.planned_measurement_count;
    } else {
      ++counts.pruned_before_backtest_count;
    }
  }
  return counts;
}

// The Design's fingerprint and ID from its fourteen keys, written into it.
void seal_design(JsonValue& design) {
  // seal_native_design and reseal_native_design_record both call this, so first sealing and
  // resealing after an edit fingerprint the same keys and use the same "ANR-" prefix.
  seal_identity(design, projection(design, kNativeDesignFingerprintKeys), "designId", "ANR-");
}

}  // namespace

// Gives a complete two-branch Design with one measured root and one pruned child; the branch
// budget of 2 matches the branch count.
NativeDesignDescription default_native_design_description() {
  NativeDesignDescription d;
  d.objective = object_of({{"text", text("Find a trend rule that survives costs.")},
                           {"horizonDays", JsonValue::unsigned_int(30)}});
  d.actor = AiSearchActor::Agent;
  d.asset = "BTCUSD";
  d.timeframe = "1d";
  d.selection_rule = text("highest_training_sharpe");
  d.attested_by = AiSearchActor::Agent;
  d.catalog_fingerprint_sha256 = sha256_hex("catalog-golden");
  d.proof_contract.schema = "quorvane.native_proof_contract.v1";
  d.proof_contract.proof_contract_fingerprint_sha256 = sha256_hex("proof-contract-golden");
  d.proof_contract.dataset = NativeDatasetDescription{
      "BTCUSD-1d-2019-2023",   sha256_hex("dataset-golden"), "BTCUSD", "1d", 1826,
      "vesk_native_dataset_v1"};
  d.proof_contract.holdout_used_for_selection = false;
  d.budget = object_of({{"maxBranches", JsonValue::unsigned_int(2)},
                        {"maxComputeHours", JsonValue::float_number(1.5)}});
  // The child's parent key names the root's branch key, and only the pruned branch carries a prune
  // reason and evidence.
  d.branches = {
      NativeBranchDescription{"a-root", std::nullopt, "trend", 7,
                              "Momentum persists over the daily close.",
                              "Training Sharpe below 0.5 (\"no edge\").", AiSearchActor::Agent,
                              AiSearchBranchDisposition::Measure, std::nullopt, std::nullopt},
      NativeBranchDescription{"b-child", "a-root", "mean_reversion", 11,
                              "Reversion follows momentum exhaustion.",
                              "No reversion within five bars.", AiSearchActor::Human,
                              AiSearchBranchDisposition::PruneBeforeBacktest,
                              "Spread cost exceeds the edge \xC3\xA9.", "Cost model v3 at 12 bps."},
  };
  d.research_mission =
      object_of({{"missionId", text("mission-golden")}, {"title", text("Golden mission")}});
  d.proof_profile = "native_deep_v2";
  d.created_at = "2024-03-01T12:00:00Z";
  return d;
}

SealedNativeBranch seal_native_branch(const NativeBranchDescription& b, std::string_view asset,
                                      std::string_view timeframe) {
  SealedNativeBranch sealed;
  // Only the hypothesis and falsifier texts enter this fingerprint, so two branches with the same
  // texts share a hypothesis ID whatever their family or seed.
  sealed.hypothesis_fingerprint_sha256 = sorted_key_fingerprint(
      object_of({{"hypothesis", text(b.hypothesis)}, {"falsifier", text(b.falsifier)}}));
  sealed.hypothesis_id = content_addressed_id("NRH-", sealed.hypothesis_fingerprint_sha256);
  // The same family and seed on the same asset and timeframe give equal execution fingerprints,
  // because the source is always "native".
  sealed.execution_fingerprint_sha256 = sorted_key_fingerprint(object_of({
      {"source", text("native")},
      {"family", text(b.family)},
      {"seed", JsonValue::unsigned_int(b.seed)},
      {"asset", text(asset)},
      {"timeframe", text(timeframe)},
  }));

  const std::string_view actor = ai_search_actor_text(b.actor);
  const std::string_view disposition = ai_search_branch_disposition_text(b.disposition);
  // The branch fingerprint covers the two fingerprints above, so a change to the hypothesis text
  // or to the execution inputs also changes the branch ID.
  JsonValue value = object_of({
      {"schema", text(kNativeResearchBranchSchema)},
      {"branchKey", text(b.branch_key)},
      {"parentBranchKey", optional_text(b.parent_branch_key)},
      {"family", text(b.family)},
      {"seed", JsonValue::unsigned_int(b.seed)},
      {"hypothesis", text(b.hypothesis)},
      {"falsifier", text(b.falsifier)},
      {"disposition", text(disposition)},
      {"pruneReason", optional_text(b.prune_reason)},
      {"pruneEvidence", optional_text(b.prune_evidence)},
      {"actor", text(actor)},
      {"hypothesisFingerprintSha256", text(sealed.hypothesis_fingerprint_sha256)},
      {"executionFingerprintSha256", text(sealed.execution_fingerprint_sha256)},
  });
  // Taken before branchFingerprintSha256, branchId, hypothesisId and state are inserted, so none
  // of those four members affect the fingerprint.
  sealed.branch_fingerprint_sha256 = sorted_key_fingerprint(value);
  sealed.branch_id = content_addressed_id("NRB-", sealed.branch_fingerprint_sha256);

  JsonObject& object = *value.if_object();
  object.insert("branchFingerprintSha256", text(sealed.branch_fingerprint_sha256));
  object.insert("branchId", text(sealed.branch_id));
  object.insert("hypothesisId", text(sealed.hypothesis_id));
  // Any disposition other than Measure is written as "pruned_before_backtest".
  object.insert("state", text(b.disposition == AiSearchBranchDisposition::Measure
                                  ? "proposed"
                                  : "pruned_before_backtest"));
  sealed.value = std::move(value);

  // A shorter summary for the Design's branch registry; it carries the fingerprints but not the
  // hypothesis, falsifier or prune texts.
  sealed.registry_entry = object_of({
      {"branchId", text(sealed.branch_id)},
      {"branchKey", text(b.branch_key)},
      {"parentBranchKey", optional_text(b.parent_branch_key)},
      {"hypothesisFingerprintSha256", text(sealed.hypothesis_fingerprint_sha256)},
      {"branchFingerprintSha256", text(sealed.branch_fingerprint_sha256)},
      {"executionFingerprintSha256", text(sealed.execution_fingerprint_sha256)},
      {"family", text(b.family)},
      {"seed", JsonValue::unsigned_int(b.seed)},
      {"actor", text(actor)},
      {"disposition", text(disposition)},
  });
  return sealed;
}

// Seals each branch in declaration order, so sealed.branches lines up index for index with
// d.branches; seal_native_lineage relies on that alignment.
SealedNativeDesign seal_native_design(const NativeDesignDescription& d) {
  SealedNativeDesign sealed;
  JsonList branch_values, registry;
  for (const NativeBranchDescription& branch : d.branches) {
    sealed.branches.push_back(seal_native_branch(branch, d.asset, d.timeframe));
    branch_values.push_back(sealed.branches.back().value);
    registry.push_back(sealed.branches.back().registry_entry);
  }
  // Fingerprints the registry list in branch order, so reordering branches changes this value.
  sealed.branch_registry_fingerprint_sha256 = sorted_key_fingerprint(JsonValue::list(registry));

  // An explicit trial_accounting in the description overrides the counts from the branches, even
  // if the two disagree; the counted value is computed either way, as value_or's argument.
  const NativeTrialAccounting counts = d.trial_accounting.value_or(counted_trial_accounting(d));
  JsonValue design = object_of({
      {"schema", text(kNativeDesignSchema)},
      {"objective", d.objective},
      {"actor", text(ai_search_actor_text(d.actor))},
      {"asset", text(d.asset)},
      {"timeframe", text(d.timeframe)},
      {"selectionRule", d.selection_rule},
      {"completenessAttestation",
       object_of({{"allConsideredBranchesDeclared",
                   JsonValue::boolean(d.all_considered_branches_declared)},
                  {"attestedBy", text(ai_search_actor_text(d.attested_by))}})},
      {"catalog", object_of({{"fingerprintSha256", text(d.catalog_fingerprint_sha256)}})},
      {"proofContract", proof_contract_value(d.proof_contract)},
      {"budget", d.budget},
      {"trialAccounting",
       object_of(
           {{"rawTrialCount", JsonValue::unsigned_int(counts.raw_trial_count)},
            {"plannedMeasurementCount", JsonValue::unsigned_int(counts.planned_measurement_count)},
            {"prunedBeforeBacktestCount",
             JsonValue::unsigned_int(counts.pruned_before_backtest_count)}})},
      {"branches", JsonValue::list(std::move(branch_values))},
      {"researchMission", d.research_mission},
      {"policy", policy_value(d.policy)},
  });
  // proofProfile and createdAt are inserted only after sealing, so they are not present when the
  // fingerprint and ID are taken.
  seal_design(design);
  // An unset proof profile leaves the key out entirely.
  if (d.proof_profile) design.if_object()->insert("proofProfile", text(*d.proof_profile));
  design.if_object()->insert("createdAt", text(d.created_at));
  // Reads back the fingerprint and ID that seal_design wrote into the object.
  sealed.design_fingerprint_sha256 = text_member(design, "fingerprintSha256");
  sealed.design_id = text_member(design, "designId");

  // The record's lock time is the Design's creation time, and the sealed Design object becomes its
  // `design` member.
  sealed.record = object_of({
      {"schema", text(kNativeDesignRecordSchema)},
      {"designId", text(sealed.design_id)},
      {"designFingerprintSha256", text(sealed.design_fingerprint_sha256)},
      {"catalogFingerprintSha256", text(d.catalog_fingerprint_sha256)},
      {"lockedAt", text(d.created_at)},
      {"design", std::move(design)},
  });
  // The record fingerprint is sealed last because it covers the designId and
  // designFingerprintSha256 copied above.
  seal_record_fingerprint(sealed.record, kNativeDesignRecordFingerprintKeys);
  sealed.record_fingerprint_sha256 = text_member(sealed.record, "recordFingerprintSha256");
  return sealed;
}

// Seals the edited inner Design first, then the record, which is given the design member and the
// names of its ID and fingerprint fields, so the record sees the updated values.
void reseal_native_design_record(JsonValue& record) {
  seal_design(member(record, "design"));
  reseal_record(record, "design", "designId", "designFingerprintSha256",
                kNativeDesignRecordFingerprintKeys);
}

JsonValue native_design_store(std::vector<JsonValue> records) {
  return sealed_store(kNativeDesignStoreSchema, std::move(records));
}

void reseal_native_design_store(JsonValue& store) { reseal_store(store); }

std::expected<std::string, std::string> write_native_design_store(const std::string& data_folder,
                                                                  const JsonValue& store) {
  return write_store(data_folder, kNativeDesignStoreFileName, store);
}

// Each index step descends into a list element and each key step into an object member; a missing
// key is first inserted with a default value, so a path can reach new members, while index steps
// never add elements. An empty path applies the edit to the root.
void edit_json(JsonValue& root, const std::vector<JsonPathStep>& path,
               const std::function<void(JsonValue&)>& edit) {
  JsonValue* at = &root;
  for (const JsonPathStep& step : path) {
    if (const std::size_t* index = std::get_if<std::size_t>(&step)) {
      at = &at->if_list()->at(*index);
    } else {
      const std::string_view key = std::get<std::string_view>(step);
      // Inserting before the lookup lets `member` always find the key.
      if (at->if_object()->find(key) == nullptr) at->if_object()->insert(std::string(key), {});
      at = &member(*at, key);
    }
  }
  edit(*at);
}

void set_json(JsonValue& root, const std::vector<JsonPathStep>& path, JsonValue value) {
  // Replaces the node at the path, creating any missing object keys along the way.
  edit_json(root, path, [&value](JsonValue& at) { at = std::move(value); });
}

void remove_json_member(JsonValue& root, const std::vector<JsonPathStep>& path,
                        std::string_view key) {
  // Rebuilds the object from every member except those matching the key, keeping their order;
  // every member with that key is removed, and a missing key leaves the same members.
  edit_json(root, path, [key](JsonValue& object) {
    std::vector<JsonMember> kept;
    for (const JsonMember& m : *object.if_object()) {
      if (m.key != key) kept.push_back(m);
    }
    object = object_of(std::move(kept));
  });
}

}  // namespace quorvane
