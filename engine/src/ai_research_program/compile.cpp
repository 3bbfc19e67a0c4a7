// The program register compile: Program-level checks, the walk over the
// Designs (identity checks, child re-verification, program-wide branch
// identities), the global trial register over all branches, and the sealed
// report. Checks run in a fixed order and the first failure is the result.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ai_research_program/ai_research_program.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Upper bound on Designs, checked together with the lower bound of one in check_program_fields;
// the failure message there spells out the numbers 1 and 8, so changing this constant means
// changing that text as well.
constexpr std::size_t kMaxDesigns = 8;
// Checked only after every Design has been walked and its child register re-verified, because the
// total is known only once all child branches have been appended to the walk.
constexpr std::size_t kMaxProgramBranches = 32;
// Inclusive bounds for the program's minimum pair overlap: 3 and 10,000 pass, 2 and 10,001 fail.
// The failure text repeats both numbers. Each child register must carry exactly this value.
constexpr std::uint64_t kMinPairOverlap = 3;
constexpr std::uint64_t kMaxPairOverlap = 10'000;

// Copied verbatim into the report's engine field, so changing it changes every sealed report.
constexpr std::string_view kEngine = "vesk_predeclared_multi_design_research_program_register_v1";
constexpr std::string_view kMethod = "predeclared_multi_design_global_training_trial_accounting_v1";
constexpr std::string_view kSelectionUse = "training_only_predeclared_program_audit";
constexpr std::string_view kAssumption =
    "Every Design and every branch set was locked before the first proof. Child trial registers "
    "are recomputed, share one dataset and proof contract, and expose aligned training-only return "
    "evidence. Executable fingerprints are unique across the complete program.";
constexpr std::string_view kLimitation =
    "This v1 register audits only a predeclared multi-Design batch. It does not authorize "
    "adaptive Designs after training or holdout review, does not rank branches, does not open or "
    "validate holdout data, and does not prove future returns.";

// Shared by every failed identity check of a child register (schema, Design fingerprint in its
// input or report, pair overlap), so the message does not say which of these failed.
constexpr std::string_view kChildIdentityMismatch =
    "Child trial-register identity or overlap does not match its locked Design.";
constexpr std::string_view kChildMissionMismatch =
    "Child research mission IDs must match their reports and be unique across the program.";
// Used both when a trimmed child input branch ID differs from its receipt and when an execution
// fingerprint differs or repeats anywhere in the program.
constexpr std::string_view kExecutableMismatch =
    "AI research programs reject duplicate or mismatched executable branches across Designs.";

// One child branch with its program-wide identities, in walk order.
struct ProgramBranchRecord {
  std::string design_id;
  std::string design_fingerprint_sha256;
  std::string research_mission_id;
  AiSearchTrialBranchReceipt child_branch;
  // Taken from map_program_branch_ids for this Design; the global register sees this ID, not the
  // child's own branch ID.
  std::string program_branch_id;
  // Derived from the Design ID, the child branch key and the tag "PBK". It is the key used to find
  // this branch again in the global register's report.
  std::string program_branch_key;
  // Set only when the child branch has a parent, resolved to the parent's program-wide ID.
  std::optional<std::string> parent_program_branch_id;
};

// State shared by all Designs of one compile. The sets serve membership tests
// only; every list is built in walk order. Each return series is written in
// float text once, into `float_lists`, for every fingerprint of the compile
// that contains it: its child register's input contract, matrix and branch
// receipt, and the same three of the global register.
struct ProgramWalk {
  FloatListTextCache float_lists;
  // Copied from the program input before the walk starts; every child input and child report must
  // match it exactly.
  std::uint64_t minimum_pair_overlap = 0;
  std::unordered_set<std::string> design_ids;
  std::unordered_set<std::string> design_fingerprints;
  std::unordered_set<std::string> mission_ids;
  std::unordered_set<std::string> execution_fingerprints;
  // Empty until the first Design in walk order sets it. Each later Design is compared with that
  // first one. Because check_program_fields requires at least one Design, both fingerprints are
  // set after a successful walk.
  std::optional<std::string> dataset_fingerprint;
  std::optional<std::string> proof_contract_fingerprint;
  std::vector<AiResearchProgramDesignReceipt> design_receipts;
  // Grows in step with branch_records, one entry per child branch, so the two lists share indices
  // in walk order.
  std::vector<AiSearchTrialBranchInput> global_branches;
  std::vector<ProgramBranchRecord> branch_records;
};

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

