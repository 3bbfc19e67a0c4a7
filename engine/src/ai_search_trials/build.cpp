// The register build: validate, fingerprint the input contract, estimate the
// effective trials of the measured branches, fingerprint every branch and the
// branch registry, decide the statuses and seal the report.
#include <algorithm>

#include "ai_search_trials/ai_search_trials.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

// Every constant text below is copied into each report and is part of the record-order text that
// the receipt fingerprint is taken of, so changing any of them changes every receipt fingerprint.
constexpr std::string_view kEngine = "vesk_hierarchical_ai_search_trial_register_v1";
constexpr std::string_view kMethod =
    "hierarchical_macro_branch_accounting_with_measured_return_dependence_v1";
// Every report pairs this status with an absent hierarchical count, because the build never
// estimates one.
constexpr std::string_view kHierarchicalStatus =
    "not_estimated_without_joint_nested_candidate_matrix";
constexpr std::string_view kEffectiveTrialScope = "measured_macro_branches_only";
constexpr std::string_view kSelectionUse = "training_only_ai_search_audit";
constexpr std::string_view kDownstreamTrialCountPolicy =
    "When pruned branches lack aligned return series, preserve rawMacroTrialCount for disclosure "
    "but do not treat the measured-only effective count as the complete research universe. Never "
    "add or multiply per-branch inner effective counts. A global or hierarchical effective count "
    "requires a separately versioned joint or censored-branch correction.";
constexpr std::string_view kAssumption =
    "Every considered macro branch is declared before the first proof. Measured branches expose "
    "one aligned training-only selected-branch return series and one verified inner proof "
    "receipt. Pruned branches remain counted in the raw macro universe even though no return "
    "series exists for dependence estimation.";
constexpr std::string_view kLimitation =
    "The measured macro effective count covers measured branches only. It cannot de-correlate "
    "pruned branches, cannot be added to inner proof effective counts, does not open or validate "
    "holdout data and does not prove future returns.";

// Copies the declared fields unchanged, derives the observation count and series fingerprint from
// the return series, and then seals the receipt. Whether a series is present decides this, not the
// disposition: a branch without a series keeps count 0 and a null series fingerprint.
AiSearchTrialBranchReceipt build_trial_branch_receipt(const AiSearchTrialBranchInput& branch,
                                                      FloatListTextCache& float_lists) {
  AiSearchTrialBranchReceipt receipt;
  receipt.branch_id = branch.branch_id;
  receipt.branch_key = branch.branch_key;
  receipt.parent_branch_id = branch.parent_branch_id;
  receipt.hypothesis_fingerprint_sha256 = branch.hypothesis_fingerprint_sha256;
  receipt.execution_fingerprint_sha256 = branch.execution_fingerprint_sha256;
  receipt.family = branch.family;
  receipt.seed = branch.seed;
  receipt.actor = branch.actor;
  receipt.disposition = branch.disposition;
  receipt.prune_reason = branch.prune_reason;
  receipt.prune_evidence = branch.prune_evidence;
  if (branch.measured_training_returns) {
    receipt.measured_training_observation_count = branch.measured_training_returns->size();
    // The series text is taken from or added to the shared cache, and the fingerprint is the same
    // either way.
    receipt.training_return_series_fingerprint_sha256 = json_fingerprint(
        [&](JsonWriter& writer) { writer.float_list(*branch.measured_training_returns); },
        &float_lists);
  }
  receipt.proof_receipt_sha256 = branch.proof_receipt_sha256;
  receipt.inner_trial_evidence = branch.inner_trial_evidence;
  // Written false whatever the branch input held.
  receipt.holdout_used_for_selection = false;
  // Emptied first so that the receipt's own fingerprint field appears as empty text in the record
  // it is taken of. A checker reproduces it by emptying the field the same way.
  receipt.branch_receipt_fingerprint_sha256.clear();
  receipt.branch_receipt_fingerprint_sha256 =
      json_fingerprint([&](JsonWriter& writer) { write_trial_branch_receipt(writer, receipt); });
  return receipt;
}

