// Strict reader of the program register report: one record description read
// by the shared record rule, its nested records read by their own readers and
// the global register by the trial register's reader.
#include "ai_research_program/ai_research_program.h"

namespace quorvane {

namespace {

// Every one of the 31 entries uses this presence, so a report missing any key fails to read rather
// than taking a default.
constexpr FieldPresence kRequired = FieldPresence::Required;

// The table is built once, on the first call, as a function-local static whose initialisation C++
// makes thread-safe. Each entry pairs a JSON key with read_into, which runs the named reader and
// stores its value into the named member. Nested records go to their own readers, and the global
// register goes to read_trial_register_report. Its keys match those written by
// serialize_program_register_report.
const RecordDescriptor<AiResearchProgramRegisterReport>& report_descriptor() {
  using Record = AiResearchProgramRegisterReport;
  static const RecordDescriptor<Record> descriptor{
      "AiResearchProgramRegisterReport",
      UndeclaredKeys::Reject,
      {
          {"schema", kRequired, read_into<&Record::schema, read_json_text>},
          {"engine", kRequired, read_into<&Record::engine, read_json_text>},
          {"status", kRequired, read_into<&Record::status, read_json_text>},
          {"method", kRequired, read_into<&Record::method, read_json_text>},
          {"researchProgramId", kRequired, read_into<&Record::research_program_id, read_json_text>},
          {"objectiveFingerprintSha256", kRequired,
           read_into<&Record::objective_fingerprint_sha256, read_json_text>},
          {"completenessAttestation", kRequired,
           read_into<&Record::completeness_attestation, read_program_completeness_attestation>},
          {"datasetFingerprintSha256", kRequired,
           read_into<&Record::dataset_fingerprint_sha256, read_json_text>},
          {"proofContractFingerprintSha256", kRequired,
           read_into<&Record::proof_contract_fingerprint_sha256, read_json_text>},
          {"designCount", kRequired, read_into<&Record::design_count, read_json_usize>},
          {"rawBranchAttemptCount", kRequired,
           read_into<&Record::raw_branch_attempt_count, read_json_usize>},
          {"uniqueExecutionTrialCount", kRequired,
           read_into<&Record::unique_execution_trial_count, read_json_usize>},
          {"measuredExecutionTrialCount", kRequired,
           read_into<&Record::measured_execution_trial_count, read_json_usize>},
          {"prunedBeforeBacktestCount", kRequired,
           read_into<&Record::pruned_before_backtest_count, read_json_usize>},
          {"minimumPairOverlap", kRequired,
           read_into<&Record::minimum_pair_overlap, read_json_usize>},
          {"designs", kRequired, read_into<&Record::designs, read_program_design_receipts>},
          {"branches", kRequired, read_into<&Record::branches, read_program_branch_receipts>},
          {"review", kRequired, read_into<&Record::review, read_program_review_receipt>},
          {"globalTrialRegister", kRequired,
           read_into<&Record::global_trial_register, read_trial_register_report>},
          {"inputContractFingerprintSha256", kRequired,
           read_into<&Record::input_contract_fingerprint_sha256, read_json_text>},
          {"designRegistryFingerprintSha256", kRequired,
           read_into<&Record::design_registry_fingerprint_sha256, read_json_text>},
          {"branchRegistryFingerprintSha256", kRequired,
           read_into<&Record::branch_registry_fingerprint_sha256, read_json_text>},
          {"measuredBranchMatrixFingerprintSha256", kRequired,
           read_into<&Record::measured_branch_matrix_fingerprint_sha256, read_json_text>},
          {"trainingOnly", kRequired, read_into<&Record::training_only, read_json_boolean>},
          {"holdoutUsedForProgramSelection", kRequired,
           read_into<&Record::holdout_used_for_program_selection, read_json_boolean>},
          {"crossDesignPerformanceRankingAllowed", kRequired,
           read_into<&Record::cross_design_performance_ranking_allowed, read_json_boolean>},
          {"externalActionsAllowed", kRequired,
           read_into<&Record::external_actions_allowed, read_json_boolean>},
          {"selectionUse", kRequired, read_into<&Record::selection_use, read_json_text>},
          {"assumption", kRequired, read_into<&Record::assumption, read_json_text>},
          {"limitation", kRequired, read_into<&Record::limitation, read_json_text>},
          {"receiptFingerprintSha256", kRequired,
           read_into<&Record::receipt_fingerprint_sha256, read_json_text>},
      }};
  // A reference to the static is returned; it stays valid for the rest of the program.
  return descriptor;
}

}  // namespace

// All parsing and key checking happens in the descriptor's read. The JsonReadResult it returns is
// passed back unchanged, so this wrapper adds no checks of its own.
JsonReadResult<AiResearchProgramRegisterReport> read_program_register_report(JsonReader& reader) {
  return report_descriptor().read(reader);
}

}  // namespace quorvane