// Runs the Program-level checks in a fixed order: schema, both lock attestations, holdout use,
// pair overlap range, Design count. The first failure is returned. No Design content is read here.
EngineResult<void> check_program_fields(const AiResearchProgramRegisterInput& input) {
  if (input.schema != kAiResearchProgramRegisterInputSchema) {
    return engine_failure("AI research program register input schema is unsupported.");
  }
  if (!input.completeness_attestation.all_designs_declared_before_first_proof ||
      !input.completeness_attestation.all_branch_sets_locked_before_first_proof) {
    return engine_failure(
        "AI research programs require every Design and branch set to be declared and locked "
        "before the first proof.");
  }
  if (input.holdout_used_for_program_selection) {
    return engine_failure(
        "AI research program register rejects any program that used holdout for selection.");
  }
  if (input.minimum_pair_overlap < kMinPairOverlap ||
      input.minimum_pair_overlap > kMaxPairOverlap) {
    return engine_failure("AI research program minimum pair overlap must be between 3 and 10,000.");
  }
  if (input.designs.empty() || input.designs.size() > kMaxDesigns) {
    return engine_failure("AI research program must contain between 1 and 8 locked Designs.");
  }
  return {};
}

// The global register's input branch for child branch `b` (its return series
// taken from the child input branch `i`).
AiSearchTrialBranchInput global_branch_input(const AiSearchTrialBranchReceipt& b,
                                             const AiSearchTrialBranchInput& i,
                                             const ProgramBranchRecord& record) {
  // Identity fields come from the program record and measured returns from the child input branch.
  // Every other field is copied from the verified child receipt.
  AiSearchTrialBranchInput global;
  global.branch_id = record.program_branch_id;
  global.branch_key = record.program_branch_key;
  global.parent_branch_id = record.parent_program_branch_id;
  global.hypothesis_fingerprint_sha256 = b.hypothesis_fingerprint_sha256;
  global.execution_fingerprint_sha256 = b.execution_fingerprint_sha256;
  global.family = b.family;
  global.seed = b.seed;
  global.actor = b.actor;
  global.disposition = b.disposition;
  global.prune_reason = b.prune_reason;
  global.prune_evidence = b.prune_evidence;
  global.measured_training_returns = i.measured_training_returns;
  global.proof_receipt_sha256 = b.proof_receipt_sha256;
  global.inner_trial_evidence = b.inner_trial_evidence;
  // Forced to false regardless of the child; walk_design has already rejected any child register
  // that used holdout for selection.
  global.holdout_used_for_selection = false;
  return global;
}