// Runs the estimator over the measured series in branch order. The series are
// lent to the estimator's input and handed back afterwards instead of copied.
EngineResult<EffectiveTrialReport> estimate_measured_branches(
    std::vector<AiSearchTrialBranchInput>& branches, const std::string& contract_fingerprint,
    std::uint64_t minimum_pair_overlap, FloatListTextCache& float_lists) {
  EffectiveTrialInput estimator_input;
  estimator_input.input_fingerprint = contract_fingerprint;
  estimator_input.minimum_pair_overlap = minimum_pair_overlap;
  // Precondition: every Measure branch holds a series, because the series is dereferenced without
  // a check. Pruned branches add nothing, so the estimator sees only measured series, in branchKey
  // order.
  for (AiSearchTrialBranchInput& branch : branches) {
    if (branch.disposition != AiSearchBranchDisposition::Measure) continue;
    estimator_input.candidate_return_series.push_back(std::move(*branch.measured_training_returns));
  }
  auto report =
      compute_effective_trial_count(estimator_input, logical_processor_count(), &float_lists);
  // Hands the series back by the same skip rule, so the i-th collected series returns to the i-th
  // measured branch. For example, with branches A (measure), B (pruned) and C (measure), the
  // estimator held [A, C], and A and C each get theirs back. This runs whether or not the estimate
  // failed.
  auto series = estimator_input.candidate_return_series.begin();
  for (AiSearchTrialBranchInput& branch : branches) {
    if (branch.disposition != AiSearchBranchDisposition::Measure) continue;
    *branch.measured_training_returns = std::move(*series++);
  }
  return report;
}

}  // namespace

std::string fingerprint_trial_register_report(const AiSearchTrialRegisterReport& report) {
  return json_fingerprint(
      [&](JsonWriter& writer) { serialize_trial_register_report(writer, report); });
}

EngineResult<AiSearchTrialRegisterReport> compile_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input) {
  FloatListTextCache float_lists;
  return compile_ai_search_trial_register(input, float_lists);
}

