// Compiling one locked research Program: its child Designs against the locked
// authority and the time order of the locks, the program register, and the
// sealed register receipt.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

namespace {

// Puts the Design's ID into the failure text, so the message names the failing child. For example,
// design_id "D" with "differs from its current locked authority." gives "AI research Program child
// Design D differs from its current locked authority."
std::unexpected<std::string> child_failure(std::string_view design_id, std::string_view what) {
  return runtime_failure("AI research Program child Design " + std::string(design_id) + " " +
                         std::string(what));
}

// Ten fields each, position by position: texts byte for byte, the parent key
// both absent or both equal, the seed, the actor and the disposition.
bool program_branch_authorities_equal(const std::vector<ProgramBranchAuthority>& a,
                                      const std::vector<ProgramBranchAuthority>& b) {
  // Uses the element type's equality, so both lists must have the same length and the same order.
  // A branch list that is equal but reordered counts as different.
  return a == b;
}

// The Design as the native store holds it now against the Design as the
// Program locked it, field by field, the lock time as text.
bool design_matches_authority(const LockedNativeDesignCompilation& compiled,
                              const ProgramDesignAuthority& locked) {
  // Every field must be equal, so any drift in the native store after the Program lock fails the
  // child, even a single branch seed. The Design lock time is compared as text, not as an instant:
  // the same instant written with another offset or precision counts as different here, while
  // check_lock_order parses it to judge the order.
  const LockedNativeDesignView& view = compiled.design_view;
  return view.design_id == locked.design_id &&
         view.design_fingerprint_sha256 == locked.design_fingerprint_sha256 &&
         view.catalog_fingerprint_sha256 == locked.catalog_fingerprint_sha256 &&
         view.proof_profile == locked.proof_profile &&
         view.dataset.dataset_id == locked.dataset.dataset_id &&
         view.dataset.fingerprint_sha256 == locked.dataset.fingerprint_sha256 &&
         view.dataset.asset == locked.dataset.asset &&
         view.dataset.timeframe == locked.dataset.timeframe &&
         view.dataset.bar_count == locked.dataset.bar_count &&
         view.dataset.generator == locked.dataset.generator &&
         view.proof_contract.schema == locked.proof_contract.schema &&
         view.proof_contract.fingerprint_sha256 == locked.proof_contract.fingerprint_sha256 &&
         view.raw_branch_attempt_count == locked.raw_branch_attempt_count &&
         view.measured_branch_count == locked.measured_branch_count &&
         view.pruned_before_backtest_count == locked.pruned_before_backtest_count &&
         view.branch_registry_fingerprint_sha256 == locked.branch_registry_fingerprint_sha256 &&
         program_branch_authorities_equal(view.branches, locked.branches) &&
         compiled.design_locked_at == locked.design_locked_at;
}

// The Design lock may coincide with the Program lock; the lineage must come
// strictly after the Program lock.
RuntimeResult<void> check_lock_order(const LockedNativeDesignCompilation& compiled,
                                     const Rfc3339Instant& program_locked_at,
                                     std::string_view design_id) {
  // Both times are parsed before either is judged. An unreadable lineage time is therefore
  // reported even when the Design lock is also out of order.
  const auto design_locked_at = parse_rfc3339_date_time(compiled.design_locked_at);
  if (!design_locked_at) {
    return runtime_failure("child Design lockedAt must be one RFC 3339 timestamp.");
  }
  const auto lineage_recorded_at = parse_rfc3339_date_time(compiled.lineage_recorded_at);
  if (!lineage_recorded_at) {
    return runtime_failure("child lineage recordedAt must be one RFC 3339 timestamp.");
  }
  // Compares parsed instants, so 10:00+01:00 and 09:00Z are the same time. A Design lock equal to
  // the Program lock passes, and one nanosecond later fails. A lineage recorded at the very
  // instant of the Program lock fails, because it must come strictly later.
  if (*design_locked_at > program_locked_at || !(program_locked_at < *lineage_recorded_at)) {
    return child_failure(design_id, "was not declared before its lineage.");
  }
  return {};
}

// The compiled register names the locked Design and the Program's proof
// contract and dataset, and was verified as one complete training register.
// Its designAuthority is a member, never absent, so the check for a missing
// authority receipt has nothing to find here.
bool register_is_complete(const DurableTraceAiSearchTrialRegister& reg,
                          const ProgramDesignAuthority& locked, const ProgramAuthority& program) {
  // All four identity checks and all five verification flags must hold. A register that names the
  // right Design but was built against another dataset or proof contract fingerprint fails here.
  return reg.design_authority.design_id == locked.design_id &&
         reg.design_authority.design_fingerprint_sha256 == locked.design_fingerprint_sha256 &&
         reg.design_authority.proof_contract_fingerprint_sha256 ==
             program.proof_contract_fingerprint_sha256 &&
         reg.proof_dataset_fingerprint_sha256 == program.dataset_fingerprint_sha256 &&
         reg.design_registry_verified && reg.trace_identity_verified &&
         reg.safe_to_use_as_complete_search_universe && reg.trial_register_verification.verified &&
         reg.trial_register_verification.accounting_safe_to_read;
}

// The compiled program register against the locked Program.
bool register_matches_authority(const AiResearchProgramRegisterReport& report,
                                const AiResearchProgramRegisterVerificationReceipt& verification,
                                const ProgramAuthorityRecord& record) {
  const ProgramAuthority& program = record.program;
  // The three counts in the report must equal the Program's locked accounting, and the Design
  // count must equal the number of locked Designs. The three permissions at the end must all be
  // off.
  return verification.verified && verification.accounting_safe_to_read &&
         report.research_program_id == record.research_program_id &&
         report.objective_fingerprint_sha256 == program.objective_fingerprint_sha256 &&
         report.dataset_fingerprint_sha256 == program.dataset_fingerprint_sha256 &&
         report.proof_contract_fingerprint_sha256 == program.proof_contract_fingerprint_sha256 &&
         report.design_count == program.designs.size() &&
         report.raw_branch_attempt_count == program.raw_branch_attempt_count &&
         report.measured_execution_trial_count == program.measured_branch_count &&
         report.pruned_before_backtest_count == program.pruned_before_backtest_count &&
         !report.holdout_used_for_program_selection &&
         !report.cross_design_performance_ranking_allowed && !report.external_actions_allowed;
}

}  // namespace