// Checks one Design against the Program and its own child input and register,
// re-verifies the child register and appends its branches and its receipt.
EngineResult<void> walk_design(const AiResearchProgramDesignInput& design, ProgramWalk& walk) {
  // The four format checks run before any uniqueness or equality test, so a malformed fingerprint
  // is reported even when a duplicate Design ID would also fail.
  auto design_id = check_design_id(design.design_id);
  if (!design_id) return std::unexpected(std::move(design_id.error()));
  auto fingerprint = check_program_sha256(design.design_fingerprint_sha256, "Design fingerprint");
  if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
  auto dataset =
      check_program_sha256(design.dataset_fingerprint_sha256, "Design dataset fingerprint");
  if (!dataset) return std::unexpected(std::move(dataset.error()));
  auto proof_contract = check_program_sha256(design.proof_contract_fingerprint_sha256,
                                             "Design proof-contract fingerprint");
  if (!proof_contract) return std::unexpected(std::move(proof_contract.error()));
  const std::string& d = *design_id;
  const std::string& f = *fingerprint;

  // The sets are filled as Designs are checked. A failure aborts the whole compile, so entries
  // left by a failing Design never matter.
  if (!walk.design_ids.insert(d).second) {
    return engine_failure("AI research program Design IDs must be unique.");
  }
  if (!walk.design_fingerprints.insert(f).second) {
    return engine_failure("AI research program Design fingerprints must be unique.");
  }
  // The first Design in walk order sets the reference value. Since the walk is sorted, a mismatch
  // is always reported against the lowest-sorted Design's dataset.
  if (!walk.dataset_fingerprint) walk.dataset_fingerprint = *dataset;
  if (*dataset != *walk.dataset_fingerprint) {
    return engine_failure(
        "Every Design in an AI research program must use the same dataset fingerprint.");
  }
  if (!walk.proof_contract_fingerprint) walk.proof_contract_fingerprint = *proof_contract;
  if (*proof_contract != *walk.proof_contract_fingerprint) {
    return engine_failure(
        "Every Design in an AI research program must use the same proof-contract fingerprint.");
  }

  const AiSearchTrialRegisterInput& child_input = design.trial_register_input;
  const AiSearchTrialRegisterReport& child_register = design.trial_register;
  if (child_input.schema != kAiSearchTrialRegisterInputSchema) {
    return engine_failure(std::string(kChildIdentityMismatch));
  }
  auto input_design = check_program_sha256(child_input.design_fingerprint_sha256,
                                           "child trial-register Design fingerprint");
  if (!input_design) return std::unexpected(std::move(input_design.error()));
  // The child input and the child report must each carry this Design's own checked fingerprint;
  // either one differing gives the same identity failure.
  if (*input_design != f) return engine_failure(std::string(kChildIdentityMismatch));
  auto register_design = check_program_sha256(child_register.design_fingerprint_sha256,
                                              "child trial-register report Design fingerprint");
  if (!register_design) return std::unexpected(std::move(register_design.error()));
  if (*register_design != f) return engine_failure(std::string(kChildIdentityMismatch));
  if (child_input.minimum_pair_overlap != walk.minimum_pair_overlap ||
      child_register.minimum_pair_overlap != walk.minimum_pair_overlap) {
    return engine_failure(std::string(kChildIdentityMismatch));
  }
  // The mission ID is checked with bounds 1 and 128. The checked value must then equal the child
  // report's ID exactly and must not have appeared in an earlier Design.
  auto mission = check_program_identity_text(child_input.research_mission_id,
                                             "child research mission ID", 1, 128);
  if (!mission) return std::unexpected(std::move(mission.error()));
  if (*mission != child_register.research_mission_id || !walk.mission_ids.insert(*mission).second) {
    return engine_failure(std::string(kChildMissionMismatch));
  }

  // Re-verifies the child input against its report, using the shared float text cache so each
  // return series is written once for the whole compile.
  auto verification =
      verify_ai_search_trial_register(child_input, child_register, walk.float_lists);
  if (!verification) return std::unexpected(std::move(verification.error()));
  const AiSearchTrialRegisterVerificationReceipt& v = *verification;
  // Any one of these conditions rejects the Design. The message reports the verification flags,
  // both receipts and the holdout flags so the cause can be seen from the failure alone.
  if (!v.verified || !v.accounting_safe_to_read || !child_register.training_only ||
      child_register.holdout_used_for_selection ||
      !child_input.completeness_attestation.all_considered_branches_declared ||
      !child_input.completeness_attestation.all_branches_locked_before_first_proof) {
    std::string message = "Child Design " + d;
    message.append(" requires a verified, complete, training-only trial register (verified=")
        .append(bool_text(v.verified))
        .append(", accountingSafe=")
        .append(bool_text(v.accounting_safe_to_read))
        .append(", receiptMatchesBody=")
        .append(bool_text(v.expected_report_receipt_matches_body))
        .append(", expectedReceipt=")
        .append(v.expected_report_receipt_sha256)
        .append(", recomputedReceipt=")
        .append(v.recomputed_report_receipt_sha256)
        .append(", trainingOnly=")
        .append(bool_text(child_register.training_only))
        .append(", holdoutUsedForSelection=")
        .append(bool_text(child_register.holdout_used_for_selection))
        .append(").");
    return engine_failure(std::move(message));
  }

  // Keys are views into the Design's own branch strings, which outlive these maps.
  // insert_or_assign collapses duplicate keys. For example, three register branches with three
  // distinct keys against three input branches where two share a trimmed key give sizes 3 and 2,
  // and the check fails.
  std::unordered_map<std::string_view, const AiSearchTrialBranchReceipt*> register_by_key;
  for (const AiSearchTrialBranchReceipt& b : child_register.branches) {
    register_by_key.insert_or_assign(b.branch_key, &b);
  }
  std::unordered_map<std::string_view, const AiSearchTrialBranchInput*> input_by_key;
  for (const AiSearchTrialBranchInput& i : child_input.branches) {
    // Input keys are trimmed before insertion, while register keys are used as they stand. A
    // register key therefore matches only the trimmed form of its input key.
    input_by_key.insert_or_assign(trim_unicode_white_space(i.branch_key), &i);
  }
  if (register_by_key.size() != input_by_key.size()) {
    return engine_failure("Child trial-register branch identities are incomplete or duplicated.");
  }

  const std::unordered_map<std::string, std::string> program_branch_ids =
      map_program_branch_ids(d, child_register.branches);
  // Branches are visited in child register order, and that order becomes the walk order of both
  // branch lists.
  for (const AiSearchTrialBranchReceipt& b : child_register.branches) {
    const auto found = input_by_key.find(b.branch_key);
    if (found == input_by_key.end()) {
      return engine_failure("Child branch " + b.branch_key + " is absent from its verified input.");
    }
    const AiSearchTrialBranchInput& i = *found->second;
    // The input branch ID is trimmed before the comparison; the receipt's ID is compared as it
    // stands.
    if (trim_unicode_white_space(i.branch_id) != b.branch_id) {
      return engine_failure(std::string(kExecutableMismatch));
    }
    auto execution =
        check_program_sha256(i.execution_fingerprint_sha256, "child execution fingerprint");
    if (!execution) return std::unexpected(std::move(execution.error()));
    // Because of short-circuiting, the fingerprint is inserted into the program-wide set only when
    // it matches the receipt. A repeat in the same Design or in an earlier Design fails with the
    // executable message.
    if (*execution != b.execution_fingerprint_sha256 ||
        !walk.execution_fingerprints.insert(b.execution_fingerprint_sha256).second) {
      return engine_failure(std::string(kExecutableMismatch));
    }

    ProgramBranchRecord record;
    // at throws std::out_of_range if the mapping from map_program_branch_ids lacks this branch ID.
    record.program_branch_id = program_branch_ids.at(b.branch_id);
    record.program_branch_key = derive_program_branch_identity(d, b.branch_key, "PBK");
    if (b.parent_branch_id) {
      auto parent = resolve_parent_program_branch(program_branch_ids, b);
      if (!parent) return std::unexpected(std::move(parent.error()));
      record.parent_program_branch_id = std::move(*parent);
    }
    record.design_id = d;
    record.design_fingerprint_sha256 = f;
    record.research_mission_id = *mission;
    record.child_branch = b;
    // The global input is built before the record is moved, because global_branch_input reads the
    // record's program identities.
    walk.global_branches.push_back(global_branch_input(b, i, record));
    walk.branch_records.push_back(std::move(record));
  }

  AiResearchProgramDesignReceipt receipt;
  receipt.design_id = d;
  receipt.design_fingerprint_sha256 = f;
  receipt.research_mission_id = *mission;
  receipt.dataset_fingerprint_sha256 = *dataset;
  receipt.proof_contract_fingerprint_sha256 = *proof_contract;
  // These counts come straight from the verified child register and are not recomputed here.
  receipt.raw_macro_trial_count = child_register.raw_macro_trial_count;
  receipt.measured_macro_trial_count = child_register.measured_macro_trial_count;
  receipt.pruned_before_backtest_count = child_register.pruned_before_backtest_count;
  receipt.trial_register_receipt_sha256 = child_register.receipt_fingerprint_sha256;
  // Ties this Design receipt to the re-verification just performed as well as to the child report
  // itself.
  receipt.trial_register_verification_receipt_sha256 = v.receipt_fingerprint_sha256;
  receipt.branch_registry_fingerprint_sha256 = child_register.branch_registry_fingerprint_sha256;
  receipt.measured_branch_matrix_fingerprint_sha256 =
      child_register.measured_branch_matrix_fingerprint_sha256;
  walk.design_receipts.push_back(std::move(receipt));
  return {};
}

