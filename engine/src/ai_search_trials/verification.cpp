// Verification of an expected register by rebuilding it from its input, and
// the field-by-field equality of reports and branch receipts.
#include "ai_search_trials/ai_search_trials.h"

namespace quorvane {

namespace {

// Called from trial_register_reports_equal. Two attestations that differ only in attested_by are
// unequal.
bool completeness_attestations_equal(const AiSearchCompletenessAttestation& a,
                                     const AiSearchCompletenessAttestation& b) {
  return a.all_considered_branches_declared == b.all_considered_branches_declared &&
         a.all_branches_locked_before_first_proof == b.all_branches_locked_before_first_proof &&
         a.attested_by == b.attested_by;
}

// The effective count compares as a number: 0.0 equals -0.0, NaN equals nothing.
bool inner_trial_receipts_equal(const std::optional<AiSearchInnerTrialReceipt>& a,
                                const std::optional<AiSearchInnerTrialReceipt>& b) {
  // Two absent receipts are equal, and an absent one against a present one is not. A branch that
  // gained or lost inner evidence therefore counts as a mismatch.
  if (!a || !b) return !a && !b;
  return a->raw_trial_count == b->raw_trial_count &&
         a->effective_trial_count == b->effective_trial_count &&
         a->effective_trial_count_status == b->effective_trial_count_status &&
         a->effective_trial_count_method == b->effective_trial_count_method &&
         a->research_evidence_receipt_sha256 == b->research_evidence_receipt_sha256;
}

// The branch's own stored fingerprint is compared as well. A receipt whose content matches but
// whose fingerprint differs is unequal.
bool branch_receipts_equal(const AiSearchTrialBranchReceipt& a,
                           const AiSearchTrialBranchReceipt& b) {
  return a.branch_id == b.branch_id && a.branch_key == b.branch_key &&
         a.parent_branch_id == b.parent_branch_id &&
         a.hypothesis_fingerprint_sha256 == b.hypothesis_fingerprint_sha256 &&
         a.execution_fingerprint_sha256 == b.execution_fingerprint_sha256 && a.family == b.family &&
         a.seed == b.seed && a.actor == b.actor && a.disposition == b.disposition &&
         a.prune_reason == b.prune_reason && a.prune_evidence == b.prune_evidence &&
         a.measured_training_observation_count == b.measured_training_observation_count &&
         a.training_return_series_fingerprint_sha256 ==
             b.training_return_series_fingerprint_sha256 &&
         a.proof_receipt_sha256 == b.proof_receipt_sha256 &&
         inner_trial_receipts_equal(a.inner_trial_evidence, b.inner_trial_evidence) &&
         a.holdout_used_for_selection == b.holdout_used_for_selection &&
         a.branch_receipt_fingerprint_sha256 == b.branch_receipt_fingerprint_sha256;
}

}  // namespace

// Receipts are paired by index, so the same branches in another order are unequal.
bool trial_branch_receipts_equal(const std::vector<AiSearchTrialBranchReceipt>& a,
                                 const std::vector<AiSearchTrialBranchReceipt>& b) {
  // A length mismatch returns before any element is read, which keeps a[i] and b[i] in range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!branch_receipts_equal(a[i], b[i])) return false;
  }
  return true;
}

// Optional floats compare with std::optional's ==: both absent, or both present
// and numerically equal.
bool trial_register_reports_equal(const AiSearchTrialRegisterReport& a,
                                  const AiSearchTrialRegisterReport& b) {
  // Stops at the first differing field. Nested parts go through their own comparators.
  // receipt_fingerprint_sha256 is compared too, so the recomputed report must carry the same seal
  // as the expected one.
  return a.schema == b.schema && a.engine == b.engine && a.status == b.status &&
         a.method == b.method && a.research_mission_id == b.research_mission_id &&
         a.design_fingerprint_sha256 == b.design_fingerprint_sha256 &&
         completeness_attestations_equal(a.completeness_attestation, b.completeness_attestation) &&
         a.raw_macro_trial_count == b.raw_macro_trial_count &&
         a.measured_macro_trial_count == b.measured_macro_trial_count &&
         a.pruned_before_backtest_count == b.pruned_before_backtest_count &&
         a.measured_observation_count == b.measured_observation_count &&
         a.minimum_pair_overlap == b.minimum_pair_overlap &&
         effective_trial_reports_equal(a.measured_macro_effective_trials,
                                       b.measured_macro_effective_trials) &&
         a.measured_macro_effective_trial_count == b.measured_macro_effective_trial_count &&
         a.global_macro_effective_trial_count == b.global_macro_effective_trial_count &&
         a.global_macro_effective_trial_count_status ==
             b.global_macro_effective_trial_count_status &&
         a.hierarchical_effective_trial_count == b.hierarchical_effective_trial_count &&
         a.hierarchical_effective_trial_count_status ==
             b.hierarchical_effective_trial_count_status &&
         a.inner_effective_counts_are_additive == b.inner_effective_counts_are_additive &&
         a.effective_trial_scope == b.effective_trial_scope &&
         trial_branch_receipts_equal(a.branches, b.branches) &&
         a.input_contract_fingerprint_sha256 == b.input_contract_fingerprint_sha256 &&
         a.branch_registry_fingerprint_sha256 == b.branch_registry_fingerprint_sha256 &&
         a.measured_branch_matrix_fingerprint_sha256 ==
             b.measured_branch_matrix_fingerprint_sha256 &&
         a.training_only == b.training_only &&
         a.holdout_used_for_selection == b.holdout_used_for_selection &&
         a.selection_use == b.selection_use &&
         a.downstream_trial_count_policy == b.downstream_trial_count_policy &&
         a.assumption == b.assumption && a.limitation == b.limitation &&
         a.receipt_fingerprint_sha256 == b.receipt_fingerprint_sha256;
}

