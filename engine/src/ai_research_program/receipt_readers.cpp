// Strict readers of the per-Design and per-branch receipts of the program
// register and of the lists that hold them: one record description each, read
// by the shared record rule.
#include "ai_research_program/ai_research_program.h"

namespace quorvane {

namespace {

// Short aliases keep each descriptor row on one line.
constexpr FieldPresence kRequired = FieldPresence::Required;
constexpr FieldPresence kOptional = FieldPresence::Optional;

// The function-local static is built once, on first call, and both the read and match entry points
// use it, so they share one field table. Row order is significant: match returns a row's
// zero-based position, and the tests expect "measuredBranchMatrixFingerprintSha256" at 11, the
// last of twelve rows.
const RecordDescriptor<AiResearchProgramDesignReceipt>& design_receipt_descriptor() {
  using Record = AiResearchProgramDesignReceipt;
  // Reject makes any key outside these rows an error, and the message lists every declared key in
  // row order. All twelve rows are required, so a missing key fails. The counts use
  // read_json_usize, which the tests show rejects negative, fractional and quoted numbers.
  static const RecordDescriptor<Record> descriptor{
      "AiResearchProgramDesignReceipt",
      UndeclaredKeys::Reject,
      {
          {"designId", kRequired, read_into<&Record::design_id, read_json_text>},
          {"designFingerprintSha256", kRequired,
           read_into<&Record::design_fingerprint_sha256, read_json_text>},
          {"researchMissionId", kRequired, read_into<&Record::research_mission_id, read_json_text>},
          {"datasetFingerprintSha256", kRequired,
           read_into<&Record::dataset_fingerprint_sha256, read_json_text>},
          {"proofContractFingerprintSha256", kRequired,
           read_into<&Record::proof_contract_fingerprint_sha256, read_json_text>},
          {"rawMacroTrialCount", kRequired,
           read_into<&Record::raw_macro_trial_count, read_json_usize>},
          {"measuredMacroTrialCount", kRequired,
           read_into<&Record::measured_macro_trial_count, read_json_usize>},
          {"prunedBeforeBacktestCount", kRequired,
           read_into<&Record::pruned_before_backtest_count, read_json_usize>},
          {"trialRegisterReceiptSha256", kRequired,
           read_into<&Record::trial_register_receipt_sha256, read_json_text>},
          {"trialRegisterVerificationReceiptSha256", kRequired,
           read_into<&Record::trial_register_verification_receipt_sha256, read_json_text>},
          {"branchRegistryFingerprintSha256", kRequired,
           read_into<&Record::branch_registry_fingerprint_sha256, read_json_text>},
          {"measuredBranchMatrixFingerprintSha256", kRequired,
           read_into<&Record::measured_branch_matrix_fingerprint_sha256, read_json_text>},
      }};
  // Returns a reference to the static, which stays valid for the life of the program.
  return descriptor;
}

// Built the same way as the Design table. parentProgramBranchId is the only optional row; it goes
// through read_json_optional, so the key may be omitted or null, as for root branches. It sits at
// position 7. The disposition accepts only the variants known to
// read_ai_search_branch_disposition.
const RecordDescriptor<AiResearchProgramBranchReceipt>& branch_receipt_descriptor() {
  using Record = AiResearchProgramBranchReceipt;
  static const RecordDescriptor<Record> descriptor{
      "AiResearchProgramBranchReceipt",
      UndeclaredKeys::Reject,
      {
          {"designId", kRequired, read_into<&Record::design_id, read_json_text>},
          {"designFingerprintSha256", kRequired,
           read_into<&Record::design_fingerprint_sha256, read_json_text>},
          {"researchMissionId", kRequired, read_into<&Record::research_mission_id, read_json_text>},
          {"branchId", kRequired, read_into<&Record::branch_id, read_json_text>},
          {"branchKey", kRequired, read_into<&Record::branch_key, read_json_text>},
          {"programBranchId", kRequired, read_into<&Record::program_branch_id, read_json_text>},
          {"programBranchKey", kRequired, read_into<&Record::program_branch_key, read_json_text>},
          {"parentProgramBranchId", kOptional,
           read_into<&Record::parent_program_branch_id, read_json_optional<read_json_text>>},
          {"executionFingerprintSha256", kRequired,
           read_into<&Record::execution_fingerprint_sha256, read_json_text>},
          {"disposition", kRequired,
           read_into<&Record::disposition, read_ai_search_branch_disposition>},
          {"childBranchReceiptSha256", kRequired,
           read_into<&Record::child_branch_receipt_sha256, read_json_text>},
          {"programBranchReceiptSha256", kRequired,
           read_into<&Record::program_branch_receipt_sha256, read_json_text>},
      }};
  return descriptor;
}

}  // namespace

// Reads one Design receipt by the shared record rule, which the tests show accepts both an object
// and a 12-element list.
JsonReadResult<AiResearchProgramDesignReceipt> read_program_design_receipt(JsonReader& reader) {
  return design_receipt_descriptor().read(reader);
}

// Returns the zero-based row of an exact, case-sensitive key. Keys that belong to other records,
// such as "branchId", give nullopt.
std::optional<std::size_t> match_program_design_receipt_field(std::string_view key) {
  return design_receipt_descriptor().match(key);
}

// Reads one branch receipt from either an object or a 12-element list.
JsonReadResult<AiResearchProgramBranchReceipt> read_program_branch_receipt(JsonReader& reader) {
  return branch_receipt_descriptor().read(reader);
}

// Matching is exact, so "DesignId" gives nullopt while "designId" matches.
std::optional<std::size_t> match_program_branch_receipt_field(std::string_view key) {
  return branch_receipt_descriptor().match(key);
}

// read_json_list applies the record reader to each element. The tests show that an empty list
// reads, while a map or null in place of the list is rejected.
JsonReadResult<std::vector<AiResearchProgramDesignReceipt>> read_program_design_receipts(
    JsonReader& reader) {
  return read_json_list<read_program_design_receipt>(reader);
}

JsonReadResult<std::vector<AiResearchProgramBranchReceipt>> read_program_branch_receipts(
    JsonReader& reader) {
  // Same list rule as for Design receipts, with each element read as a branch receipt.
  return read_json_list<read_program_branch_receipt>(reader);
}

}  // namespace quorvane
