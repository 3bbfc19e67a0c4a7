// Verification of an expected program register by compiling it again, and the
// field-by-field equality of the register's records.
#include <algorithm>

#include "ai_research_program/ai_research_program.h"

namespace quorvane {

namespace {

// Equal only when both attestation flags and the attesting actor match.
// program_register_reports_equal uses this for the report's nested attestation.
bool attestations_equal(const AiResearchProgramCompletenessAttestation& a,
                        const AiResearchProgramCompletenessAttestation& b) {
  return a.all_designs_declared_before_first_proof == b.all_designs_declared_before_first_proof &&
         a.all_branch_sets_locked_before_first_proof ==
             b.all_branch_sets_locked_before_first_proof &&
         a.attested_by == b.attested_by;
}

// Every field of a design receipt is compared. Fingerprints are compared as exact strings, so the
// same digest in a different letter case counts as unequal.
bool design_receipts_equal(const AiResearchProgramDesignReceipt& a,
                           const AiResearchProgramDesignReceipt& b) {
  return a.design_id == b.design_id && a.design_fingerprint_sha256 == b.design_fingerprint_sha256 &&
         a.research_mission_id == b.research_mission_id &&
         a.dataset_fingerprint_sha256 == b.dataset_fingerprint_sha256 &&
         a.proof_contract_fingerprint_sha256 == b.proof_contract_fingerprint_sha256 &&
         a.raw_macro_trial_count == b.raw_macro_trial_count &&
         a.measured_macro_trial_count == b.measured_macro_trial_count &&
         a.pruned_before_backtest_count == b.pruned_before_backtest_count &&
         a.trial_register_receipt_sha256 == b.trial_register_receipt_sha256 &&
         a.trial_register_verification_receipt_sha256 ==
             b.trial_register_verification_receipt_sha256 &&
         a.branch_registry_fingerprint_sha256 == b.branch_registry_fingerprint_sha256 &&
         a.measured_branch_matrix_fingerprint_sha256 == b.measured_branch_matrix_fingerprint_sha256;
}

// The optional parent link is compared as an optional: two absent links are equal, while an absent
// link and a present one are not.
bool branch_receipts_equal(const AiResearchProgramBranchReceipt& a,
                           const AiResearchProgramBranchReceipt& b) {
  return a.design_id == b.design_id && a.design_fingerprint_sha256 == b.design_fingerprint_sha256 &&
         a.research_mission_id == b.research_mission_id && a.branch_id == b.branch_id &&
         a.branch_key == b.branch_key && a.program_branch_id == b.program_branch_id &&
         a.program_branch_key == b.program_branch_key &&
         a.parent_program_branch_id == b.parent_program_branch_id &&
         a.execution_fingerprint_sha256 == b.execution_fingerprint_sha256 &&
         a.disposition == b.disposition &&
         a.child_branch_receipt_sha256 == b.child_branch_receipt_sha256 &&
         a.program_branch_receipt_sha256 == b.program_branch_receipt_sha256;
}

}  // namespace

// The four-iterator std::equal returns false when the lengths differ and compares position by
// position. Swapping two receipts therefore makes the lists unequal even though they hold the same
// members. Two empty lists are equal.
bool program_design_receipts_equal(const std::vector<AiResearchProgramDesignReceipt>& a,
                                   const std::vector<AiResearchProgramDesignReceipt>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), design_receipts_equal);
}

// Order-sensitive and length-checked like the design list. The test expects swapping two branch
// receipts to break verification.
bool program_branch_receipts_equal(const std::vector<AiResearchProgramBranchReceipt>& a,
                                   const std::vector<AiResearchProgramBranchReceipt>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), branch_receipts_equal);
}

// The three optional identifiers compare equal only when both are absent or both hold the same
// text. The test expects clearing `program_branch_key` to be detected.
bool program_review_receipts_equal(const AiResearchProgramReviewReceipt& a,
                                   const AiResearchProgramReviewReceipt& b) {
  return a.status == b.status && a.design_id == b.design_id && a.branch_key == b.branch_key &&
         a.program_branch_key == b.program_branch_key &&
         a.locked_before_first_proof == b.locked_before_first_proof &&
         a.compared_branches == b.compared_branches &&
         a.ranked_by_performance == b.ranked_by_performance &&
         a.holdout_used_for_selection == b.holdout_used_for_selection;
}

// Builds a new nomination from only the design id and branch key, the two fields this code reads
// from a nomination.
AiResearchProgramReviewNomination clone_review_nomination(
    const AiResearchProgramReviewNomination& nomination) {
  return AiResearchProgramReviewNomination{nomination.design_id, nomination.branch_key};
}

