// The canonical decimal text of trace floats, the trace's value form and its
// two fingerprints.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

// The largest double has 309 integer digits; with sign, point and 12
// fractional digits its text stays below 330 bytes.
constexpr std::size_t kCanonicalDecimalMaxBytes = 330;

// Writes the canonical decimal text of `value` (at most
// kCanonicalDecimalMaxBytes) at `out` and returns its end.
char* write_canonical_decimal(char* out, double value) {
  if (std::isnan(value)) return std::copy_n("NaN", 3, out);
  if (std::isinf(value)) {
    return value > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
  }
  if (value == 0.0) value = 0.0;  // negative zero is written without its sign
  const auto [end, error] =
      std::to_chars(out, out + kCanonicalDecimalMaxBytes, value, std::chars_format::fixed, 12);
  if (error != std::errc()) abnormal_stop("canonical decimal text does not fit its buffer");
  return end;
}

// Writes the 29 keys of the trace as one object, in ascending byte order of
// the keys. The value form and the canonical body differ only in the two
// float-bearing keys, which `write_returns` and `write_inner_count` write, and
// in the receipt's own fingerprint, given as `receipt_fingerprint`.
template <class WriteReturns, class WriteInnerCount>
void write_trace_object(JsonWriter& w, const AiSearchTrainingTraceReceipt& r,
                        std::string_view receipt_fingerprint, WriteReturns write_returns,
                        WriteInnerCount write_inner_count) {
  w.begin_object();
  w.key("alignedTrainingReturns");
  write_returns();
  w.key("candidateUniverseFingerprintSha256").text(r.candidate_universe_fingerprint_sha256);
  w.key("canonicalDecimalPlaces").unsigned_int(r.canonical_decimal_places);
  w.key("eligibleForAiSearchTrialRegister").boolean(r.eligible_for_ai_search_trial_register);
  w.key("engine").text(r.engine);
  w.key("holdoutUsedForSelection").boolean(r.holdout_used_for_selection);
  w.key("innerEffectiveTrialCount");
  write_inner_count();
  w.key("innerEffectiveTrialCountMethod").text(r.inner_effective_trial_count_method);
  w.key("innerEffectiveTrialCountStatus").text(r.inner_effective_trial_count_status);
  w.key("limitation").text(r.limitation);
  w.key("measuredInnerTrialCount").unsigned_int(r.measured_inner_trial_count);
  w.key("observationCount").unsigned_int(r.observation_count);
  w.key("proofDatasetFingerprintSha256").text(r.proof_dataset_fingerprint_sha256);
  w.key("proofKey").text(r.proof_key);
  w.key("rawInnerTrialCount").unsigned_int(r.raw_inner_trial_count);
  w.key("receiptFingerprintSha256").text(receipt_fingerprint);
  w.key("researchEvidenceReceiptSha256").text(r.research_evidence_receipt_sha256);
  w.key("researchMissionId").text(r.research_mission_id);
  w.key("returnSeriesMethod").text(r.return_series_method);
  w.key("runId").text(r.run_id);
  w.key("schema").text(r.schema);
  w.key("selectedCandidateFingerprintSha256").text(r.selected_candidate_fingerprint_sha256);
  w.key("sourceKind").text(r.source_kind);
  w.key("statement").text(r.statement);
  w.key("status").text(r.status);
  w.key("strategyName").text(r.strategy_name);
  w.key("trainingOnly").boolean(r.training_only);
  w.key("trainingReturnSeriesFingerprintSha256").text(r.training_return_series_fingerprint_sha256);
  w.key("trainingScopeFingerprintSha256").text(r.training_scope_fingerprint_sha256);
  w.end_object();
}

}  // namespace

std::string canonical_decimal_text(double value) {
  char buffer[kCanonicalDecimalMaxBytes];
  return std::string(buffer, write_canonical_decimal(buffer, value));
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

std::string training_return_series_text(std::span<const double> returns) {
  // A canonical decimal text holds only digits, '-', '.' and the letters of
  // "NaN" and "inf", none of which JSON escapes, so each is written between
  // quotes as it stands.
  std::string text;
  text.reserve(2 + returns.size() * 18);
  text += '[';
  char buffer[kCanonicalDecimalMaxBytes];
  for (std::size_t i = 0; i < returns.size(); ++i) {
    if (i > 0) text += ',';
    text += '"';
    text.append(buffer, write_canonical_decimal(buffer, returns[i]));
    text += '"';
  }
  text += ']';
  return text;
}

JsonValue ai_search_training_trace_receipt_to_value(const AiSearchTrainingTraceReceipt& receipt) {
  return json_value_of([&](JsonWriter& writer) {
    write_trace_object(
        writer, receipt, receipt.receipt_fingerprint_sha256,
        [&] { writer.float_list(receipt.aligned_training_returns); },
        [&] { writer.optional_float(receipt.inner_effective_trial_count); });
  });
}

std::string hash_ai_search_training_trace_body(const AiSearchTrainingTraceReceipt& receipt) {
  return hash_ai_search_training_trace_body(
      receipt, training_return_series_text(receipt.aligned_training_returns));
}

std::string hash_ai_search_training_trace_body(const AiSearchTrainingTraceReceipt& receipt,
                                               std::string_view return_series_text) {
  // The body is written straight into the hash in sorted key order: the own
  // fingerprint emptied and both float-bearing keys in their canonical decimal
  // texts, so no float text reaches the hash.
  std::string buffer;
  Sha256Stream hash;
  CanonicalWriter writer(buffer, &hash);
  write_trace_object(
      writer, receipt, "", [&] { writer.canonical_text(return_series_text); },
      [&] {
        if (receipt.inner_effective_trial_count) {
          writer.text(canonical_decimal_text(*receipt.inner_effective_trial_count));
        } else {
          writer.null();
        }
      });
  writer.flush();
  return hash.finish_hex();
}

std::string hash_training_return_series(std::span<const double> returns) {
  return sha256_hex(training_return_series_text(returns));
}

}  // namespace quorvane
