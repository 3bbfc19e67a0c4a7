// Strict readers of the register receipt, its child receipts, the archive and
// its entries: one record description each, read by the shared record rule.
// The nested program register records are read by the engine's readers.
#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

namespace {

// Short names for the presence flags used in the descriptor tables below.
constexpr FieldPresence kRequired = FieldPresence::Required;
constexpr FieldPresence kOptional = FieldPresence::Optional;

// A field reader for one side-effect flag, held in `Record::side_effects`.
template <class Record, bool LockedProgramSideEffects::*Flag>
JsonReadResult<void> read_side_effect(JsonReader& reader, Record& record) {
  // A non-boolean value returns the reader's error before the record is touched.
  auto value = read_json_boolean(reader);
  if (!value) return std::unexpected(std::move(value).error());
  // Writing through the member pointer lets one template serve both the receipt and the archive,
  // whose side-effect keys sit flat beside their other keys.
  record.side_effects.*Flag = *value;
  return {};
}

using Effects = LockedProgramSideEffects;

// Built on the first call and shared after that. All nine keys are required and any other key is
// rejected. The struct name given here appears in the readers' type and length error texts. The
// entries follow the writer's key order, which the list-form tests depend on.
const RecordDescriptor<LockedAiResearchProgramChildReceipt>& child_receipt_descriptor() {
  using Record = LockedAiResearchProgramChildReceipt;
  static const RecordDescriptor<Record> descriptor{
      "LockedAiResearchProgramChildReceipt",
      UndeclaredKeys::Reject,
      {
          {"designId", kRequired, read_into<&Record::design_id, read_json_text>},
          {"designFingerprintSha256", kRequired,
           read_into<&Record::design_fingerprint_sha256, read_json_text>},
          {"designLockedAt", kRequired, read_into<&Record::design_locked_at, read_json_text>},
          {"lineageRecordedAt", kRequired, read_into<&Record::lineage_recorded_at, read_json_text>},
          {"lineageReceiptId", kRequired, read_into<&Record::lineage_receipt_id, read_json_text>},
          {"lineageRecordFingerprintSha256", kRequired,
           read_into<&Record::lineage_record_fingerprint_sha256, read_json_text>},
          {"childRegisterReceiptSha256", kRequired,
           read_into<&Record::child_register_receipt_sha256, read_json_text>},
          {"childTrialRegisterReceiptSha256", kRequired,
           read_into<&Record::child_trial_register_receipt_sha256, read_json_text>},
          {"childVerificationReceiptSha256", kRequired,
           read_into<&Record::child_verification_receipt_sha256, read_json_text>},
      }};
  return descriptor;
}

// Holds twenty-nine required keys. The ten side-effect keys are flat at this level and land in
// `side_effects`. Child receipts, the program register report and its verification use their own
// readers, so an unknown key inside them is reported against their own key lists.
const RecordDescriptor<LockedAiResearchProgramRegisterReceipt>& register_receipt_descriptor() {
  using Record = LockedAiResearchProgramRegisterReceipt;
  static const RecordDescriptor<Record> descriptor{
      "LockedAiResearchProgramRegisterReceipt",
      UndeclaredKeys::Reject,
      {
          {"schema", kRequired, read_into<&Record::schema, read_json_text>},
          {"engine", kRequired, read_into<&Record::engine, read_json_text>},
          {"status", kRequired, read_into<&Record::status, read_json_text>},
          {"researchProgramId", kRequired, read_into<&Record::research_program_id, read_json_text>},
          {"programFingerprintSha256", kRequired,
           read_into<&Record::program_fingerprint_sha256, read_json_text>},
          {"authorityRecordFingerprintSha256", kRequired,
           read_into<&Record::authority_record_fingerprint_sha256, read_json_text>},
          {"designStoreFingerprintSha256AtLock", kRequired,
           read_into<&Record::design_store_fingerprint_sha256_at_lock, read_json_text>},
          {"lineageStoreFingerprintSha256AtLock", kRequired,
           read_into<&Record::lineage_store_fingerprint_sha256_at_lock, read_json_text>},
          {"lockedAt", kRequired, read_into<&Record::locked_at, read_json_text>},
          {"objectiveFingerprintSha256", kRequired,
           read_into<&Record::objective_fingerprint_sha256, read_json_text>},
          {"authorityVerified", kRequired,
           read_into<&Record::authority_verified, read_json_boolean>},
          {"temporalPredeclarationVerified", kRequired,
           read_into<&Record::temporal_predeclaration_verified, read_json_boolean>},
          {"childRegistersVerified", kRequired,
           read_into<&Record::child_registers_verified, read_json_boolean>},
          {"childReceipts", kRequired,
           read_into<&Record::child_receipts, read_json_list<read_locked_program_child_receipt>>},
          {"programRegister", kRequired,
           read_into<&Record::program_register, read_program_register_report>},
          {"programRegisterVerification", kRequired,
           read_into<&Record::program_register_verification,
                     read_program_register_verification_receipt>},
          {"createsRun", kRequired, read_side_effect<Record, &Effects::creates_run>},
          {"opensHoldout", kRequired, read_side_effect<Record, &Effects::opens_holdout>},
          {"writesLedger", kRequired, read_side_effect<Record, &Effects::writes_ledger>},
          {"writesClipboard", kRequired, read_side_effect<Record, &Effects::writes_clipboard>},
          {"opensTradingView", kRequired, read_side_effect<Record, &Effects::opens_trading_view>},
          {"publishesReport", kRequired, read_side_effect<Record, &Effects::publishes_report>},
          {"placesOrders", kRequired, read_side_effect<Record, &Effects::places_orders>},
          {"usesNetwork", kRequired, read_side_effect<Record, &Effects::uses_network>},
          {"readsInputFiles", kRequired, read_side_effect<Record, &Effects::reads_input_files>},
          {"writesFiles", kRequired, read_side_effect<Record, &Effects::writes_files>},
          {"statement", kRequired, read_into<&Record::statement, read_json_text>},
          {"limitation", kRequired, read_into<&Record::limitation, read_json_text>},
          {"receiptFingerprintSha256", kRequired,
           read_into<&Record::receipt_fingerprint_sha256, read_json_text>},
      }};
  return descriptor;
}

// The only two optional keys are `receipt` and `blockedReason`. Each may be left out or given
// null, and the tests show both spellings reading to the same record. In list form all ten
// positions are still required.
const RecordDescriptor<LockedAiResearchProgramArchiveEntry>& archive_entry_descriptor() {
  using Record = LockedAiResearchProgramArchiveEntry;
  static const RecordDescriptor<Record> descriptor{
      "LockedAiResearchProgramArchiveEntry",
      UndeclaredKeys::Reject,
      {
          {"schema", kRequired, read_into<&Record::schema, read_json_text>},
          {"status", kRequired, read_into<&Record::status, read_json_text>},
          {"identityStatus", kRequired, read_into<&Record::identity_status, read_json_text>},
          {"accountingSafeToRead", kRequired,
           read_into<&Record::accounting_safe_to_read, read_json_boolean>},
          {"researchProgramId", kRequired, read_into<&Record::research_program_id, read_json_text>},
          {"programFingerprintSha256", kRequired,
           read_into<&Record::program_fingerprint_sha256, read_json_text>},
          {"lockedAt", kRequired, read_into<&Record::locked_at, read_json_text>},
          {"receipt", kOptional,
           read_into<&Record::receipt, read_optional_locked_program_register_receipt>},
          {"blockedReason", kOptional,
           read_into<&Record::blocked_reason, read_json_optional<read_json_text>>},
          {"entryFingerprintSha256", kRequired,
           read_into<&Record::entry_fingerprint_sha256, read_json_text>},
      }};
  return descriptor;
}

// All twenty-three keys are required. The three counts are read as u64 exactly as written and are
// never compared with the number of entries in `programs`.
const RecordDescriptor<LockedAiResearchProgramArchive>& archive_descriptor() {
  using Record = LockedAiResearchProgramArchive;
  static const RecordDescriptor<Record> descriptor{
      "LockedAiResearchProgramArchive",
      UndeclaredKeys::Reject,
      {
          {"schema", kRequired, read_into<&Record::schema, read_json_text>},
          {"engine", kRequired, read_into<&Record::engine, read_json_text>},
          {"status", kRequired, read_into<&Record::status, read_json_text>},
          {"programCount", kRequired, read_into<&Record::program_count, read_json_u64>},
          {"verifiedProgramCount", kRequired,
           read_into<&Record::verified_program_count, read_json_u64>},
          {"blockedProgramCount", kRequired,
           read_into<&Record::blocked_program_count, read_json_u64>},
          {"programs", kRequired,
           read_into<&Record::programs, read_locked_program_archive_entries>},
          {"readOnly", kRequired, read_into<&Record::read_only, read_json_boolean>},
          {"trainingOnly", kRequired, read_into<&Record::training_only, read_json_boolean>},
          {"metricsBlockedWhenIdentityIsUnverified", kRequired,
           read_into<&Record::metrics_blocked_when_identity_is_unverified, read_json_boolean>},
          {"holdoutSelectionAllowed", kRequired,
           read_into<&Record::holdout_selection_allowed, read_json_boolean>},
          {"crossDesignPerformanceRankingAllowed", kRequired,
           read_into<&Record::cross_design_performance_ranking_allowed, read_json_boolean>},
          {"createsRun", kRequired, read_side_effect<Record, &Effects::creates_run>},
          {"opensHoldout", kRequired, read_side_effect<Record, &Effects::opens_holdout>},
          {"writesLedger", kRequired, read_side_effect<Record, &Effects::writes_ledger>},
          {"writesClipboard", kRequired, read_side_effect<Record, &Effects::writes_clipboard>},
          {"opensTradingView", kRequired, read_side_effect<Record, &Effects::opens_trading_view>},
          {"publishesReport", kRequired, read_side_effect<Record, &Effects::publishes_report>},
          {"placesOrders", kRequired, read_side_effect<Record, &Effects::places_orders>},
          {"usesNetwork", kRequired, read_side_effect<Record, &Effects::uses_network>},
          {"readsInputFiles", kRequired, read_side_effect<Record, &Effects::reads_input_files>},
          {"writesFiles", kRequired, read_side_effect<Record, &Effects::writes_files>},
          {"archiveFingerprintSha256", kRequired,
           read_into<&Record::archive_fingerprint_sha256, read_json_text>},
      }};
  return descriptor;
}

}  // namespace

