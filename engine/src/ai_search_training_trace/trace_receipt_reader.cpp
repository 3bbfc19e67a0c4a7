// The strict reader of training-trace receipts: one record description read
// by the shared record rule.
#include "ai_search_training_trace/ai_search_training_trace.h"

namespace quorvane {

namespace {

using Receipt = AiSearchTrainingTraceReceipt;
constexpr FieldPresence kRequired = FieldPresence::Required;

// Returns one descriptor built on first call and shared by all four entry points below, so they
// all read the same field table. C++ initialises a function-local static only once, even when
// several threads reach it together. Each entry pairs a JSON key with a presence rule and a reader
// that stores the value into one receipt member. The descriptor is built with
// UndeclaredKeys::Reject.
const RecordDescriptor<Receipt>& training_trace_descriptor() {
  // The table lists 29 keys. All of them are required except innerEffectiveTrialCount, which may
  // be absent and is read through read_json_optional<read_json_f64> into an optional member. The
  // counts are read as usize, canonicalDecimalPlaces as u8 and alignedTrainingReturns as a list of
  // f64. Every other field is text or boolean.
  static const RecordDescriptor<Receipt> descriptor{
      "AiSearchTrainingTraceReceipt",
      UndeclaredKeys::Reject,
      {
          {"schema", kRequired, read_into<&Receipt::schema, read_json_text>},
          {"engine", kRequired, read_into<&Receipt::engine, read_json_text>},
          {"status", kRequired, read_into<&Receipt::status, read_json_text>},
          {"researchMissionId", kRequired,
           read_into<&Receipt::research_mission_id, read_json_text>},
          {"runId", kRequired, read_into<&Receipt::run_id, read_json_text>},
          {"proofKey", kRequired, read_into<&Receipt::proof_key, read_json_text>},
          {"sourceKind", kRequired, read_into<&Receipt::source_kind, read_json_text>},
          {"strategyName", kRequired, read_into<&Receipt::strategy_name, read_json_text>},
          {"proofDatasetFingerprintSha256", kRequired,
           read_into<&Receipt::proof_dataset_fingerprint_sha256, read_json_text>},
          {"trainingScopeFingerprintSha256", kRequired,
           read_into<&Receipt::training_scope_fingerprint_sha256, read_json_text>},
          {"candidateUniverseFingerprintSha256", kRequired,
           read_into<&Receipt::candidate_universe_fingerprint_sha256, read_json_text>},
          {"selectedCandidateFingerprintSha256", kRequired,
           read_into<&Receipt::selected_candidate_fingerprint_sha256, read_json_text>},
          {"researchEvidenceReceiptSha256", kRequired,
           read_into<&Receipt::research_evidence_receipt_sha256, read_json_text>},
          {"returnSeriesMethod", kRequired,
           read_into<&Receipt::return_series_method, read_json_text>},
          {"observationCount", kRequired, read_into<&Receipt::observation_count, read_json_usize>},
          {"rawInnerTrialCount", kRequired,
           read_into<&Receipt::raw_inner_trial_count, read_json_usize>},
          {"measuredInnerTrialCount", kRequired,
           read_into<&Receipt::measured_inner_trial_count, read_json_usize>},
          {"innerEffectiveTrialCount", FieldPresence::Optional,
           read_into<&Receipt::inner_effective_trial_count, read_json_optional<read_json_f64>>},
          {"innerEffectiveTrialCountStatus", kRequired,
           read_into<&Receipt::inner_effective_trial_count_status, read_json_text>},
          {"innerEffectiveTrialCountMethod", kRequired,
           read_into<&Receipt::inner_effective_trial_count_method, read_json_text>},
          {"alignedTrainingReturns", kRequired,
           read_into<&Receipt::aligned_training_returns, read_json_list<read_json_f64>>},
          {"trainingReturnSeriesFingerprintSha256", kRequired,
           read_into<&Receipt::training_return_series_fingerprint_sha256, read_json_text>},
          {"canonicalDecimalPlaces", kRequired,
           read_into<&Receipt::canonical_decimal_places, read_json_u8>},
          {"eligibleForAiSearchTrialRegister", kRequired,
           read_into<&Receipt::eligible_for_ai_search_trial_register, read_json_boolean>},
          {"trainingOnly", kRequired, read_into<&Receipt::training_only, read_json_boolean>},
          {"holdoutUsedForSelection", kRequired,
           read_into<&Receipt::holdout_used_for_selection, read_json_boolean>},
          {"statement", kRequired, read_into<&Receipt::statement, read_json_text>},
          {"limitation", kRequired, read_into<&Receipt::limitation, read_json_text>},
          {"receiptFingerprintSha256", kRequired,
           read_into<&Receipt::receipt_fingerprint_sha256, read_json_text>},
      }};
  // The reference stays valid for the life of the program because the descriptor is static.
  return descriptor;
}

}  // namespace

// Reads a receipt from a reader the caller already holds, using the shared descriptor's read.
JsonReadResult<AiSearchTrainingTraceReceipt> deserialize_ai_search_training_trace_receipt(
    JsonReader& reader) {
  return training_trace_descriptor().read(reader);
}

// Runs the same descriptor read inside read_whole_json_text. The two overloads therefore accept
// the same fields and differ only in how the reader is set up and what read_whole_json_text checks
// around that read.
JsonReadResult<AiSearchTrainingTraceReceipt> deserialize_ai_search_training_trace_receipt(
    std::string_view text) {
  return read_whole_json_text(
      text, [](JsonReader& reader) { return training_trace_descriptor().read(reader); });
}

// Uses the descriptor's read_object_form rather than read. The field table and key rules are the
// same as in both deserialize overloads.
JsonReadResult<AiSearchTrainingTraceReceipt> read_ai_search_training_trace_receipt_object(
    JsonReader& reader) {
  return training_trace_descriptor().read_object_form(reader);
}

// Forwards a single key to the descriptor's match and returns its optional index unchanged.
std::optional<std::size_t> match_ai_search_training_trace_receipt_key(std::string_view key) {
  return training_trace_descriptor().match(key);
}

}  // namespace quorvane
