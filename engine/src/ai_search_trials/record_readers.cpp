// Strict readers of the trial register report and the records it nests: one
// record description each, read by the shared record rule.
#include "ai_search_trials/ai_search_trials.h"

namespace quorvane {

namespace {

// Short names for each key's presence rule: required keys must appear in the object form, while
// optional ones may be left out there and may hold null.
constexpr FieldPresence kRequired = FieldPresence::Required;
constexpr FieldPresence kOptional = FieldPresence::Optional;

// The entries are in record order. Their position is what match returns and also the order in
// which the list form's values are read, so reordering entries changes both.
const RecordDescriptor<AiSearchCompletenessAttestation>& attestation_descriptor() {
  using Record = AiSearchCompletenessAttestation;
  // A function-local static, built once on first use and shared by every later read; the record
  // name is the one its errors cite.
  static const RecordDescriptor<Record> descriptor{
      "AiSearchCompletenessAttestation",
      UndeclaredKeys::Reject,
      {
          {"allConsideredBranchesDeclared", kRequired,
           read_into<&Record::all_considered_branches_declared, read_json_boolean>},
          {"allBranchesLockedBeforeFirstProof", kRequired,
           read_into<&Record::all_branches_locked_before_first_proof, read_json_boolean>},
          {"attestedBy", kRequired, read_into<&Record::attested_by, read_ai_search_actor>},
      }};
  return descriptor;
}

// All five keys are required even though the whole record is optional inside a branch receipt.
// effectiveTrialCount is read as a float, so a written 3 becomes 3.0, while rawTrialCount must be
// an unsigned count.
const RecordDescriptor<AiSearchInnerTrialReceipt>& inner_trial_receipt_descriptor() {
  using Record = AiSearchInnerTrialReceipt;
  static const RecordDescriptor<Record> descriptor{
      "AiSearchInnerTrialReceipt",
      UndeclaredKeys::Reject,
      {
          {"rawTrialCount", kRequired, read_into<&Record::raw_trial_count, read_json_usize>},
          {"effectiveTrialCount", kRequired,
           read_into<&Record::effective_trial_count, read_json_f64>},
          {"effectiveTrialCountStatus", kRequired,
           read_into<&Record::effective_trial_count_status, read_json_text>},
          {"effectiveTrialCountMethod", kRequired,
           read_into<&Record::effective_trial_count_method, read_json_text>},
          {"researchEvidenceReceiptSha256", kRequired,
           read_into<&Record::research_evidence_receipt_sha256, read_json_text>},
      }};
  return descriptor;
}

// Seventeen keys, six of them optional: parent, both prune texts, series fingerprint, proof
// receipt and inner evidence. seed is read as u64 while the observation count is a usize, so their
// errors name different type words.
const RecordDescriptor<AiSearchTrialBranchReceipt>& branch_receipt_descriptor() {
  using Record = AiSearchTrialBranchReceipt;
  // Values are kept as written, so a holdoutUsedForSelection of true, or an observation count that
  // disagrees with the series fingerprint, reads without error.
  static const RecordDescriptor<Record> descriptor{
      "AiSearchTrialBranchReceipt",
      UndeclaredKeys::Reject,
      {
          {"branchId", kRequired, read_into<&Record::branch_id, read_json_text>},
          {"branchKey", kRequired, read_into<&Record::branch_key, read_json_text>},
          {"parentBranchId", kOptional,
           read_into<&Record::parent_branch_id, read_json_optional<read_json_text>>},
          {"hypothesisFingerprintSha256", kRequired,
           read_into<&Record::hypothesis_fingerprint_sha256, read_json_text>},
          {"executionFingerprintSha256", kRequired,
           read_into<&Record::execution_fingerprint_sha256, read_json_text>},
          {"family", kRequired, read_into<&Record::family, read_json_text>},
          {"seed", kRequired, read_into<&Record::seed, read_json_u64>},
          {"actor", kRequired, read_into<&Record::actor, read_ai_search_actor>},
          {"disposition", kRequired,
           read_into<&Record::disposition, read_ai_search_branch_disposition>},
          {"pruneReason", kOptional,
           read_into<&Record::prune_reason, read_json_optional<read_json_text>>},
          {"pruneEvidence", kOptional,
           read_into<&Record::prune_evidence, read_json_optional<read_json_text>>},
          {"measuredTrainingObservationCount", kRequired,
           read_into<&Record::measured_training_observation_count, read_json_usize>},
          {"trainingReturnSeriesFingerprintSha256", kOptional,
           read_into<&Record::training_return_series_fingerprint_sha256,
                     read_json_optional<read_json_text>>},
          {"proofReceiptSha256", kOptional,
           read_into<&Record::proof_receipt_sha256, read_json_optional<read_json_text>>},
          {"innerTrialEvidence", kOptional,
           read_into<&Record::inner_trial_evidence, read_optional_inner_trial_receipt>},
          {"holdoutUsedForSelection", kRequired,
           read_into<&Record::holdout_used_for_selection, read_json_boolean>},
          {"branchReceiptFingerprintSha256", kRequired,
           read_into<&Record::branch_receipt_fingerprint_sha256, read_json_text>},
      }};
  return descriptor;
}

// Thirty-one keys. The three effective counts are the only optional ones, while their status texts
// stay required.
const RecordDescriptor<AiSearchTrialRegisterReport>& register_report_descriptor() {
  using Record = AiSearchTrialRegisterReport;
  // Undeclared keys are rejected at the top level. The nested measuredMacroEffectiveTrials goes
  // through the effective trial reader, which skips undeclared keys, unlike every record described
  // here.
  static const RecordDescriptor<Record> descriptor{
      "AiSearchTrialRegisterReport",
      UndeclaredKeys::Reject,
      {
          {"schema", kRequired, read_into<&Record::schema, read_json_text>},
          {"engine", kRequired, read_into<&Record::engine, read_json_text>},
          {"status", kRequired, read_into<&Record::status, read_json_text>},
          {"method", kRequired, read_into<&Record::method, read_json_text>},
          {"researchMissionId", kRequired, read_into<&Record::research_mission_id, read_json_text>},
          {"designFingerprintSha256", kRequired,
           read_into<&Record::design_fingerprint_sha256, read_json_text>},
          {"completenessAttestation", kRequired,
           read_into<&Record::completeness_attestation, read_ai_search_completeness_attestation>},
          {"rawMacroTrialCount", kRequired,
           read_into<&Record::raw_macro_trial_count, read_json_usize>},
          {"measuredMacroTrialCount", kRequired,
           read_into<&Record::measured_macro_trial_count, read_json_usize>},
          {"prunedBeforeBacktestCount", kRequired,
           read_into<&Record::pruned_before_backtest_count, read_json_usize>},
          {"measuredObservationCount", kRequired,
           read_into<&Record::measured_observation_count, read_json_usize>},
          {"minimumPairOverlap", kRequired,
           read_into<&Record::minimum_pair_overlap, read_json_usize>},
          {"measuredMacroEffectiveTrials", kRequired,
           read_into<&Record::measured_macro_effective_trials, read_effective_trial_report>},
          {"measuredMacroEffectiveTrialCount", kOptional,
           read_into<&Record::measured_macro_effective_trial_count,
                     read_json_optional<read_json_f64>>},
          {"globalMacroEffectiveTrialCount", kOptional,
           read_into<&Record::global_macro_effective_trial_count,
                     read_json_optional<read_json_f64>>},
          {"globalMacroEffectiveTrialCountStatus", kRequired,
           read_into<&Record::global_macro_effective_trial_count_status, read_json_text>},
          {"hierarchicalEffectiveTrialCount", kOptional,
           read_into<&Record::hierarchical_effective_trial_count,
                     read_json_optional<read_json_f64>>},
          {"hierarchicalEffectiveTrialCountStatus", kRequired,
           read_into<&Record::hierarchical_effective_trial_count_status, read_json_text>},
          {"innerEffectiveCountsAreAdditive", kRequired,
           read_into<&Record::inner_effective_counts_are_additive, read_json_boolean>},
          {"effectiveTrialScope", kRequired,
           read_into<&Record::effective_trial_scope, read_json_text>},
          {"branches", kRequired, read_into<&Record::branches, read_trial_branch_receipt_list>},
          {"inputContractFingerprintSha256", kRequired,
           read_into<&Record::input_contract_fingerprint_sha256, read_json_text>},
          {"branchRegistryFingerprintSha256", kRequired,
           read_into<&Record::branch_registry_fingerprint_sha256, read_json_text>},
          {"measuredBranchMatrixFingerprintSha256", kRequired,
           read_into<&Record::measured_branch_matrix_fingerprint_sha256, read_json_text>},
          {"trainingOnly", kRequired, read_into<&Record::training_only, read_json_boolean>},
          {"holdoutUsedForSelection", kRequired,
           read_into<&Record::holdout_used_for_selection, read_json_boolean>},
          {"selectionUse", kRequired, read_into<&Record::selection_use, read_json_text>},
          {"downstreamTrialCountPolicy", kRequired,
           read_into<&Record::downstream_trial_count_policy, read_json_text>},
          {"assumption", kRequired, read_into<&Record::assumption, read_json_text>},
          {"limitation", kRequired, read_into<&Record::limitation, read_json_text>},
          {"receiptFingerprintSha256", kRequired,
           read_into<&Record::receipt_fingerprint_sha256, read_json_text>},
      }};
  return descriptor;
}

}  // namespace

// Accepts only the texts listed in kAiSearchActorTexts, or the single-key object with a null value
// that the actor rule allows. An actor whose text is not in that table cannot be read.
JsonReadResult<AiSearchActor> read_ai_search_actor(JsonReader& reader) {
  return read_json_enum<AiSearchActor>(reader, kAiSearchActorTexts);
}

// Only the two texts in kAiSearchBranchDispositionTexts are accepted; any other text fails with a
// positioned error.
JsonReadResult<AiSearchBranchDisposition> read_ai_search_branch_disposition(JsonReader& reader) {
  return read_json_enum<AiSearchBranchDisposition>(reader, kAiSearchBranchDispositionTexts);
}

// Each record reader delegates to its descriptor, so the descriptor's key list is the single
// definition of what that record accepts.
JsonReadResult<AiSearchCompletenessAttestation> read_ai_search_completeness_attestation(
    JsonReader& reader) {
  return attestation_descriptor().read(reader);
}

JsonReadResult<AiSearchInnerTrialReceipt> read_inner_trial_receipt(JsonReader& reader) {
  return inner_trial_receipt_descriptor().read(reader);
}

// null gives an absent receipt. Any other value must be a full five-key receipt, so an empty
// object fails on its missing keys.
JsonReadResult<std::optional<AiSearchInnerTrialReceipt>> read_optional_inner_trial_receipt(
    JsonReader& reader) {
  return read_json_optional<read_inner_trial_receipt>(reader);
}

// Shares the descriptor with read_inner_trial_receipt, so positions 0 to 4 follow its entry order.
std::optional<std::size_t> match_inner_trial_receipt_field(std::string_view key) {
  return inner_trial_receipt_descriptor().match(key);
}

JsonReadResult<AiSearchTrialBranchReceipt> read_trial_branch_receipt(JsonReader& reader) {
  return branch_receipt_descriptor().read(reader);
}

// Positions 0 to 16 follow the entry order of the same descriptor the branch reader uses.
std::optional<std::size_t> match_trial_branch_receipt_field(std::string_view key) {
  return branch_receipt_descriptor().match(key);
}

// Each element is read by the full branch reader. An empty array gives an empty list, and nothing
// ties the list to the report's branch counts.
JsonReadResult<std::vector<AiSearchTrialBranchReceipt>> read_trial_branch_receipt_list(
    JsonReader& reader) {
  return read_json_list<read_trial_branch_receipt>(reader);
}

// Reads either form, chosen by whether the value in front of the reader is an object or a list.
JsonReadResult<AiSearchTrialRegisterReport> read_trial_register_report(JsonReader& reader) {
  return register_report_descriptor().read(reader);
}

// Shares the descriptor with read_trial_register_report, so both accept the same 31 keys under the
// same presence rules.
JsonReadResult<AiSearchTrialRegisterReport> read_trial_register_report_object(JsonReader& reader) {
  return register_report_descriptor().read_object_form(reader);
}

// Positions 0 to 30 follow the order of the report descriptor's entries.
std::optional<std::size_t> match_trial_register_report_field(std::string_view key) {
  return register_report_descriptor().match(key);
}

}  // namespace quorvane