JsonReadResult<LockedAiResearchProgramChildReceipt> read_locked_program_child_receipt(
    JsonReader& reader) {
  // Each public reader delegates to its descriptor, so all records share one rule for unknown,
  // duplicate and missing keys.
  return child_receipt_descriptor().read(reader);
}

JsonReadResult<LockedAiResearchProgramRegisterReceipt> read_locked_program_register_receipt(
    JsonReader& reader) {
  return register_receipt_descriptor().read(reader);
}

JsonReadResult<std::optional<LockedAiResearchProgramRegisterReceipt>>
read_optional_locked_program_register_receipt(JsonReader& reader) {
  // A null value reads as an empty optional; any other value must be a full receipt.
  return read_json_optional<read_locked_program_register_receipt>(reader);
}

JsonReadResult<LockedAiResearchProgramArchiveEntry> read_locked_program_archive_entry(
    JsonReader& reader) {
  return archive_entry_descriptor().read(reader);
}

JsonReadResult<std::vector<LockedAiResearchProgramArchiveEntry>>
read_locked_program_archive_entries(JsonReader& reader) {
  // A JSON array whose elements are each read by the entry reader; an empty array gives an empty
  // vector.
  return read_json_list<read_locked_program_archive_entry>(reader);
}

JsonReadResult<LockedAiResearchProgramArchive> read_locked_program_archive(JsonReader& reader) {
  return archive_descriptor().read(reader);
}

JsonReadResult<std::optional<LockedAiResearchProgramArchive>> read_optional_locked_program_archive(
    JsonReader& reader) {
  // A null value reads as an empty optional; any other value must be a full archive.
  return read_json_optional<read_locked_program_archive>(reader);
}

}  // namespace quorvane