// Uses a cache that lives only for this call, so no float list text is shared with other calls.
EngineResult<AiSearchTrialRegisterVerificationReceipt> verify_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input, const AiSearchTrialRegisterReport& expected) {
  FloatListTextCache float_lists;
  return verify_ai_search_trial_register(input, expected, float_lists);
}

// Rebuilds the report from `input`, checks that the expected report's seal matches a fresh
// fingerprint of its body, then compares the two reports field by field. It returns a sealed
// receipt describing the outcome.
EngineResult<AiSearchTrialRegisterVerificationReceipt> verify_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input, const AiSearchTrialRegisterReport& expected,
    FloatListTextCache& float_lists) {
  // The one cache serves the whole rebuild, so a series that appears in several fingerprints is
  // turned into text once.
  auto rebuilt = compile_ai_search_trial_register(input, float_lists);
  // Input that fails to compile returns its error unchanged; no receipt is produced, not even a
  // mismatching one.
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  const AiSearchTrialRegisterReport& recomputed = *rebuilt;

  // A copy with the seal emptied, because a record that carries its own fingerprint must hold ""
  // in that field while it is hashed.
  AiSearchTrialRegisterReport body = expected;
  body.receipt_fingerprint_sha256.clear();
  const std::string body_fingerprint = fingerprint_trial_register_report(body);

  AiSearchTrialRegisterVerificationReceipt receipt;
  // An exact, case-sensitive string compare. A seal with one hex digit in upper case no longer
  // matches the lower-case digest.
  receipt.expected_report_receipt_matches_body =
      expected.receipt_fingerprint_sha256 == body_fingerprint;
  // A receipt that does not match its body ends the comparison: the fields are
  // not compared at all.
  receipt.verified = receipt.expected_report_receipt_matches_body &&
                     trial_register_reports_equal(expected, recomputed);
  receipt.accounting_safe_to_read = receipt.verified;
  // Safe to use only when the report is verified, the recomputed measured count exists, and either
  // nothing was pruned before backtest or no global count was produced. Example: verified,
  // measured count present, 2 pruned and a global count present gives false; with 0 pruned it
  // gives true.
  receipt.measured_effective_trial_estimate_safe_to_use =
      receipt.verified && recomputed.measured_macro_effective_trial_count.has_value() &&
      (recomputed.pruned_before_backtest_count == 0 ||
       !recomputed.global_macro_effective_trial_count.has_value());

  receipt.schema = "quorvane.ai_search_trial_register_verification.v1";
  receipt.engine = "vesk_recompute_ai_search_trial_register_v1";
  receipt.status = receipt.verified ? "verified" : "identity_mismatch";
  // Stored as handed in, even when it does not match the body. A reader sees the claimed seal next
  // to the freshly computed body fingerprint.
  receipt.expected_report_receipt_sha256 = expected.receipt_fingerprint_sha256;
  receipt.expected_report_body_fingerprint_sha256 = body_fingerprint;
  receipt.recomputed_report_receipt_sha256 = recomputed.receipt_fingerprint_sha256;
  receipt.expected_input_contract_fingerprint_sha256 = expected.input_contract_fingerprint_sha256;
  receipt.recomputed_input_contract_fingerprint_sha256 =
      recomputed.input_contract_fingerprint_sha256;
  receipt.expected_branch_registry_fingerprint_sha256 = expected.branch_registry_fingerprint_sha256;
  receipt.recomputed_branch_registry_fingerprint_sha256 =
      recomputed.branch_registry_fingerprint_sha256;
  receipt.expected_measured_branch_matrix_fingerprint_sha256 =
      expected.measured_branch_matrix_fingerprint_sha256;
  receipt.recomputed_measured_branch_matrix_fingerprint_sha256 =
      recomputed.measured_branch_matrix_fingerprint_sha256;

  // Emptied first, so the fingerprint covers the receipt with "" in that field. The lambda reads
  // the receipt before the assignment stores the result.
  receipt.receipt_fingerprint_sha256.clear();
  receipt.receipt_fingerprint_sha256 = json_fingerprint(
      [&](JsonWriter& writer) { encode_trial_register_verification_receipt(writer, receipt); });
  return receipt;
}

}  // namespace quorvane
