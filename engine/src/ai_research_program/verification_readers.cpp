// Strict readers of the register verification receipt and of the review
// receipt and completeness attestation that the report nests: one record
// description each, read by the shared record rule.
#include "ai_research_program/ai_research_program.h"

namespace quorvane {

namespace {

// Short aliases for the presence markers used in the descriptor tables below.
constexpr FieldPresence kRequired = FieldPresence::Required;
constexpr FieldPresence kOptional = FieldPresence::Optional;

// Built once on first call as a function-local static and returned by reference to all later
// readers. Undeclared keys are rejected, and every one of its keys is required.
const RecordDescriptor<AiResearchProgramRegisterVerificationReceipt>&
verification_receipt_descriptor() {
  using Record = AiResearchProgramRegisterVerificationReceipt;
  // Each entry maps a camelCase JSON key to a struct member and its reader: texts for schema,
  // status and fingerprints, booleans for the verdict and side-effect flags. The entries run in
  // the record's field order.
  static const RecordDescriptor<Record> descriptor{
      "AiResearchProgramRegisterVerificationReceipt",
      UndeclaredKeys::Reject,
      {
          {"schema", kRequired, read_into<&Record::schema, read_json_text>},
          {"engine", kRequired, read_into<&Record::engine, read_json_text>},
          {"status", kRequired, read_into<&Record::status, read_json_text>},
          {"verified", kRequired, read_into<&Record::verified, read_json_boolean>},
          {"accountingSafeToRead", kRequired,
           read_into<&Record::accounting_safe_to_read, read_json_boolean>},
          {"globalEffectiveTrialEstimateSafeToUse", kRequired,
           read_into<&Record::global_effective_trial_estimate_safe_to_use, read_json_boolean>},
          {"expectedReportReceiptSha256", kRequired,
           read_into<&Record::expected_report_receipt_sha256, read_json_text>},
          {"expectedReportBodyFingerprintSha256", kRequired,
           read_into<&Record::expected_report_body_fingerprint_sha256, read_json_text>},
          {"expectedReportReceiptMatchesBody", kRequired,
           read_into<&Record::expected_report_receipt_matches_body, read_json_boolean>},
          {"recomputedReportReceiptSha256", kRequired,
           read_into<&Record::recomputed_report_receipt_sha256, read_json_text>},
          {"expectedInputContractFingerprintSha256", kRequired,
           read_into<&Record::expected_input_contract_fingerprint_sha256, read_json_text>},
          {"recomputedInputContractFingerprintSha256", kRequired,
           read_into<&Record::recomputed_input_contract_fingerprint_sha256, read_json_text>},
          {"expectedDesignRegistryFingerprintSha256", kRequired,
           read_into<&Record::expected_design_registry_fingerprint_sha256, read_json_text>},
          {"recomputedDesignRegistryFingerprintSha256", kRequired,
           read_into<&Record::recomputed_design_registry_fingerprint_sha256, read_json_text>},
          {"expectedBranchRegistryFingerprintSha256", kRequired,
           read_into<&Record::expected_branch_registry_fingerprint_sha256, read_json_text>},
          {"recomputedBranchRegistryFingerprintSha256", kRequired,
           read_into<&Record::recomputed_branch_registry_fingerprint_sha256, read_json_text>},
          {"expectedMeasuredBranchMatrixFingerprintSha256", kRequired,
           read_into<&Record::expected_measured_branch_matrix_fingerprint_sha256, read_json_text>},
          {"recomputedMeasuredBranchMatrixFingerprintSha256", kRequired,
           read_into<&Record::recomputed_measured_branch_matrix_fingerprint_sha256,
                     read_json_text>},
          {"createsRun", kRequired, read_into<&Record::creates_run, read_json_boolean>},
          {"opensHoldout", kRequired, read_into<&Record::opens_holdout, read_json_boolean>},
          {"writesLedger", kRequired, read_into<&Record::writes_ledger, read_json_boolean>},
          {"writesClipboard", kRequired, read_into<&Record::writes_clipboard, read_json_boolean>},
          {"opensTradingview", kRequired, read_into<&Record::opens_tradingview, read_json_boolean>},
          {"publishesReport", kRequired, read_into<&Record::publishes_report, read_json_boolean>},
          {"placesOrders", kRequired, read_into<&Record::places_orders, read_json_boolean>},
          {"usesNetwork", kRequired, read_into<&Record::uses_network, read_json_boolean>},
          {"readsInputFiles", kRequired, read_into<&Record::reads_input_files, read_json_boolean>},
          {"writesFiles", kRequired, read_into<&Record::writes_files, read_json_boolean>},
          {"receiptFingerprintSha256", kRequired,
           read_into<&Record::receipt_fingerprint_sha256, read_json_text>},
      }};
  // The same descriptor object is shared by both the read and match entry points.
  return descriptor;
}

// The review receipt rejects undeclared keys. Its three identifiers are optional keys read through
// read_json_optional. `comparedBranches` is read as an unsigned size, and the status and the three
// flags are required.
const RecordDescriptor<AiResearchProgramReviewReceipt>& review_receipt_descriptor() {
  using Record = AiResearchProgramReviewReceipt;
  static const RecordDescriptor<Record> descriptor{
      "AiResearchProgramReviewReceipt",
      UndeclaredKeys::Reject,
      {
          {"status", kRequired, read_into<&Record::status, read_json_text>},
          {"designId", kOptional,
           read_into<&Record::design_id, read_json_optional<read_json_text>>},
          {"branchKey", kOptional,
           read_into<&Record::branch_key, read_json_optional<read_json_text>>},
          {"programBranchKey", kOptional,
           read_into<&Record::program_branch_key, read_json_optional<read_json_text>>},
          {"lockedBeforeFirstProof", kRequired,
           read_into<&Record::locked_before_first_proof, read_json_boolean>},
          {"comparedBranches", kRequired, read_into<&Record::compared_branches, read_json_usize>},
          {"rankedByPerformance", kRequired,
           read_into<&Record::ranked_by_performance, read_json_boolean>},
          {"holdoutUsedForSelection", kRequired,
           read_into<&Record::holdout_used_for_selection, read_json_boolean>},
      }};
  // Returned by reference, like the other descriptors, so each call reads with the same table.
  return descriptor;
}

// All three attestation keys are required. `attestedBy` is read with the search-actor reader
// rather than as plain text.
const RecordDescriptor<AiResearchProgramCompletenessAttestation>& attestation_descriptor() {
  using Record = AiResearchProgramCompletenessAttestation;
  static const RecordDescriptor<Record> descriptor{
      "AiResearchProgramCompletenessAttestation",
      UndeclaredKeys::Reject,
      {
          {"allDesignsDeclaredBeforeFirstProof", kRequired,
           read_into<&Record::all_designs_declared_before_first_proof, read_json_boolean>},
          {"allBranchSetsLockedBeforeFirstProof", kRequired,
           read_into<&Record::all_branch_sets_locked_before_first_proof, read_json_boolean>},
          {"attestedBy", kRequired, read_into<&Record::attested_by, read_ai_search_actor>},
      }};
  // Shared by read_program_completeness_attestation.
  return descriptor;
}

}  // namespace

// Reads one verification receipt by the descriptor's record rule. The reader's position and any
// error come from the descriptor.
JsonReadResult<AiResearchProgramRegisterVerificationReceipt>
read_program_register_verification_receipt(JsonReader& reader) {
  return verification_receipt_descriptor().read(reader);
}

// Looks `key` up in the verification descriptor. Nothing comes back when the key is not declared
// there.
std::optional<std::size_t> match_program_register_verification_receipt_field(std::string_view key) {
  return verification_receipt_descriptor().match(key);
}

// Reads a nested review receipt with the review descriptor.
JsonReadResult<AiResearchProgramReviewReceipt> read_program_review_receipt(JsonReader& reader) {
  return review_receipt_descriptor().read(reader);
}

// Key lookup in the review descriptor; nothing for an undeclared key.
std::optional<std::size_t> match_program_review_receipt_field(std::string_view key) {
  return review_receipt_descriptor().match(key);
}

// Reads the nested completeness attestation; every key must be present.
JsonReadResult<AiResearchProgramCompletenessAttestation> read_program_completeness_attestation(
    JsonReader& reader) {
  return attestation_descriptor().read(reader);
}

}  // namespace quorvane