// Turns every branch record into its receipt, with the fingerprint of the
// same branch in the global register.
EngineResult<std::vector<AiResearchProgramBranchReceipt>> map_branches_through_global_register(
    const std::vector<ProgramBranchRecord>& records, const AiSearchTrialRegisterReport& global) {
  std::unordered_map<std::string_view, std::string_view> global_receipts;
  for (const AiSearchTrialBranchReceipt& branch : global.branches) {
    global_receipts.insert_or_assign(branch.branch_key, branch.branch_receipt_fingerprint_sha256);
  }
  std::vector<AiResearchProgramBranchReceipt> receipts;
  receipts.reserve(records.size());
  for (const ProgramBranchRecord& record : records) {
    // Records are looked up by program branch key, so any key the global register rewrote or
    // dropped fails the compile.
    const auto found = global_receipts.find(record.program_branch_key);
    if (found == global_receipts.end()) {
      return engine_failure("Global trial register omitted branch " + record.program_branch_key +
                            ".");
    }
    AiResearchProgramBranchReceipt receipt;
    receipt.design_id = record.design_id;
    receipt.design_fingerprint_sha256 = record.design_fingerprint_sha256;
    receipt.research_mission_id = record.research_mission_id;
    receipt.branch_id = record.child_branch.branch_id;
    receipt.branch_key = record.child_branch.branch_key;
    receipt.program_branch_id = record.program_branch_id;
    receipt.program_branch_key = record.program_branch_key;
    receipt.parent_program_branch_id = record.parent_program_branch_id;
    receipt.execution_fingerprint_sha256 = record.child_branch.execution_fingerprint_sha256;
    receipt.disposition = record.child_branch.disposition;
    receipt.child_branch_receipt_sha256 = record.child_branch.branch_receipt_fingerprint_sha256;
    receipt.program_branch_receipt_sha256 = std::string(found->second);
    receipts.push_back(std::move(receipt));
  }
  return receipts;
}

