// The written forms of the effective-trial report and its equality.

#include "research_statistics/research_statistics.h"

namespace quorvane {

void write_effective_trial_report(CanonicalWriter& w, const EffectiveTrialReport& report) {
  w.begin_object();
  w.key("schema").text(report.schema);
  w.key("engine").text(report.engine);
  w.key("status").text(report.status);
  w.key("method").text(report.method);
  w.key("rawTrialCount").unsigned_int(report.raw_trial_count);
  w.key("effectiveTrialCount").optional_float(report.effective_trial_count);
  w.key("pairCount").unsigned_int(report.pair_count);
  w.key("minimumPairOverlap").unsigned_int(report.minimum_pair_overlap);
  w.key("averagePositivePairwiseCorrelation")
      .float_number(report.average_positive_pairwise_correlation);
  w.key("minimumPairwiseCorrelation").optional_float(report.minimum_pairwise_correlation);
  w.key("maximumPairwiseCorrelation").optional_float(report.maximum_pairwise_correlation);
  w.key("inputFingerprintSha256").optional_text(report.input_fingerprint_sha256);
  w.key("candidateMatrixFingerprintSha256").text(report.candidate_matrix_fingerprint_sha256);
  w.key("receiptFingerprintSha256").text(report.receipt_fingerprint_sha256);
  w.key("assumption").text(report.assumption);
  w.key("limitation").text(report.limitation);
  w.end_object();
}

namespace {

JsonValue optional_float_value(const std::optional<double>& value) {
  return value ? JsonValue::float_number(*value) : JsonValue::null();
}

bool optional_floats_equal(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

JsonValue effective_trial_report_to_value(const EffectiveTrialReport& report) {
  JsonObject object;
  object.insert("schema", JsonValue::text(report.schema));
  object.insert("engine", JsonValue::text(report.engine));
  object.insert("status", JsonValue::text(report.status));
  object.insert("method", JsonValue::text(report.method));
  object.insert("rawTrialCount", JsonValue::unsigned_int(report.raw_trial_count));
  object.insert("effectiveTrialCount", optional_float_value(report.effective_trial_count));
  object.insert("pairCount", JsonValue::unsigned_int(report.pair_count));
  object.insert("minimumPairOverlap", JsonValue::unsigned_int(report.minimum_pair_overlap));
  object.insert("averagePositivePairwiseCorrelation",
                JsonValue::float_number(report.average_positive_pairwise_correlation));
  object.insert("minimumPairwiseCorrelation",
                optional_float_value(report.minimum_pairwise_correlation));
  object.insert("maximumPairwiseCorrelation",
                optional_float_value(report.maximum_pairwise_correlation));
  object.insert("inputFingerprintSha256", report.input_fingerprint_sha256
                                              ? JsonValue::text(*report.input_fingerprint_sha256)
                                              : JsonValue::null());
  object.insert("candidateMatrixFingerprintSha256",
                JsonValue::text(report.candidate_matrix_fingerprint_sha256));
  object.insert("receiptFingerprintSha256", JsonValue::text(report.receipt_fingerprint_sha256));
  object.insert("assumption", JsonValue::text(report.assumption));
  object.insert("limitation", JsonValue::text(report.limitation));
  return JsonValue::object(std::move(object));
}

bool effective_trial_reports_equal(const EffectiveTrialReport& a, const EffectiveTrialReport& b) {
  return a.schema == b.schema && a.engine == b.engine && a.status == b.status &&
         a.method == b.method && a.raw_trial_count == b.raw_trial_count &&
         optional_floats_equal(a.effective_trial_count, b.effective_trial_count) &&
         a.pair_count == b.pair_count && a.minimum_pair_overlap == b.minimum_pair_overlap &&
         a.average_positive_pairwise_correlation == b.average_positive_pairwise_correlation &&
         optional_floats_equal(a.minimum_pairwise_correlation, b.minimum_pairwise_correlation) &&
         optional_floats_equal(a.maximum_pairwise_correlation, b.maximum_pairwise_correlation) &&
         a.input_fingerprint_sha256 == b.input_fingerprint_sha256 &&
         a.candidate_matrix_fingerprint_sha256 == b.candidate_matrix_fingerprint_sha256 &&
         a.receipt_fingerprint_sha256 == b.receipt_fingerprint_sha256 &&
         a.assumption == b.assumption && a.limitation == b.limitation;
}

}  // namespace quorvane
