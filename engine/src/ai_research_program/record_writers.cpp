// Record-order writers of the program register records and the fingerprints
// taken over their text. Each writer writes every declared key in declared
// order; absent optionals are written as null.
#include "ai_research_program/ai_research_program.h"

namespace quorvane {

// Writes the attestation as a flat object: the two proof-ordering booleans first, then the actor
// under "attestedBy" through write_ai_search_actor_field. The same text is nested in both the
// input contract and the report body, so changing the key order or names here changes both of
// their fingerprints.
void write_program_completeness_attestation(
    JsonWriter& writer, const AiResearchProgramCompletenessAttestation& attestation) {
  writer.begin_object();
  writer.key("allDesignsDeclaredBeforeFirstProof")
      .boolean(attestation.all_designs_declared_before_first_proof);
  writer.key("allBranchSetsLockedBeforeFirstProof")
      .boolean(attestation.all_branch_sets_locked_before_first_proof);
  write_ai_search_actor_field(writer, "attestedBy", attestation.attested_by);
  writer.end_object();
}

// Only the design id and branch key are written. The input contract nests this object, or writes
// null in its place, so any change here changes the input contract fingerprint.
void write_program_review_nomination(JsonWriter& writer,
                                     const AiResearchProgramReviewNomination& nomination) {
  writer.begin_object();
  writer.key("designId").text(nomination.design_id);
  writer.key("branchKey").text(nomination.branch_key);
  writer.end_object();
}

// Writes all twelve keys of a design receipt. The same writer serves the "designs" list of the
// input contract, the "designs" list of the report and the design registry hash, so these three
// always carry identical text for a design.
void write_program_design_receipt(JsonWriter& writer,
                                  const AiResearchProgramDesignReceipt& receipt) {
  writer.begin_object();
  writer.key("designId").text(receipt.design_id);
  writer.key("designFingerprintSha256").text(receipt.design_fingerprint_sha256);
  writer.key("researchMissionId").text(receipt.research_mission_id);
  writer.key("datasetFingerprintSha256").text(receipt.dataset_fingerprint_sha256);
  writer.key("proofContractFingerprintSha256").text(receipt.proof_contract_fingerprint_sha256);
  // The three trial counts are written as given; nothing here checks that measured plus pruned
  // relates to the raw count.
  writer.key("rawMacroTrialCount").unsigned_int(receipt.raw_macro_trial_count);
  writer.key("measuredMacroTrialCount").unsigned_int(receipt.measured_macro_trial_count);
  writer.key("prunedBeforeBacktestCount").unsigned_int(receipt.pruned_before_backtest_count);
  writer.key("trialRegisterReceiptSha256").text(receipt.trial_register_receipt_sha256);
  writer.key("trialRegisterVerificationReceiptSha256")
      .text(receipt.trial_register_verification_receipt_sha256);
  writer.key("branchRegistryFingerprintSha256").text(receipt.branch_registry_fingerprint_sha256);
  writer.key("measuredBranchMatrixFingerprintSha256")
      .text(receipt.measured_branch_matrix_fingerprint_sha256);
  writer.end_object();
}

// Writes the twelve keys of a branch receipt, pairing each design-level id and key with its
// program-level counterpart. The disposition is written through write_branch_disposition_field
// rather than as plain text.
void write_program_branch_receipt(JsonWriter& writer,
                                  const AiResearchProgramBranchReceipt& receipt) {
  writer.begin_object();
  writer.key("designId").text(receipt.design_id);
  writer.key("designFingerprintSha256").text(receipt.design_fingerprint_sha256);
  writer.key("researchMissionId").text(receipt.research_mission_id);
  writer.key("branchId").text(receipt.branch_id);
  writer.key("branchKey").text(receipt.branch_key);
  writer.key("programBranchId").text(receipt.program_branch_id);
  writer.key("programBranchKey").text(receipt.program_branch_key);
  // A branch with no parent still gets this key with a null value, so every branch object has the
  // same key set.
  writer.key("parentProgramBranchId").optional_text(receipt.parent_program_branch_id);
  writer.key("executionFingerprintSha256").text(receipt.execution_fingerprint_sha256);
  write_branch_disposition_field(writer, "disposition", receipt.disposition);
  writer.key("childBranchReceiptSha256").text(receipt.child_branch_receipt_sha256);
  writer.key("programBranchReceiptSha256").text(receipt.program_branch_receipt_sha256);
  writer.end_object();
}

// Status is required text, while the three identity keys are optional. A review that names no
// branch therefore still writes all eight keys, with nulls in the identity slots.
void write_program_review_receipt(JsonWriter& writer,
                                  const AiResearchProgramReviewReceipt& receipt) {
  writer.begin_object();
  writer.key("status").text(receipt.status);
  writer.key("designId").optional_text(receipt.design_id);
  writer.key("branchKey").optional_text(receipt.branch_key);
  writer.key("programBranchKey").optional_text(receipt.program_branch_key);
  writer.key("lockedBeforeFirstProof").boolean(receipt.locked_before_first_proof);
  writer.key("comparedBranches").unsigned_int(receipt.compared_branches);
  writer.key("rankedByPerformance").boolean(receipt.ranked_by_performance);
  writer.key("holdoutUsedForSelection").boolean(receipt.holdout_used_for_selection);
  writer.end_object();
}

namespace {

// The list writers are shared by the record writers and the registry hashes below. This keeps a
// registry fingerprint computed over exactly the list text that appears under "designs" or
// "branches". An empty vector writes an empty list, so an empty registry still hashes to a defined
// value.
void write_design_receipt_list(JsonWriter& writer,
                               const std::vector<AiResearchProgramDesignReceipt>& designs) {
  writer.begin_list();
  for (const AiResearchProgramDesignReceipt& design : designs) {
    write_program_design_receipt(writer, design);
  }
  writer.end_list();
}

void write_branch_receipt_list(JsonWriter& writer,
                               const std::vector<AiResearchProgramBranchReceipt>& branches) {
  writer.begin_list();
  for (const AiResearchProgramBranchReceipt& branch : branches) {
    write_program_branch_receipt(writer, branch);
  }
  writer.end_list();
}

}  // namespace

// The nested attestation, the optional nomination and the design list all feed the contract text.
// Editing any design receipt therefore changes the contract fingerprint produced by
// hash_program_input_contract.
void write_program_input_contract(JsonWriter& writer,
                                  const AiResearchProgramInputContract& contract) {
  writer.begin_object();
  writer.key("schema").text(contract.schema);
  writer.key("researchProgramId").text(contract.research_program_id);
  writer.key("objectiveFingerprintSha256").text(contract.objective_fingerprint_sha256);
  // The key is written bare, and the nested writer on the next line supplies its value. Every bare
  // key must be followed by exactly one value, or the object text falls out of step.
  writer.key("completenessAttestation");
  write_program_completeness_attestation(writer, contract.completeness_attestation);
  writer.key("minimumPairOverlap").unsigned_int(contract.minimum_pair_overlap);
  writer.key("reviewNomination");
  // When there is no nomination, an explicit null keeps the key present; skipping the key would
  // change the contract's shape and its fingerprint.
  if (contract.review_nomination) {
    write_program_review_nomination(writer, *contract.review_nomination);
  } else {
    writer.null();
  }
  writer.key("holdoutUsedForProgramSelection").boolean(contract.holdout_used_for_program_selection);
  writer.key("datasetFingerprintSha256").text(contract.dataset_fingerprint_sha256);
  writer.key("proofContractFingerprintSha256").text(contract.proof_contract_fingerprint_sha256);
  writer.key("designs");
  write_design_receipt_list(writer, contract.designs);
  writer.key("globalTrialRegisterInputFingerprintSha256")
      .text(contract.global_trial_register_input_fingerprint_sha256);
  writer.end_object();
}

// Writes the full report, including the nested global trial register from
// serialize_trial_register_report. These are the same 31 keys, in the same order, that the report
// reader's table requires. A field added here needs a matching entry there, or reading fails on
// the undeclared key.
void serialize_program_register_report(JsonWriter& writer,
                                       const AiResearchProgramRegisterReport& report) {
  writer.begin_object();
  writer.key("schema").text(report.schema);
  writer.key("engine").text(report.engine);
  writer.key("status").text(report.status);
  writer.key("method").text(report.method);
  writer.key("researchProgramId").text(report.research_program_id);
  writer.key("objectiveFingerprintSha256").text(report.objective_fingerprint_sha256);
  writer.key("completenessAttestation");
  write_program_completeness_attestation(writer, report.completeness_attestation);
  writer.key("datasetFingerprintSha256").text(report.dataset_fingerprint_sha256);
  writer.key("proofContractFingerprintSha256").text(report.proof_contract_fingerprint_sha256);
  writer.key("designCount").unsigned_int(report.design_count);
  writer.key("rawBranchAttemptCount").unsigned_int(report.raw_branch_attempt_count);
  writer.key("uniqueExecutionTrialCount").unsigned_int(report.unique_execution_trial_count);
  writer.key("measuredExecutionTrialCount").unsigned_int(report.measured_execution_trial_count);
  writer.key("prunedBeforeBacktestCount").unsigned_int(report.pruned_before_backtest_count);
  writer.key("minimumPairOverlap").unsigned_int(report.minimum_pair_overlap);
  writer.key("designs");
  write_design_receipt_list(writer, report.designs);
  writer.key("branches");
  write_branch_receipt_list(writer, report.branches);
  writer.key("review");
  write_program_review_receipt(writer, report.review);
  writer.key("globalTrialRegister");
  serialize_trial_register_report(writer, report.global_trial_register);
  writer.key("inputContractFingerprintSha256").text(report.input_contract_fingerprint_sha256);
  writer.key("designRegistryFingerprintSha256").text(report.design_registry_fingerprint_sha256);
  writer.key("branchRegistryFingerprintSha256").text(report.branch_registry_fingerprint_sha256);
  writer.key("measuredBranchMatrixFingerprintSha256")
      .text(report.measured_branch_matrix_fingerprint_sha256);
  writer.key("trainingOnly").boolean(report.training_only);
  writer.key("holdoutUsedForProgramSelection").boolean(report.holdout_used_for_program_selection);
  writer.key("crossDesignPerformanceRankingAllowed")
      .boolean(report.cross_design_performance_ranking_allowed);
  writer.key("externalActionsAllowed").boolean(report.external_actions_allowed);
  writer.key("selectionUse").text(report.selection_use);
  writer.key("assumption").text(report.assumption);
  writer.key("limitation").text(report.limitation);
  // The receipt fingerprint is itself part of the hashed text, which is why
  // seal_program_register_receipt empties it before hashing the body.
  writer.key("receiptFingerprintSha256").text(report.receipt_fingerprint_sha256);
  writer.end_object();
}

// Writes expected and recomputed fingerprints side by side for the report receipt, the input
// contract, the design registry, the branch registry and the measured branch matrix, followed by
// the side-effect flags. The writer only copies the stored values and compares nothing itself.
void encode_program_register_verification_receipt(
    JsonWriter& writer, const AiResearchProgramRegisterVerificationReceipt& receipt) {
  writer.begin_object();
  writer.key("schema").text(receipt.schema);
  writer.key("engine").text(receipt.engine);
  writer.key("status").text(receipt.status);
  writer.key("verified").boolean(receipt.verified);
  writer.key("accountingSafeToRead").boolean(receipt.accounting_safe_to_read);
  writer.key("globalEffectiveTrialEstimateSafeToUse")
      .boolean(receipt.global_effective_trial_estimate_safe_to_use);
  writer.key("expectedReportReceiptSha256").text(receipt.expected_report_receipt_sha256);
  writer.key("expectedReportBodyFingerprintSha256")
      .text(receipt.expected_report_body_fingerprint_sha256);
  writer.key("expectedReportReceiptMatchesBody")
      .boolean(receipt.expected_report_receipt_matches_body);
  writer.key("recomputedReportReceiptSha256").text(receipt.recomputed_report_receipt_sha256);
  writer.key("expectedInputContractFingerprintSha256")
      .text(receipt.expected_input_contract_fingerprint_sha256);
  writer.key("recomputedInputContractFingerprintSha256")
      .text(receipt.recomputed_input_contract_fingerprint_sha256);
  writer.key("expectedDesignRegistryFingerprintSha256")
      .text(receipt.expected_design_registry_fingerprint_sha256);
  writer.key("recomputedDesignRegistryFingerprintSha256")
      .text(receipt.recomputed_design_registry_fingerprint_sha256);
  writer.key("expectedBranchRegistryFingerprintSha256")
      .text(receipt.expected_branch_registry_fingerprint_sha256);
  writer.key("recomputedBranchRegistryFingerprintSha256")
      .text(receipt.recomputed_branch_registry_fingerprint_sha256);
  writer.key("expectedMeasuredBranchMatrixFingerprintSha256")
      .text(receipt.expected_measured_branch_matrix_fingerprint_sha256);
  writer.key("recomputedMeasuredBranchMatrixFingerprintSha256")
      .text(receipt.recomputed_measured_branch_matrix_fingerprint_sha256);
  writer.key("createsRun").boolean(receipt.creates_run);
  writer.key("opensHoldout").boolean(receipt.opens_holdout);
  writer.key("writesLedger").boolean(receipt.writes_ledger);
  writer.key("writesClipboard").boolean(receipt.writes_clipboard);
  writer.key("opensTradingview").boolean(receipt.opens_tradingview);
  writer.key("publishesReport").boolean(receipt.publishes_report);
  writer.key("placesOrders").boolean(receipt.places_orders);
  writer.key("usesNetwork").boolean(receipt.uses_network);
  writer.key("readsInputFiles").boolean(receipt.reads_input_files);
  writer.key("writesFiles").boolean(receipt.writes_files);
  writer.key("receiptFingerprintSha256").text(receipt.receipt_fingerprint_sha256);
  writer.end_object();
}

// Each hash function hands json_fingerprint a callback that writes the record, and returns its
// result. The design registry hash covers only the list, not a surrounding object.
std::string hash_program_design_registry(
    const std::vector<AiResearchProgramDesignReceipt>& designs) {
  return json_fingerprint([&](JsonWriter& writer) { write_design_receipt_list(writer, designs); });
}

std::string hash_program_branch_registry(
    const std::vector<AiResearchProgramBranchReceipt>& branches) {
  // A branch registry hash over an empty list differs from none at all, since the empty list text
  // is still hashed.
  return json_fingerprint([&](JsonWriter& writer) { write_branch_receipt_list(writer, branches); });
}

// The result is what a report stores in inputContractFingerprintSha256, so a verifier can
// recompute it from a contract and compare.
std::string hash_program_input_contract(const AiResearchProgramInputContract& contract) {
  return json_fingerprint(
      [&](JsonWriter& writer) { write_program_input_contract(writer, contract); });
}

// The text hashed here includes whatever receipt_fingerprint_sha256 currently holds. Hashing a
// sealed report therefore differs from its seal unless that field is emptied first.
std::string hash_program_register_body(const AiResearchProgramRegisterReport& report) {
  return json_fingerprint(
      [&](JsonWriter& writer) { serialize_program_register_report(writer, report); });
}

// The report is taken by value, so the caller's copy is untouched and the sealed copy is returned.
// Checking a seal means clearing the stored fingerprint, rehashing the body and comparing the two.
AiResearchProgramRegisterReport seal_program_register_receipt(
    AiResearchProgramRegisterReport report) {
  // Clearing first makes the seal independent of any earlier fingerprint. Sealing an already
  // sealed report yields the same value; without the clear, each reseal would hash the previous
  // seal and drift.
  report.receipt_fingerprint_sha256.clear();
  report.receipt_fingerprint_sha256 = hash_program_register_body(report);
  return report;
}

}  // namespace quorvane