// The review receipt of the nomination, matched against the sorted branches.
EngineResult<AiResearchProgramReviewReceipt> build_review_receipt(
    const std::optional<AiResearchProgramReviewNomination>& nomination,
    const std::vector<AiResearchProgramBranchReceipt>& branches) {
  // These three fields are fixed for every outcome; a review never compares, ranks or uses
  // holdout.
  AiResearchProgramReviewReceipt review;
  review.compared_branches = 0;
  review.ranked_by_performance = false;
  review.holdout_used_for_selection = false;
  if (!nomination) {
    review.status = "not_nominated";
    // Without a nomination nothing was locked, so the flag is false. It is true only for a
    // matched, measured branch.
    review.locked_before_first_proof = false;
    return review;
  }
  // Matching uses the child branch key within the named Design, not the program branch key. On
  // sorted input the first match is the lowest by Design ID and key.
  const auto match = std::find_if(branches.begin(), branches.end(),
                                  [&](const AiResearchProgramBranchReceipt& branch) {
                                    return branch.design_id == nomination->design_id &&
                                           branch.branch_key == nomination->branch_key;
                                  });
  if (match == branches.end()) {
    return engine_failure(
        "AI research program review nomination is absent from the locked program.");
  }
  // A nominated branch that was pruned before backtest has no measured returns to review, so it is
  // rejected.
  if (match->disposition == AiSearchBranchDisposition::PruneBeforeBacktest) {
    return engine_failure("AI research program review nomination must identify a measured branch.");
  }
  review.status = "predeclared_measured_branch";
  review.design_id = match->design_id;
  review.branch_key = match->branch_key;
  review.program_branch_key = match->program_branch_key;
  review.locked_before_first_proof = true;
  return review;
}

