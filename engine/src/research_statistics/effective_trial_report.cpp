// The written forms of the effective-trial report and its equality.

#include "research_statistics/research_statistics.h"

namespace quorvane {

// Keys are written in record order, which is the same order the reader's table uses. The four
// fields that may be absent go through optional_float or optional_text, and every other field is
// always written.
void write_effective_trial_report(JsonWriter& w, const EffectiveTrialReport& report) {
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

// Builds the value form by running the same writer, so the object text and the value form cannot
// list keys or values differently.
JsonValue effective_trial_report_to_value(const EffectiveTrialReport& report) {
  return json_value_of([&](JsonWriter& w) { write_effective_trial_report(w, report); });
}

// std::optional compares absent with absent, and present values numerically.
bool effective_trial_reports_equal(const EffectiveTrialReport& a, const EffectiveTrialReport& b) {
  // The doubles are compared with plain ==, so 0.0 equals -0.0, and a NaN in any field makes a
  // report unequal even to itself. The tests therefore also compare written texts.
  return a.schema == b.schema && a.engine == b.engine && a.status == b.status &&
         a.method == b.method && a.raw_trial_count == b.raw_trial_count &&
         a.effective_trial_count == b.effective_trial_count && a.pair_count == b.pair_count &&
         a.minimum_pair_overlap == b.minimum_pair_overlap &&
         a.average_positive_pairwise_correlation == b.average_positive_pairwise_correlation &&
         a.minimum_pairwise_correlation == b.minimum_pairwise_correlation &&
         a.maximum_pairwise_correlation == b.maximum_pairwise_correlation &&
         a.input_fingerprint_sha256 == b.input_fingerprint_sha256 &&
         a.candidate_matrix_fingerprint_sha256 == b.candidate_matrix_fingerprint_sha256 &&
         a.receipt_fingerprint_sha256 == b.receipt_fingerprint_sha256 &&
         a.assumption == b.assumption && a.limitation == b.limitation;
}

}  // namespace quorvane