// Stops at the first failure and returns no partial receipt. The order is: the ID, the store, the
// lookup, the Program lock time, then for each child Design in stored order its compilation, its
// field match, its time order and its register, and last the program register's compilation,
// verification and match.
RuntimeResult<LockedAiResearchProgramRegisterReceipt> compile_locked_ai_research_program(
    const std::string& data_folder, const std::string& research_program_id, const FileSystem& fs) {
  // The ID is checked before the store is read, so a malformed ID fails with the same text
  // whatever the store holds.
  if (auto ok = check_program_authority_id(research_program_id); !ok) {
    return std::unexpected(ok.error());
  }
  auto store = load_program_authority_store(data_folder, fs);
  if (!store) return std::unexpected(std::move(store).error());
  // Takes the first record with this ID. The reference points into the loaded store, which lives
  // for the rest of the call.
  const auto found = std::ranges::find(store->records, research_program_id,
                                       &ProgramAuthorityRecord::research_program_id);
  if (found == store->records.end()) {
    return runtime_failure("AI research Program " + research_program_id + " was not found.");
  }
  const ProgramAuthorityRecord& record = *found;
  const ProgramAuthority& program = record.program;
  const auto program_locked_at = parse_rfc3339_date_time(record.locked_at);
  if (!program_locked_at) {
    return runtime_failure("Program lockedAt must be one RFC 3339 timestamp.");
  }

  AiResearchProgramRegisterInput input;
  std::vector<LockedAiResearchProgramChildReceipt> children;
  input.designs.reserve(program.designs.size());
  children.reserve(program.designs.size());
  for (const ProgramDesignAuthority& locked : program.designs) {
    // Each child is compiled from the current native store with the Program's own minimum pair
    // overlap, so a store change made after the lock shows up in the checks below.
    auto compiled = compile_locked_native_design(
        data_folder, {locked.design_id, program.minimum_pair_overlap}, fs);
    if (!compiled) return std::unexpected(std::move(compiled).error());
    if (!design_matches_authority(*compiled, locked)) {
      return child_failure(locked.design_id, "differs from its current locked authority.");
    }
    // Runs after the field match, so a Design whose stored fields differ is reported as differing
    // even when its times are also out of order.
    if (auto ok = check_lock_order(*compiled, *program_locked_at, locked.design_id); !ok) {
      return std::unexpected(ok.error());
    }
    DurableTraceAiSearchTrialRegister& reg = compiled->compiled_register;
    if (!register_is_complete(reg, locked, program)) {
      return child_failure(locked.design_id,
                           "did not compile to one verified complete training register.");
    }
    // The child receipt must be filled before the next statement moves the trial register out of
    // reg, because it reads reg.trial_register's receipt fingerprint. The two lock times can be
    // moved here because both checks that read them have already run.
    children.push_back({
        .design_id = locked.design_id,
        .design_fingerprint_sha256 = locked.design_fingerprint_sha256,
        .design_locked_at = std::move(compiled->design_locked_at),
        .lineage_recorded_at = std::move(compiled->lineage_recorded_at),
        .lineage_receipt_id = reg.design_authority.lineage_receipt_id,
        .lineage_record_fingerprint_sha256 = reg.design_authority.lineage_record_fingerprint_sha256,
        .child_register_receipt_sha256 = reg.receipt_fingerprint_sha256,
        .child_trial_register_receipt_sha256 = reg.trial_register.receipt_fingerprint_sha256,
        .child_verification_receipt_sha256 =
            reg.trial_register_verification.receipt_fingerprint_sha256,
    });
    // The dataset and proof contract fingerprints are taken from the Program. register_is_complete
    // has already required the child register to agree with them.
    input.designs.push_back({
        .design_id = locked.design_id,
        .design_fingerprint_sha256 = locked.design_fingerprint_sha256,
        .dataset_fingerprint_sha256 = program.dataset_fingerprint_sha256,
        .proof_contract_fingerprint_sha256 = program.proof_contract_fingerprint_sha256,
        .trial_register_input = std::move(compiled->trial_register_input),
        .trial_register = std::move(reg.trial_register),
    });
  }

  input.schema = kAiResearchProgramRegisterInputSchema;
  input.research_program_id = record.research_program_id;
  input.objective_fingerprint_sha256 = program.objective_fingerprint_sha256;
  if (program.review_nomination) {
    input.review_nomination = clone_review_nomination(*program.review_nomination);
  }
  input.minimum_pair_overlap = program.minimum_pair_overlap;
  // Both attestations are set true without a further check here. This line is reached only after
  // every child passed check_lock_order, and the Program's actor is named as the attester.
  input.completeness_attestation = {.all_designs_declared_before_first_proof = true,
                                    .all_branch_sets_locked_before_first_proof = true,
                                    .attested_by = program.actor};
  // Fixed to false; register_matches_authority then requires the compiled report to say the same.
  input.holdout_used_for_program_selection = false;

  // Engine errors become runtime text, so callers see one failure type. Verification runs on the
  // same input and the fresh report.
  auto report = compile_ai_research_program_register(input);
  if (!report) return runtime_failure(format_engine_error(report.error()));
  auto verification = verify_ai_research_program_register(input, *report);
  if (!verification) return runtime_failure(format_engine_error(verification.error()));
  if (!register_matches_authority(*report, *verification, record)) {
    return runtime_failure(
        "AI research Program global register differs from its locked authority.");
  }

  // The receipt lists children by Design ID, while input.designs keeps the Program's stored order.
  // The sort is stable, so equal IDs keep their stored order. A child list in any other order
  // makes a receipt compare as different.
  std::ranges::stable_sort(children, {}, &LockedAiResearchProgramChildReceipt::design_id);
  // The three verified flags are true because every path that could make them false has already
  // returned. The fingerprint field starts empty.
  LockedAiResearchProgramRegisterReceipt receipt{
      .schema = std::string(kLockedProgramRegisterReceiptSchema),
      .engine = std::string(kLockedProgramCompilerEngine),
      .status = report->status,
      .research_program_id = record.research_program_id,
      .program_fingerprint_sha256 = record.program_fingerprint_sha256,
      .authority_record_fingerprint_sha256 = record.record_fingerprint_sha256,
      .design_store_fingerprint_sha256_at_lock = record.design_store_fingerprint_sha256_at_lock,
      .lineage_store_fingerprint_sha256_at_lock = record.lineage_store_fingerprint_sha256_at_lock,
      .locked_at = record.locked_at,
      .objective_fingerprint_sha256 = program.objective_fingerprint_sha256,
      .authority_verified = true,
      .temporal_predeclaration_verified = true,
      .child_registers_verified = true,
      .child_receipts = std::move(children),
      .program_register = std::move(*report),
      .program_register_verification = std::move(*verification),
      .side_effects = kLockedProgramSideEffects,
      .statement = std::string(kLockedProgramReceiptStatement),
      .limitation = std::string(kLockedProgramReceiptLimitation),
      .receipt_fingerprint_sha256 = {},
  };
  // Computed last, over the finished receipt, while the receipt's own fingerprint field is still
  // empty.
  receipt.receipt_fingerprint_sha256 = fingerprint_locked_program_receipt(receipt);
  return receipt;
}

}  // namespace quorvane