// Three outcomes, in this order. With no measured effective count the dependence estimate is
// unavailable. With a global count as well, every declared trial was measured. Otherwise the
// accounting is complete but dependence is partial.
std::string_view program_status(const AiSearchTrialRegisterReport& global) {
  if (!global.measured_macro_effective_trial_count) return "dependence_estimate_unavailable";
  if (global.global_macro_effective_trial_count) return "complete_all_declared_trials_measured";
  return "complete_accounting_partial_dependence";
}

}  // namespace

EngineResult<AiResearchProgramRegisterReport> compile_ai_research_program_register(
    const AiResearchProgramRegisterInput& input) {
  // Program-level checks, then the program ID, objective and nomination are checked before any
  // Design is walked. Whether the nomination exists in the program is known only after the global
  // register is built.
  if (auto checked = check_program_fields(input); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto program_id = check_research_program_id(input.research_program_id);
  if (!program_id) return std::unexpected(std::move(program_id.error()));
  auto objective =
      check_program_sha256(input.objective_fingerprint_sha256, "program objective fingerprint");
  if (!objective) return std::unexpected(std::move(objective.error()));
  std::optional<AiResearchProgramReviewNomination> nomination;
  if (input.review_nomination) {
    auto checked = check_review_nomination(*input.review_nomination);
    if (!checked) return std::unexpected(std::move(checked.error()));
    nomination = std::move(*checked);
  }

  // Designs are walked in the byte order of their trimmed IDs (case kept),
  // ties by trimmed fingerprint, so failures do not depend on input order.
  std::vector<const AiResearchProgramDesignInput*> walk_order;
  walk_order.reserve(input.designs.size());
  // Pointers into the input's Designs, valid for the whole call because input is held by
  // reference.
  for (const AiResearchProgramDesignInput& design : input.designs) walk_order.push_back(&design);
  std::stable_sort(
      walk_order.begin(), walk_order.end(),
      [](const AiResearchProgramDesignInput* a, const AiResearchProgramDesignInput* b) {
        const std::string_view id_a = trim_unicode_white_space(a->design_id);
        const std::string_view id_b = trim_unicode_white_space(b->design_id);
        if (id_a != id_b) return id_a < id_b;
        return trim_unicode_white_space(a->design_fingerprint_sha256) <
               trim_unicode_white_space(b->design_fingerprint_sha256);
      });

  ProgramWalk walk;
  // Must be set before the walk, since walk_design compares every child's overlap against this
  // copy.
  walk.minimum_pair_overlap = input.minimum_pair_overlap;
  walk.design_receipts.reserve(input.designs.size());
  for (const AiResearchProgramDesignInput* design : walk_order) {
    if (auto walked = walk_design(*design, walk); !walked) {
      return std::unexpected(std::move(walked.error()));
    }
  }
  // Example: three Designs with 12, 12 and 9 branches give 33 global branches, which fails here
  // even though each child verified.
  if (walk.global_branches.size() > kMaxProgramBranches) {
    return engine_failure("AI research program exceeds the 32-branch global trial-register bound.");
  }

  std::vector<AiResearchProgramDesignReceipt>& designs = walk.design_receipts;
  // The receipts are sorted by the checked Design ID so the registry hash depends on the IDs, not
  // on walk order or input order.
  std::stable_sort(
      designs.begin(), designs.end(),
      [](const AiResearchProgramDesignReceipt& a, const AiResearchProgramDesignReceipt& b) {
        return a.design_id < b.design_id;
      });
  const std::string design_registry = hash_program_design_registry(designs);

  // The global register treats the whole program as one mission: the program ID stands in the
  // mission field and the Design registry hash stands in the Design fingerprint. Both attestation
  // flags are set true, which the Program-level checks already required of the input.
  AiSearchTrialRegisterInput global_input;
  global_input.schema = kAiSearchTrialRegisterInputSchema;
  global_input.research_mission_id = *program_id;
  global_input.design_fingerprint_sha256 = design_registry;
  global_input.completeness_attestation = {true, true, input.completeness_attestation.attested_by};
  global_input.minimum_pair_overlap = input.minimum_pair_overlap;
  // The branch list is moved out, so walk.global_branches is empty afterwards. Only branch_records
  // is read again.
  global_input.branches = std::move(walk.global_branches);
  // Passing the same cache lets return series already written during child verification be reused
  // by the global register.
  auto global = compile_ai_search_trial_register(global_input, walk.float_lists);
  if (!global) return std::unexpected(std::move(global.error()));

  auto branches = map_branches_through_global_register(walk.branch_records, *global);
  if (!branches) return std::unexpected(std::move(branches.error()));
  // Receipts are built in walk order, then sorted by Design ID and child branch key before
  // hashing, so the branch registry hash does not depend on how the child registers ordered their
  // branches.
  std::stable_sort(
      branches->begin(), branches->end(),
      [](const AiResearchProgramBranchReceipt& a, const AiResearchProgramBranchReceipt& b) {
        if (a.design_id != b.design_id) return a.design_id < b.design_id;
        return a.branch_key < b.branch_key;
      });
  const std::string branch_registry = hash_program_branch_registry(*branches);

  // Runs on the sorted branches, which fixes which receipt a nomination matches.
  auto review = build_review_receipt(nomination, *branches);
  if (!review) return std::unexpected(std::move(review.error()));

  AiResearchProgramInputContract contract;
  contract.schema = kAiResearchProgramRegisterInputSchema;
  contract.research_program_id = *program_id;
  contract.objective_fingerprint_sha256 = *objective;
  contract.completeness_attestation = input.completeness_attestation;
  contract.minimum_pair_overlap = input.minimum_pair_overlap;
  contract.review_nomination = nomination;
  contract.holdout_used_for_program_selection = false;
  // Both optionals are set here because the walk succeeded over at least one Design. They are
  // copied into the contract now and moved into the report further down.
  contract.dataset_fingerprint_sha256 = *walk.dataset_fingerprint;
  contract.proof_contract_fingerprint_sha256 = *walk.proof_contract_fingerprint;
  // A copy, because designs is moved into the report later.
  contract.designs = designs;
  contract.global_trial_register_input_fingerprint_sha256 =
      global->input_contract_fingerprint_sha256;
  // The hash is computed before any report field is moved from the values it covers.
  const std::string contract_fingerprint = hash_program_input_contract(contract);

  AiResearchProgramRegisterReport report;
  report.schema = kAiResearchProgramRegisterSchema;
  report.engine = kEngine;
  report.status = program_status(*global);
  report.method = kMethod;
  report.research_program_id = std::move(*program_id);
  report.objective_fingerprint_sha256 = std::move(*objective);
  report.completeness_attestation = input.completeness_attestation;
  report.dataset_fingerprint_sha256 = std::move(*walk.dataset_fingerprint);
  report.proof_contract_fingerprint_sha256 = std::move(*walk.proof_contract_fingerprint);
  report.design_count = designs.size();
  report.raw_branch_attempt_count = global->raw_macro_trial_count;
  // Both counts take the global raw count; walk_design already rejected any execution fingerprint
  // repeated across the program.
  report.unique_execution_trial_count = global->raw_macro_trial_count;
  report.measured_execution_trial_count = global->measured_macro_trial_count;
  report.pruned_before_backtest_count = global->pruned_before_backtest_count;
  report.minimum_pair_overlap = input.minimum_pair_overlap;
  report.designs = std::move(designs);
  report.branches = std::move(*branches);
  report.review = std::move(*review);
  report.input_contract_fingerprint_sha256 = contract_fingerprint;
  report.design_registry_fingerprint_sha256 = design_registry;
  report.branch_registry_fingerprint_sha256 = branch_registry;
  report.measured_branch_matrix_fingerprint_sha256 =
      global->measured_branch_matrix_fingerprint_sha256;
  // Moved last, because the lines above still read fields of the global report.
  report.global_trial_register = std::move(*global);
  report.training_only = true;
  report.holdout_used_for_program_selection = false;
  report.cross_design_performance_ranking_allowed = false;
  report.external_actions_allowed = false;
  report.selection_use = kSelectionUse;
  report.assumption = kAssumption;
  report.limitation = kLimitation;
  // The receipt field is cleared before sealing, so a leftover value can never feed into the
  // sealed receipt.
  report.receipt_fingerprint_sha256.clear();
  return seal_program_register_receipt(std::move(report));
}

}  // namespace quorvane