EngineResult<AiSearchTrialRegisterReport> compile_ai_search_trial_register(
    const AiSearchTrialRegisterInput& input, FloatListTextCache& float_lists) {
  // Validation works on a copy, so `input` stays untouched. `normalized` refers into that copy,
  // whose series the estimator borrows and returns.
  auto validated = validate_ai_search_trial_register_input(input);
  if (!validated) return std::unexpected(std::move(validated.error()));
  AiSearchTrialRegisterInput& normalized = validated->input;

  // Taken of the normalized input, so inputs that differ only in whitespace, fingerprint letter
  // case, blank optional texts or the order of branches with distinct keys share one contract
  // fingerprint.
  const std::string contract_fingerprint = json_fingerprint(
      [&](JsonWriter& writer) { write_trial_register_input(writer, normalized); }, &float_lists);

  auto estimate = estimate_measured_branches(normalized.branches, contract_fingerprint,
                                             normalized.minimum_pair_overlap, float_lists);
  // The estimator's error is returned unchanged, and the series have already been handed back by
  // then.
  if (!estimate) return std::unexpected(std::move(estimate.error()));

  AiSearchTrialRegisterReport report;
  // Raw counts every declared branch and measured counts the Measure branches. Pruned is their
  // difference, which cannot underflow: 5 branches with 3 measured give 2 pruned.
  report.raw_macro_trial_count = normalized.branches.size();
  report.measured_macro_trial_count = static_cast<std::uint64_t>(
      std::count_if(normalized.branches.begin(), normalized.branches.end(),
                    [](const AiSearchTrialBranchInput& branch) {
                      return branch.disposition == AiSearchBranchDisposition::Measure;
                    }));
  report.pruned_before_backtest_count =
      report.raw_macro_trial_count - report.measured_macro_trial_count;

  const std::optional<double> estimate_count = estimate->effective_trial_count;
  const bool every_branch_measured =
      report.measured_macro_trial_count == report.raw_macro_trial_count;
  // A global count exists only when no branch was pruned and the estimator gave a count. With any
  // pruned branch the status is unavailable even when an estimate exists. With every branch
  // measured but no estimate, the estimator's own status is copied and the count stays absent.
  if (!every_branch_measured) {
    report.global_macro_effective_trial_count_status = "unavailable_unmeasured_pruned_branches";
  } else if (estimate_count) {
    report.global_macro_effective_trial_count = estimate_count;
    report.global_macro_effective_trial_count_status = "complete_all_declared_branches_measured";
  } else {
    report.global_macro_effective_trial_count_status = estimate->status;
  }

  report.branches.reserve(normalized.branches.size());
  for (const AiSearchTrialBranchInput& branch : normalized.branches) {
    // Must come after the estimator hands the series back; otherwise measured branches would be
    // fingerprinted from moved-from series.
    report.branches.push_back(build_trial_branch_receipt(branch, float_lists));
  }
  // The branches are already in branchKey order; the sort states the list's invariant.
  std::stable_sort(report.branches.begin(), report.branches.end(),
                   [](const AiSearchTrialBranchReceipt& a, const AiSearchTrialBranchReceipt& b) {
                     return a.branch_key < b.branch_key;
                   });
  // Fingerprints the list of sealed branch receipts, each with its own fingerprint filled in, so
  // the registry fingerprint changes whenever any branch receipt does.
  report.branch_registry_fingerprint_sha256 = json_fingerprint([&](JsonWriter& writer) {
    writer.begin_list();
    for (const AiSearchTrialBranchReceipt& branch : report.branches) {
      write_trial_branch_receipt(writer, branch);
    }
    writer.end_list();
  });

  // A missing estimate is checked first. A register with every branch measured but no estimate
  // gets "dependence_estimate_unavailable". One with a pruned branch and an estimate gets
  // "complete_accounting_partial_dependence".
  if (!estimate_count) {
    report.status = "dependence_estimate_unavailable";
  } else if (every_branch_measured) {
    report.status = "complete_all_branches_measured";
  } else {
    report.status = "complete_accounting_partial_dependence";
  }

  report.schema = kAiSearchTrialRegisterSchema;
  report.engine = kEngine;
  report.method = kMethod;
  report.research_mission_id = normalized.research_mission_id;
  report.design_fingerprint_sha256 = normalized.design_fingerprint_sha256;
  report.completeness_attestation = normalized.completeness_attestation;
  report.measured_observation_count = validated->aligned_length;
  report.minimum_pair_overlap = normalized.minimum_pair_overlap;
  report.measured_macro_effective_trial_count = estimate_count;
  report.hierarchical_effective_trial_count = std::nullopt;
  report.hierarchical_effective_trial_count_status = kHierarchicalStatus;
  report.inner_effective_counts_are_additive = false;
  report.effective_trial_scope = kEffectiveTrialScope;
  report.input_contract_fingerprint_sha256 = contract_fingerprint;
  // Read before the estimate is moved into the report on the next line; in the other order it
  // would read a moved-from report.
  report.measured_branch_matrix_fingerprint_sha256 = estimate->candidate_matrix_fingerprint_sha256;
  report.measured_macro_effective_trials = std::move(*estimate);
  report.training_only = true;
  report.holdout_used_for_selection = false;
  report.selection_use = kSelectionUse;
  report.downstream_trial_count_policy = kDownstreamTrialCountPolicy;
  report.assumption = kAssumption;
  report.limitation = kLimitation;

  // Emptied before sealing so that the fingerprint is taken of the report with its own field
  // empty, the form a checker rebuilds through fingerprint_trial_register_report.
  report.receipt_fingerprint_sha256.clear();
  report.receipt_fingerprint_sha256 = fingerprint_trial_register_report(report);
  return report;
}

}  // namespace quorvane