// Compares the whole report field by field, including its own receipt fingerprint. Nested records
// go through the helpers above, and the global trial register goes through
// trial_register_reports_equal. The test expects a 1e-12 shift in the global register's measured
// estimate, resealed, to still make the reports unequal.
bool program_register_reports_equal(const AiResearchProgramRegisterReport& a,
                                    const AiResearchProgramRegisterReport& b) {
  return a.schema == b.schema && a.engine == b.engine && a.status == b.status &&
         a.method == b.method && a.research_program_id == b.research_program_id &&
         a.objective_fingerprint_sha256 == b.objective_fingerprint_sha256 &&
         attestations_equal(a.completeness_attestation, b.completeness_attestation) &&
         a.dataset_fingerprint_sha256 == b.dataset_fingerprint_sha256 &&
         a.proof_contract_fingerprint_sha256 == b.proof_contract_fingerprint_sha256 &&
         a.design_count == b.design_count &&
         a.raw_branch_attempt_count == b.raw_branch_attempt_count &&
         a.unique_execution_trial_count == b.unique_execution_trial_count &&
         a.measured_execution_trial_count == b.measured_execution_trial_count &&
         a.pruned_before_backtest_count == b.pruned_before_backtest_count &&
         a.minimum_pair_overlap == b.minimum_pair_overlap &&
         program_design_receipts_equal(a.designs, b.designs) &&
         program_branch_receipts_equal(a.branches, b.branches) &&
         program_review_receipts_equal(a.review, b.review) &&
         trial_register_reports_equal(a.global_trial_register, b.global_trial_register) &&
         a.input_contract_fingerprint_sha256 == b.input_contract_fingerprint_sha256 &&
         a.design_registry_fingerprint_sha256 == b.design_registry_fingerprint_sha256 &&
         a.branch_registry_fingerprint_sha256 == b.branch_registry_fingerprint_sha256 &&
         a.measured_branch_matrix_fingerprint_sha256 ==
             b.measured_branch_matrix_fingerprint_sha256 &&
         a.training_only == b.training_only &&
         a.holdout_used_for_program_selection == b.holdout_used_for_program_selection &&
         a.cross_design_performance_ranking_allowed == b.cross_design_performance_ranking_allowed &&
         a.external_actions_allowed == b.external_actions_allowed &&
         a.selection_use == b.selection_use && a.assumption == b.assumption &&
         a.limitation == b.limitation &&
         a.receipt_fingerprint_sha256 == b.receipt_fingerprint_sha256;
}

// Includes the verification receipt's own fingerprint. A receipt and a copy whose fingerprint is
// cleared are therefore unequal, which the test checks.
bool program_register_verifications_equal(const AiResearchProgramRegisterVerificationReceipt& a,
                                          const AiResearchProgramRegisterVerificationReceipt& b) {
  return a.schema == b.schema && a.engine == b.engine && a.status == b.status &&
         a.verified == b.verified && a.accounting_safe_to_read == b.accounting_safe_to_read &&
         a.global_effective_trial_estimate_safe_to_use ==
             b.global_effective_trial_estimate_safe_to_use &&
         a.expected_report_receipt_sha256 == b.expected_report_receipt_sha256 &&
         a.expected_report_body_fingerprint_sha256 == b.expected_report_body_fingerprint_sha256 &&
         a.expected_report_receipt_matches_body == b.expected_report_receipt_matches_body &&
         a.recomputed_report_receipt_sha256 == b.recomputed_report_receipt_sha256 &&
         a.expected_input_contract_fingerprint_sha256 ==
             b.expected_input_contract_fingerprint_sha256 &&
         a.recomputed_input_contract_fingerprint_sha256 ==
             b.recomputed_input_contract_fingerprint_sha256 &&
         a.expected_design_registry_fingerprint_sha256 ==
             b.expected_design_registry_fingerprint_sha256 &&
         a.recomputed_design_registry_fingerprint_sha256 ==
             b.recomputed_design_registry_fingerprint_sha256 &&
         a.expected_branch_registry_fingerprint_sha256 ==
             b.expected_branch_registry_fingerprint_sha256 &&
         a.recomputed_branch_registry_fingerprint_sha256 ==
             b.recomputed_branch_registry_fingerprint_sha256 &&
         a.expected_measured_branch_matrix_fingerprint_sha256 ==
             b.expected_measured_branch_matrix_fingerprint_sha256 &&
         a.recomputed_measured_branch_matrix_fingerprint_sha256 ==
             b.recomputed_measured_branch_matrix_fingerprint_sha256 &&
         a.creates_run == b.creates_run && a.opens_holdout == b.opens_holdout &&
         a.writes_ledger == b.writes_ledger && a.writes_clipboard == b.writes_clipboard &&
         a.opens_tradingview == b.opens_tradingview && a.publishes_report == b.publishes_report &&
         a.places_orders == b.places_orders && a.uses_network == b.uses_network &&
         a.reads_input_files == b.reads_input_files && a.writes_files == b.writes_files &&
         a.receipt_fingerprint_sha256 == b.receipt_fingerprint_sha256;
}

