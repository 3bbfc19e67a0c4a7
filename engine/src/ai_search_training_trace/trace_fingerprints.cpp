// The canonical decimal text of trace floats, the trace's value form and its
// two fingerprints.
#include <charconv>
#include <cmath>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

// The 27 keys that hold no float: texts as strings, counts as unsigned numbers.
JsonObject trace_object_without_floats(const AiSearchTrainingTraceReceipt& r) {
  const auto text = [](const std::string& s) { return JsonValue::text(s); };
  JsonObject object;
  object.insert("schema", text(r.schema));
  object.insert("engine", text(r.engine));
  object.insert("status", text(r.status));
  object.insert("researchMissionId", text(r.research_mission_id));
  object.insert("runId", text(r.run_id));
  object.insert("proofKey", text(r.proof_key));
  object.insert("sourceKind", text(r.source_kind));
  object.insert("strategyName", text(r.strategy_name));
  object.insert("proofDatasetFingerprintSha256", text(r.proof_dataset_fingerprint_sha256));
  object.insert("trainingScopeFingerprintSha256", text(r.training_scope_fingerprint_sha256));
  object.insert("candidateUniverseFingerprintSha256",
                text(r.candidate_universe_fingerprint_sha256));
  object.insert("selectedCandidateFingerprintSha256",
                text(r.selected_candidate_fingerprint_sha256));
  object.insert("researchEvidenceReceiptSha256", text(r.research_evidence_receipt_sha256));
  object.insert("returnSeriesMethod", text(r.return_series_method));
  object.insert("observationCount", JsonValue::unsigned_int(r.observation_count));
  object.insert("rawInnerTrialCount", JsonValue::unsigned_int(r.raw_inner_trial_count));
  object.insert("measuredInnerTrialCount", JsonValue::unsigned_int(r.measured_inner_trial_count));
  object.insert("innerEffectiveTrialCountStatus", text(r.inner_effective_trial_count_status));
  object.insert("innerEffectiveTrialCountMethod", text(r.inner_effective_trial_count_method));
  object.insert("trainingReturnSeriesFingerprintSha256",
                text(r.training_return_series_fingerprint_sha256));
  object.insert("canonicalDecimalPlaces", JsonValue::unsigned_int(r.canonical_decimal_places));
  object.insert("eligibleForAiSearchTrialRegister",
                JsonValue::boolean(r.eligible_for_ai_search_trial_register));
  object.insert("trainingOnly", JsonValue::boolean(r.training_only));
  object.insert("holdoutUsedForSelection", JsonValue::boolean(r.holdout_used_for_selection));
  object.insert("statement", text(r.statement));
  object.insert("limitation", text(r.limitation));
  object.insert("receiptFingerprintSha256", text(r.receipt_fingerprint_sha256));
  return object;
}

}  // namespace

std::string canonical_decimal_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) value = 0.0;  // negative zero is written without its sign
  // The largest double has 309 integer digits; with sign, point and 12
  // fractional digits the text stays below 330 bytes.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 12);
  if (error != std::errc()) abnormal_stop("canonical decimal text does not fit its buffer");
  return std::string(buffer, end);
}

std::vector<std::string> canonical_decimal_strings(std::span<const double> values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (double value : values) texts.push_back(canonical_decimal_text(value));
  return texts;
}

JsonList canonical_decimal_values(std::span<const double> values) {
  JsonList texts;
  texts.reserve(values.size());
  for (double value : values) texts.push_back(JsonValue::text(canonical_decimal_text(value)));
  return texts;
}

JsonValue ai_search_training_trace_receipt_to_value(const AiSearchTrainingTraceReceipt& receipt) {
  JsonObject object = trace_object_without_floats(receipt);
  object.insert("innerEffectiveTrialCount",
                receipt.inner_effective_trial_count
                    ? JsonValue::float_number(*receipt.inner_effective_trial_count)
                    : JsonValue::null());
  JsonList returns;
  returns.reserve(receipt.aligned_training_returns.size());
  for (double value : receipt.aligned_training_returns) {
    returns.push_back(JsonValue::float_number(value));
  }
  object.insert("alignedTrainingReturns", JsonValue::list(std::move(returns)));
  return JsonValue::object(std::move(object));
}

std::string hash_ai_search_training_trace_body(const AiSearchTrainingTraceReceipt& receipt) {
  // The value form with the own fingerprint emptied and both float-bearing keys
  // in their canonical decimal texts, so no float text reaches the hash.
  JsonObject body = trace_object_without_floats(receipt);
  body.insert("receiptFingerprintSha256", JsonValue::text(""));
  body.insert("innerEffectiveTrialCount",
              receipt.inner_effective_trial_count
                  ? JsonValue::text(canonical_decimal_text(*receipt.inner_effective_trial_count))
                  : JsonValue::null());
  body.insert("alignedTrainingReturns",
              JsonValue::list(canonical_decimal_values(receipt.aligned_training_returns)));
  return sorted_key_fingerprint(JsonValue::object(std::move(body)));
}

std::string hash_training_return_series(std::span<const double> returns) {
  return json_fingerprint([&](JsonWriter& writer) {
    writer.begin_list();
    for (double value : returns) writer.text(canonical_decimal_text(value));
    writer.end_list();
  });
}

}  // namespace quorvane
