// Record-order writers of the trial register records. Each writes every
// declared key in declared order; absent optionals are written as null.
#include "ai_search_trials/ai_search_trials.h"

namespace quorvane {

// Indexes the text table by the enum's underlying value, so the table must list names in the same
// order as the enumerators.
std::string_view ai_search_actor_text(AiSearchActor actor) {
  return kAiSearchActorTexts[static_cast<std::size_t>(actor)];
}

// Same indexing rule as ai_search_actor_text, applied to the disposition table.
std::string_view ai_search_branch_disposition_text(AiSearchBranchDisposition disposition) {
  return kAiSearchBranchDispositionTexts[static_cast<std::size_t>(disposition)];
}

// Enumerations are written as their text names, never as numbers.
void write_ai_search_actor_field(JsonWriter& writer, std::string_view key, AiSearchActor actor) {
  writer.key(key).text(ai_search_actor_text(actor));
}

void write_branch_disposition_field(JsonWriter& writer, std::string_view key,
                                    AiSearchBranchDisposition disposition) {
  writer.key(key).text(ai_search_branch_disposition_text(disposition));
}

// The key order here is the attestation's record order; the test reads a three-value list such as
// [true,false,...] by position in this order.
void write_completeness_attestation(JsonWriter& writer,
                                    const AiSearchCompletenessAttestation& attestation) {
  writer.begin_object();
  writer.key("allConsideredBranchesDeclared").boolean(attestation.all_considered_branches_declared);
  writer.key("allBranchesLockedBeforeFirstProof")
      .boolean(attestation.all_branches_locked_before_first_proof);
  write_ai_search_actor_field(writer, "attestedBy", attestation.attested_by);
  writer.end_object();
}

// Five keys in fixed order. effectiveTrialCount is always written as a float, and the inner reader
// rejects null for it.
void write_inner_trial_receipt(JsonWriter& writer, const AiSearchInnerTrialReceipt& receipt) {
  writer.begin_object();
  writer.key("rawTrialCount").unsigned_int(receipt.raw_trial_count);
  writer.key("effectiveTrialCount").float_number(receipt.effective_trial_count);
  writer.key("effectiveTrialCountStatus").text(receipt.effective_trial_count_status);
  writer.key("effectiveTrialCountMethod").text(receipt.effective_trial_count_method);
  writer.key("researchEvidenceReceiptSha256").text(receipt.research_evidence_receipt_sha256);
  writer.end_object();
}

namespace {

// Keeps the innerTrialEvidence key present when there is no receipt by writing null in place of
// the object.
void write_optional_inner_trial_receipt(JsonWriter& writer,
                                        const std::optional<AiSearchInnerTrialReceipt>& receipt) {
  if (receipt) {
    write_inner_trial_receipt(writer, *receipt);
  } else {
    writer.null();
  }
}

}  // namespace

// Writes a branch as given to the register, including its raw measuredTrainingReturns list. The
// receipt from write_trial_branch_receipt instead carries an observation count and a series
// fingerprint.
void write_trial_branch_input(JsonWriter& writer, const AiSearchTrialBranchInput& branch) {
  writer.begin_object();
  writer.key("branchId").text(branch.branch_id);
  writer.key("branchKey").text(branch.branch_key);
  writer.key("parentBranchId").optional_text(branch.parent_branch_id);
  writer.key("hypothesisFingerprintSha256").text(branch.hypothesis_fingerprint_sha256);
  writer.key("executionFingerprintSha256").text(branch.execution_fingerprint_sha256);
  writer.key("family").text(branch.family);
  writer.key("seed").unsigned_int(branch.seed);
  write_ai_search_actor_field(writer, "actor", branch.actor);
  write_branch_disposition_field(writer, "disposition", branch.disposition);
  writer.key("pruneReason").optional_text(branch.prune_reason);
  writer.key("pruneEvidence").optional_text(branch.prune_evidence);
  // The key is written first and its value chosen afterwards: a float list, or null when no
  // returns are present.
  writer.key("measuredTrainingReturns");
  if (branch.measured_training_returns) {
    writer.float_list(*branch.measured_training_returns);
  } else {
    writer.null();
  }
  writer.key("proofReceiptSha256").optional_text(branch.proof_receipt_sha256);
  writer.key("innerTrialEvidence");
  write_optional_inner_trial_receipt(writer, branch.inner_trial_evidence);
  writer.key("holdoutUsedForSelection").boolean(branch.holdout_used_for_selection);
  writer.end_object();
}

// Writes only the fields a caller supplies; the counts, statuses and fingerprints appear only on
// the report.
void write_trial_register_input(JsonWriter& writer, const AiSearchTrialRegisterInput& input) {
  writer.begin_object();
  writer.key("schema").text(input.schema);
  writer.key("researchMissionId").text(input.research_mission_id);
  writer.key("designFingerprintSha256").text(input.design_fingerprint_sha256);
  writer.key("completenessAttestation");
  write_completeness_attestation(writer, input.completeness_attestation);
  writer.key("minimumPairOverlap").unsigned_int(input.minimum_pair_overlap);
  // Branches are written in their stored order; nothing is sorted here.
  writer.key("branches").begin_list();
  for (const AiSearchTrialBranchInput& branch : input.branches) {
    write_trial_branch_input(writer, branch);
  }
  writer.end_list();
  writer.end_object();
}

// Seventeen keys in the order the branch reader uses for its list form. Adding, removing or moving
// one changes that positional layout and the key list in unknown-field errors.
void write_trial_branch_receipt(JsonWriter& writer, const AiSearchTrialBranchReceipt& receipt) {
  writer.begin_object();
  writer.key("branchId").text(receipt.branch_id);
  writer.key("branchKey").text(receipt.branch_key);
  writer.key("parentBranchId").optional_text(receipt.parent_branch_id);
  writer.key("hypothesisFingerprintSha256").text(receipt.hypothesis_fingerprint_sha256);
  writer.key("executionFingerprintSha256").text(receipt.execution_fingerprint_sha256);
  writer.key("family").text(receipt.family);
  writer.key("seed").unsigned_int(receipt.seed);
  write_ai_search_actor_field(writer, "actor", receipt.actor);
  write_branch_disposition_field(writer, "disposition", receipt.disposition);
  writer.key("pruneReason").optional_text(receipt.prune_reason);
  writer.key("pruneEvidence").optional_text(receipt.prune_evidence);
  writer.key("measuredTrainingObservationCount")
      .unsigned_int(receipt.measured_training_observation_count);
  writer.key("trainingReturnSeriesFingerprintSha256")
      .optional_text(receipt.training_return_series_fingerprint_sha256);
  writer.key("proofReceiptSha256").optional_text(receipt.proof_receipt_sha256);
  writer.key("innerTrialEvidence");
  write_optional_inner_trial_receipt(writer, receipt.inner_trial_evidence);
  writer.key("holdoutUsedForSelection").boolean(receipt.holdout_used_for_selection);
  writer.key("branchReceiptFingerprintSha256").text(receipt.branch_receipt_fingerprint_sha256);
  writer.end_object();
}

// Thirty-one keys in kReportKeys order. A report's list form is read by position, so this order is
// part of the format. The three optional counts are written as null when absent, and the reader
// treats null as absent.
void serialize_trial_register_report(JsonWriter& writer,
                                     const AiSearchTrialRegisterReport& report) {
  writer.begin_object();
  writer.key("schema").text(report.schema);
  writer.key("engine").text(report.engine);
  writer.key("status").text(report.status);
  writer.key("method").text(report.method);
  writer.key("researchMissionId").text(report.research_mission_id);
  writer.key("designFingerprintSha256").text(report.design_fingerprint_sha256);
  writer.key("completenessAttestation");
  write_completeness_attestation(writer, report.completeness_attestation);
  writer.key("rawMacroTrialCount").unsigned_int(report.raw_macro_trial_count);
  writer.key("measuredMacroTrialCount").unsigned_int(report.measured_macro_trial_count);
  writer.key("prunedBeforeBacktestCount").unsigned_int(report.pruned_before_backtest_count);
  writer.key("measuredObservationCount").unsigned_int(report.measured_observation_count);
  writer.key("minimumPairOverlap").unsigned_int(report.minimum_pair_overlap);
  // The nested effective-trial record comes from write_effective_trial_report, whose keys are
  // written there.
  writer.key("measuredMacroEffectiveTrials");
  write_effective_trial_report(writer, report.measured_macro_effective_trials);
  writer.key("measuredMacroEffectiveTrialCount")
      .optional_float(report.measured_macro_effective_trial_count);
  writer.key("globalMacroEffectiveTrialCount")
      .optional_float(report.global_macro_effective_trial_count);
  writer.key("globalMacroEffectiveTrialCountStatus")
      .text(report.global_macro_effective_trial_count_status);
  writer.key("hierarchicalEffectiveTrialCount")
      .optional_float(report.hierarchical_effective_trial_count);
  writer.key("hierarchicalEffectiveTrialCountStatus")
      .text(report.hierarchical_effective_trial_count_status);
  writer.key("innerEffectiveCountsAreAdditive").boolean(report.inner_effective_counts_are_additive);
  writer.key("effectiveTrialScope").text(report.effective_trial_scope);
  // Each branch goes through the receipt writer, so nested receipts have the same layout as a
  // standalone one.
  writer.key("branches").begin_list();
  for (const AiSearchTrialBranchReceipt& branch : report.branches) {
    write_trial_branch_receipt(writer, branch);
  }
  writer.end_list();
  writer.key("inputContractFingerprintSha256").text(report.input_contract_fingerprint_sha256);
  writer.key("branchRegistryFingerprintSha256").text(report.branch_registry_fingerprint_sha256);
  writer.key("measuredBranchMatrixFingerprintSha256")
      .text(report.measured_branch_matrix_fingerprint_sha256);
  writer.key("trainingOnly").boolean(report.training_only);
  writer.key("holdoutUsedForSelection").boolean(report.holdout_used_for_selection);
  writer.key("selectionUse").text(report.selection_use);
  writer.key("downstreamTrialCountPolicy").text(report.downstream_trial_count_policy);
  writer.key("assumption").text(report.assumption);
  writer.key("limitation").text(report.limitation);
  writer.key("receiptFingerprintSha256").text(report.receipt_fingerprint_sha256);
  writer.end_object();
}

// Writes the verification receipt in fixed order. The verdict flags come first, then each expected
// fingerprint beside its recomputed value. Next come booleans such as createsRun and usesNetwork,
// and the receipt's own fingerprint is last.
void encode_trial_register_verification_receipt(
    JsonWriter& writer, const AiSearchTrialRegisterVerificationReceipt& receipt) {
  writer.begin_object();
  writer.key("schema").text(receipt.schema);
  writer.key("engine").text(receipt.engine);
  writer.key("status").text(receipt.status);
  writer.key("verified").boolean(receipt.verified);
  writer.key("accountingSafeToRead").boolean(receipt.accounting_safe_to_read);
  writer.key("measuredEffectiveTrialEstimateSafeToUse")
      .boolean(receipt.measured_effective_trial_estimate_safe_to_use);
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

}  // namespace quorvane