// Recompiles the register from `input` and compares it with `expected`. A compile failure is
// handed back unchanged as the error. Every other outcome, match or mismatch, comes back as a
// sealed receipt. That receipt reports the verdict, the expected report's identity fingerprints as
// handed in and the recomputed report's fingerprints side by side.
EngineResult<AiResearchProgramRegisterVerificationReceipt> verify_ai_research_program_register(
    const AiResearchProgramRegisterInput& input, const AiResearchProgramRegisterReport& expected) {
  auto recompiled = compile_ai_research_program_register(input);
  // The compile error is moved out and returned as is. No receipt is built for an input that
  // compile rejects.
  if (!recompiled) return std::unexpected(std::move(recompiled.error()));
  const AiResearchProgramRegisterReport& recomputed = *recompiled;

  // The body is the expected report with its receipt field emptied. A report whose stored receipt
  // is this body hash is self-consistent.
  AiResearchProgramRegisterReport body = expected;
  body.receipt_fingerprint_sha256.clear();
  const std::string body_fingerprint = hash_program_register_body(body);

  AiResearchProgramRegisterVerificationReceipt receipt;
  // Exact string compare: an upper-cased or emptied receipt fails here even when every other field
  // is intact.
  receipt.expected_report_receipt_matches_body =
      expected.receipt_fingerprint_sha256 == body_fingerprint;
  // A receipt that does not match its body ends the comparison: the fields are
  // not compared at all.
  receipt.verified = receipt.expected_report_receipt_matches_body &&
                     program_register_reports_equal(expected, recomputed);
  // Reading the accounting is allowed exactly when the report verified.
  receipt.accounting_safe_to_read = receipt.verified;
  // Using the global estimate additionally needs the recomputed register to carry a macro
  // effective trial count. The recomputed report is tested, not the expected one.
  receipt.global_effective_trial_estimate_safe_to_use =
      receipt.verified &&
      recomputed.global_trial_register.global_macro_effective_trial_count.has_value();

  // Identity texts are set after the verdict. Every non-verified outcome, including a receipt that
  // does not match its body, gets the single status "identity_mismatch".
  receipt.schema = kAiResearchProgramRegisterVerificationSchema;
  receipt.engine = "vesk_recompute_ai_research_program_register_v1";
  receipt.status = receipt.verified ? "verified" : "identity_mismatch";
  // Expected values are copied verbatim, even when they are wrong. A reader can then set them
  // beside the recomputed values below to see which fingerprint differs.
  receipt.expected_report_receipt_sha256 = expected.receipt_fingerprint_sha256;
  receipt.expected_report_body_fingerprint_sha256 = body_fingerprint;
  receipt.recomputed_report_receipt_sha256 = recomputed.receipt_fingerprint_sha256;
  receipt.expected_input_contract_fingerprint_sha256 = expected.input_contract_fingerprint_sha256;
  receipt.recomputed_input_contract_fingerprint_sha256 =
      recomputed.input_contract_fingerprint_sha256;
  receipt.expected_design_registry_fingerprint_sha256 = expected.design_registry_fingerprint_sha256;
  receipt.recomputed_design_registry_fingerprint_sha256 =
      recomputed.design_registry_fingerprint_sha256;
  receipt.expected_branch_registry_fingerprint_sha256 = expected.branch_registry_fingerprint_sha256;
  receipt.recomputed_branch_registry_fingerprint_sha256 =
      recomputed.branch_registry_fingerprint_sha256;
  receipt.expected_measured_branch_matrix_fingerprint_sha256 =
      expected.measured_branch_matrix_fingerprint_sha256;
  receipt.recomputed_measured_branch_matrix_fingerprint_sha256 =
      recomputed.measured_branch_matrix_fingerprint_sha256;

  // The side-effect flags are never assigned here, so they keep the struct's defaults, which the
  // test expects to be false. The fingerprint field is emptied so that it enters its own hash as
  // an empty text.
  receipt.receipt_fingerprint_sha256.clear();
  // Seals the receipt over its full encoding with an empty fingerprint field. A reader reproduces
  // the seal by clearing the field and encoding again.
  receipt.receipt_fingerprint_sha256 = json_fingerprint(
      [&](JsonWriter& writer) { encode_program_register_verification_receipt(writer, receipt); });
  return receipt;
}

}  // namespace quorvane
