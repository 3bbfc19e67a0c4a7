// Value forms of the program register records: JSON objects (keys in byte
// order) with the same keys and values as the record-order text.
#include "ai_research_program/ai_research_program.h"

namespace quorvane {

namespace {

JsonValue text_value(std::string_view text) { return JsonValue::text(std::string(text)); }

JsonValue optional_text_value(const std::optional<std::string>& text) {
  return text ? JsonValue::text(*text) : JsonValue::null();
}

}  // namespace

JsonValue program_completeness_attestation_to_value(
    const AiResearchProgramCompletenessAttestation& attestation) {
  JsonObject object;
  object.insert("allDesignsDeclaredBeforeFirstProof",
                JsonValue::boolean(attestation.all_designs_declared_before_first_proof));
  object.insert("allBranchSetsLockedBeforeFirstProof",
                JsonValue::boolean(attestation.all_branch_sets_locked_before_first_proof));
  put_ai_search_actor_value_field(object, "attestedBy", attestation.attested_by);
  return JsonValue::object(std::move(object));
}

JsonValue program_design_receipt_to_value(const AiResearchProgramDesignReceipt& receipt) {
  JsonObject object;
  object.insert("designId", text_value(receipt.design_id));
  object.insert("designFingerprintSha256", text_value(receipt.design_fingerprint_sha256));
  object.insert("researchMissionId", text_value(receipt.research_mission_id));
  object.insert("datasetFingerprintSha256", text_value(receipt.dataset_fingerprint_sha256));
  object.insert("proofContractFingerprintSha256",
                text_value(receipt.proof_contract_fingerprint_sha256));
  object.insert("rawMacroTrialCount", JsonValue::unsigned_int(receipt.raw_macro_trial_count));
  object.insert("measuredMacroTrialCount",
                JsonValue::unsigned_int(receipt.measured_macro_trial_count));
  object.insert("prunedBeforeBacktestCount",
                JsonValue::unsigned_int(receipt.pruned_before_backtest_count));
  object.insert("trialRegisterReceiptSha256", text_value(receipt.trial_register_receipt_sha256));
  object.insert("trialRegisterVerificationReceiptSha256",
                text_value(receipt.trial_register_verification_receipt_sha256));
  object.insert("branchRegistryFingerprintSha256",
                text_value(receipt.branch_registry_fingerprint_sha256));
  object.insert("measuredBranchMatrixFingerprintSha256",
                text_value(receipt.measured_branch_matrix_fingerprint_sha256));
  return JsonValue::object(std::move(object));
}

JsonValue program_branch_receipt_to_value(const AiResearchProgramBranchReceipt& receipt) {
  JsonObject object;
  object.insert("designId", text_value(receipt.design_id));
  object.insert("designFingerprintSha256", text_value(receipt.design_fingerprint_sha256));
  object.insert("researchMissionId", text_value(receipt.research_mission_id));
  object.insert("branchId", text_value(receipt.branch_id));
  object.insert("branchKey", text_value(receipt.branch_key));
  object.insert("programBranchId", text_value(receipt.program_branch_id));
  object.insert("programBranchKey", text_value(receipt.program_branch_key));
  object.insert("parentProgramBranchId", optional_text_value(receipt.parent_program_branch_id));
  object.insert("executionFingerprintSha256", text_value(receipt.execution_fingerprint_sha256));
  put_branch_disposition_value_field(object, "disposition", receipt.disposition);
  object.insert("childBranchReceiptSha256", text_value(receipt.child_branch_receipt_sha256));
  object.insert("programBranchReceiptSha256", text_value(receipt.program_branch_receipt_sha256));
  return JsonValue::object(std::move(object));
}

JsonValue program_review_receipt_to_value(const AiResearchProgramReviewReceipt& receipt) {
  JsonObject object;
  object.insert("status", text_value(receipt.status));
  object.insert("designId", optional_text_value(receipt.design_id));
  object.insert("branchKey", optional_text_value(receipt.branch_key));
  object.insert("programBranchKey", optional_text_value(receipt.program_branch_key));
  object.insert("lockedBeforeFirstProof", JsonValue::boolean(receipt.locked_before_first_proof));
  object.insert("comparedBranches", JsonValue::unsigned_int(receipt.compared_branches));
  object.insert("rankedByPerformance", JsonValue::boolean(receipt.ranked_by_performance));
  object.insert("holdoutUsedForSelection", JsonValue::boolean(receipt.holdout_used_for_selection));
  return JsonValue::object(std::move(object));
}

JsonValue program_register_report_to_value(const AiResearchProgramRegisterReport& report) {
  JsonList designs;
  designs.reserve(report.designs.size());
  for (const AiResearchProgramDesignReceipt& design : report.designs) {
    designs.push_back(program_design_receipt_to_value(design));
  }
  JsonList branches;
  branches.reserve(report.branches.size());
  for (const AiResearchProgramBranchReceipt& branch : report.branches) {
    branches.push_back(program_branch_receipt_to_value(branch));
  }

  JsonObject object;
  object.insert("schema", text_value(report.schema));
  object.insert("engine", text_value(report.engine));
  object.insert("status", text_value(report.status));
  object.insert("method", text_value(report.method));
  object.insert("researchProgramId", text_value(report.research_program_id));
  object.insert("objectiveFingerprintSha256", text_value(report.objective_fingerprint_sha256));
  object.insert("completenessAttestation",
                program_completeness_attestation_to_value(report.completeness_attestation));
  object.insert("datasetFingerprintSha256", text_value(report.dataset_fingerprint_sha256));
  object.insert("proofContractFingerprintSha256",
                text_value(report.proof_contract_fingerprint_sha256));
  object.insert("designCount", JsonValue::unsigned_int(report.design_count));
  object.insert("rawBranchAttemptCount", JsonValue::unsigned_int(report.raw_branch_attempt_count));
  object.insert("uniqueExecutionTrialCount",
                JsonValue::unsigned_int(report.unique_execution_trial_count));
  object.insert("measuredExecutionTrialCount",
                JsonValue::unsigned_int(report.measured_execution_trial_count));
  object.insert("prunedBeforeBacktestCount",
                JsonValue::unsigned_int(report.pruned_before_backtest_count));
  object.insert("minimumPairOverlap", JsonValue::unsigned_int(report.minimum_pair_overlap));
  object.insert("designs", JsonValue::list(std::move(designs)));
  object.insert("branches", JsonValue::list(std::move(branches)));
  object.insert("review", program_review_receipt_to_value(report.review));
  object.insert("globalTrialRegister",
                trial_register_report_to_value(report.global_trial_register));
  object.insert("inputContractFingerprintSha256",
                text_value(report.input_contract_fingerprint_sha256));
  object.insert("designRegistryFingerprintSha256",
                text_value(report.design_registry_fingerprint_sha256));
  object.insert("branchRegistryFingerprintSha256",
                text_value(report.branch_registry_fingerprint_sha256));
  object.insert("measuredBranchMatrixFingerprintSha256",
                text_value(report.measured_branch_matrix_fingerprint_sha256));
  object.insert("trainingOnly", JsonValue::boolean(report.training_only));
  object.insert("holdoutUsedForProgramSelection",
                JsonValue::boolean(report.holdout_used_for_program_selection));
  object.insert("crossDesignPerformanceRankingAllowed",
                JsonValue::boolean(report.cross_design_performance_ranking_allowed));
  object.insert("externalActionsAllowed", JsonValue::boolean(report.external_actions_allowed));
  object.insert("selectionUse", text_value(report.selection_use));
  object.insert("assumption", text_value(report.assumption));
  object.insert("limitation", text_value(report.limitation));
  object.insert("receiptFingerprintSha256", text_value(report.receipt_fingerprint_sha256));
  return JsonValue::object(std::move(object));
}

JsonValue program_register_verification_to_value(
    const AiResearchProgramRegisterVerificationReceipt& receipt) {
  JsonObject object;
  object.insert("schema", text_value(receipt.schema));
  object.insert("engine", text_value(receipt.engine));
  object.insert("status", text_value(receipt.status));
  object.insert("verified", JsonValue::boolean(receipt.verified));
  object.insert("accountingSafeToRead", JsonValue::boolean(receipt.accounting_safe_to_read));
  object.insert("globalEffectiveTrialEstimateSafeToUse",
                JsonValue::boolean(receipt.global_effective_trial_estimate_safe_to_use));
  object.insert("expectedReportReceiptSha256", text_value(receipt.expected_report_receipt_sha256));
  object.insert("expectedReportBodyFingerprintSha256",
                text_value(receipt.expected_report_body_fingerprint_sha256));
  object.insert("expectedReportReceiptMatchesBody",
                JsonValue::boolean(receipt.expected_report_receipt_matches_body));
  object.insert("recomputedReportReceiptSha256",
                text_value(receipt.recomputed_report_receipt_sha256));
  object.insert("expectedInputContractFingerprintSha256",
                text_value(receipt.expected_input_contract_fingerprint_sha256));
  object.insert("recomputedInputContractFingerprintSha256",
                text_value(receipt.recomputed_input_contract_fingerprint_sha256));
  object.insert("expectedDesignRegistryFingerprintSha256",
                text_value(receipt.expected_design_registry_fingerprint_sha256));
  object.insert("recomputedDesignRegistryFingerprintSha256",
                text_value(receipt.recomputed_design_registry_fingerprint_sha256));
  object.insert("expectedBranchRegistryFingerprintSha256",
                text_value(receipt.expected_branch_registry_fingerprint_sha256));
  object.insert("recomputedBranchRegistryFingerprintSha256",
                text_value(receipt.recomputed_branch_registry_fingerprint_sha256));
  object.insert("expectedMeasuredBranchMatrixFingerprintSha256",
                text_value(receipt.expected_measured_branch_matrix_fingerprint_sha256));
  object.insert("recomputedMeasuredBranchMatrixFingerprintSha256",
                text_value(receipt.recomputed_measured_branch_matrix_fingerprint_sha256));
  object.insert("createsRun", JsonValue::boolean(receipt.creates_run));
  object.insert("opensHoldout", JsonValue::boolean(receipt.opens_holdout));
  object.insert("writesLedger", JsonValue::boolean(receipt.writes_ledger));
  object.insert("writesClipboard", JsonValue::boolean(receipt.writes_clipboard));
  object.insert("opensTradingview", JsonValue::boolean(receipt.opens_tradingview));
  object.insert("publishesReport", JsonValue::boolean(receipt.publishes_report));
  object.insert("placesOrders", JsonValue::boolean(receipt.places_orders));
  object.insert("usesNetwork", JsonValue::boolean(receipt.uses_network));
  object.insert("readsInputFiles", JsonValue::boolean(receipt.reads_input_files));
  object.insert("writesFiles", JsonValue::boolean(receipt.writes_files));
  object.insert("receiptFingerprintSha256", text_value(receipt.receipt_fingerprint_sha256));
  return JsonValue::object(std::move(object));
}

}  // namespace quorvane
