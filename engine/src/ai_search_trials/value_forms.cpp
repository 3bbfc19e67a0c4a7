// Value forms of the trial register records: JSON objects (keys in byte order)
// with the same keys and values as the record-order text.
#include "ai_search_trials/ai_search_trials.h"

namespace quorvane {

namespace {

JsonValue text_value(std::string_view text) { return JsonValue::text(std::string(text)); }

JsonValue optional_text_value(const std::optional<std::string>& text) {
  return text ? JsonValue::text(*text) : JsonValue::null();
}

JsonValue optional_float_value(const std::optional<double>& value) {
  return value ? JsonValue::float_number(*value) : JsonValue::null();
}

}  // namespace

void put_ai_search_actor_value_field(JsonObject& object, std::string key, AiSearchActor actor) {
  object.insert(std::move(key), text_value(ai_search_actor_text(actor)));
}

void put_branch_disposition_value_field(JsonObject& object, std::string key,
                                        AiSearchBranchDisposition disposition) {
  object.insert(std::move(key), text_value(ai_search_branch_disposition_text(disposition)));
}

JsonValue completeness_attestation_to_value(const AiSearchCompletenessAttestation& attestation) {
  JsonObject object;
  object.insert("allConsideredBranchesDeclared",
                JsonValue::boolean(attestation.all_considered_branches_declared));
  object.insert("allBranchesLockedBeforeFirstProof",
                JsonValue::boolean(attestation.all_branches_locked_before_first_proof));
  put_ai_search_actor_value_field(object, "attestedBy", attestation.attested_by);
  return JsonValue::object(std::move(object));
}

JsonValue inner_trial_receipt_to_value(const AiSearchInnerTrialReceipt& receipt) {
  JsonObject object;
  object.insert("rawTrialCount", JsonValue::unsigned_int(receipt.raw_trial_count));
  object.insert("effectiveTrialCount", JsonValue::float_number(receipt.effective_trial_count));
  object.insert("effectiveTrialCountStatus", text_value(receipt.effective_trial_count_status));
  object.insert("effectiveTrialCountMethod", text_value(receipt.effective_trial_count_method));
  object.insert("researchEvidenceReceiptSha256",
                text_value(receipt.research_evidence_receipt_sha256));
  return JsonValue::object(std::move(object));
}

JsonValue trial_branch_receipt_to_value(const AiSearchTrialBranchReceipt& receipt) {
  JsonObject object;
  object.insert("branchId", text_value(receipt.branch_id));
  object.insert("branchKey", text_value(receipt.branch_key));
  object.insert("parentBranchId", optional_text_value(receipt.parent_branch_id));
  object.insert("hypothesisFingerprintSha256", text_value(receipt.hypothesis_fingerprint_sha256));
  object.insert("executionFingerprintSha256", text_value(receipt.execution_fingerprint_sha256));
  object.insert("family", text_value(receipt.family));
  object.insert("seed", JsonValue::unsigned_int(receipt.seed));
  put_ai_search_actor_value_field(object, "actor", receipt.actor);
  put_branch_disposition_value_field(object, "disposition", receipt.disposition);
  object.insert("pruneReason", optional_text_value(receipt.prune_reason));
  object.insert("pruneEvidence", optional_text_value(receipt.prune_evidence));
  object.insert("measuredTrainingObservationCount",
                JsonValue::unsigned_int(receipt.measured_training_observation_count));
  object.insert("trainingReturnSeriesFingerprintSha256",
                optional_text_value(receipt.training_return_series_fingerprint_sha256));
  object.insert("proofReceiptSha256", optional_text_value(receipt.proof_receipt_sha256));
  object.insert("innerTrialEvidence",
                receipt.inner_trial_evidence
                    ? inner_trial_receipt_to_value(*receipt.inner_trial_evidence)
                    : JsonValue::null());
  object.insert("holdoutUsedForSelection", JsonValue::boolean(receipt.holdout_used_for_selection));
  object.insert("branchReceiptFingerprintSha256",
                text_value(receipt.branch_receipt_fingerprint_sha256));
  return JsonValue::object(std::move(object));
}

JsonValue trial_register_report_to_value(const AiSearchTrialRegisterReport& report) {
  JsonList branches;
  branches.reserve(report.branches.size());
  for (const AiSearchTrialBranchReceipt& branch : report.branches) {
    branches.push_back(trial_branch_receipt_to_value(branch));
  }

  JsonObject object;
  object.insert("schema", text_value(report.schema));
  object.insert("engine", text_value(report.engine));
  object.insert("status", text_value(report.status));
  object.insert("method", text_value(report.method));
  object.insert("researchMissionId", text_value(report.research_mission_id));
  object.insert("designFingerprintSha256", text_value(report.design_fingerprint_sha256));
  object.insert("completenessAttestation",
                completeness_attestation_to_value(report.completeness_attestation));
  object.insert("rawMacroTrialCount", JsonValue::unsigned_int(report.raw_macro_trial_count));
  object.insert("measuredMacroTrialCount",
                JsonValue::unsigned_int(report.measured_macro_trial_count));
  object.insert("prunedBeforeBacktestCount",
                JsonValue::unsigned_int(report.pruned_before_backtest_count));
  object.insert("measuredObservationCount",
                JsonValue::unsigned_int(report.measured_observation_count));
  object.insert("minimumPairOverlap", JsonValue::unsigned_int(report.minimum_pair_overlap));
  object.insert("measuredMacroEffectiveTrials",
                effective_trial_report_to_value(report.measured_macro_effective_trials));
  object.insert("measuredMacroEffectiveTrialCount",
                optional_float_value(report.measured_macro_effective_trial_count));
  object.insert("globalMacroEffectiveTrialCount",
                optional_float_value(report.global_macro_effective_trial_count));
  object.insert("globalMacroEffectiveTrialCountStatus",
                text_value(report.global_macro_effective_trial_count_status));
  object.insert("hierarchicalEffectiveTrialCount",
                optional_float_value(report.hierarchical_effective_trial_count));
  object.insert("hierarchicalEffectiveTrialCountStatus",
                text_value(report.hierarchical_effective_trial_count_status));
  object.insert("innerEffectiveCountsAreAdditive",
                JsonValue::boolean(report.inner_effective_counts_are_additive));
  object.insert("effectiveTrialScope", text_value(report.effective_trial_scope));
  object.insert("branches", JsonValue::list(std::move(branches)));
  object.insert("inputContractFingerprintSha256",
                text_value(report.input_contract_fingerprint_sha256));
  object.insert("branchRegistryFingerprintSha256",
                text_value(report.branch_registry_fingerprint_sha256));
  object.insert("measuredBranchMatrixFingerprintSha256",
                text_value(report.measured_branch_matrix_fingerprint_sha256));
  object.insert("trainingOnly", JsonValue::boolean(report.training_only));
  object.insert("holdoutUsedForSelection", JsonValue::boolean(report.holdout_used_for_selection));
  object.insert("selectionUse", text_value(report.selection_use));
  object.insert("downstreamTrialCountPolicy", text_value(report.downstream_trial_count_policy));
  object.insert("assumption", text_value(report.assumption));
  object.insert("limitation", text_value(report.limitation));
  object.insert("receiptFingerprintSha256", text_value(report.receipt_fingerprint_sha256));
  return JsonValue::object(std::move(object));
}

}  // namespace quorvane
