/*
 * Reads an EffectiveTrialReport from JSON using one static table. The table maps each of the 16
 * keys to a member and a value reader, and marks each key as required or optional. The table is
 * built once on first use and shared by three entry points: read for a whole value,
 * read_object_form for an object the caller has already stepped into, and match for a key's index.
 */
#include "research_statistics/research_statistics.h"

namespace quorvane {

namespace {

using Report = EffectiveTrialReport;
constexpr FieldPresence kRequired = FieldPresence::Required;
constexpr FieldPresence kOptional = FieldPresence::Optional;

// Entry order sets each key's index, so "schema" matches 0 and "limitation" matches 15, and the
// tests read the 16-value list form in this same order. With UndeclaredKeys::Skip, unknown keys
// pass whatever they hold. A required f64 rejects null, while the optional fields accept it.
const RecordDescriptor<Report>& effective_trial_report_descriptor() {
  static const RecordDescriptor<Report> descriptor{
      "EffectiveTrialReport",
      UndeclaredKeys::Skip,
      {
          {"schema", kRequired, read_into<&Report::schema, read_json_text>},
          {"engine", kRequired, read_into<&Report::engine, read_json_text>},
          {"status", kRequired, read_into<&Report::status, read_json_text>},
          {"method", kRequired, read_into<&Report::method, read_json_text>},
          {"rawTrialCount", kRequired, read_into<&Report::raw_trial_count, read_json_usize>},
          {"effectiveTrialCount", kOptional,
           read_into<&Report::effective_trial_count, read_json_optional<read_json_f64>>},
          {"pairCount", kRequired, read_into<&Report::pair_count, read_json_usize>},
          {"minimumPairOverlap", kRequired,
           read_into<&Report::minimum_pair_overlap, read_json_usize>},
          {"averagePositivePairwiseCorrelation", kRequired,
           read_into<&Report::average_positive_pairwise_correlation, read_json_f64>},
          {"minimumPairwiseCorrelation", kOptional,
           read_into<&Report::minimum_pairwise_correlation, read_json_optional<read_json_f64>>},
          {"maximumPairwiseCorrelation", kOptional,
           read_into<&Report::maximum_pairwise_correlation, read_json_optional<read_json_f64>>},
          {"inputFingerprintSha256", kOptional,
           read_into<&Report::input_fingerprint_sha256, read_json_optional<read_json_text>>},
          {"candidateMatrixFingerprintSha256", kRequired,
           read_into<&Report::candidate_matrix_fingerprint_sha256, read_json_text>},
          {"receiptFingerprintSha256", kRequired,
           read_into<&Report::receipt_fingerprint_sha256, read_json_text>},
          {"assumption", kRequired, read_into<&Report::assumption, read_json_text>},
          {"limitation", kRequired, read_into<&Report::limitation, read_json_text>},
      }};
  return descriptor;
}

}  // namespace

JsonReadResult<EffectiveTrialReport> read_effective_trial_report(JsonReader& reader) {
  // Accepts the object form and the list form, and reports errors with a line and column.
  return effective_trial_report_descriptor().read(reader);
}

JsonReadResult<EffectiveTrialReport> read_effective_trial_report_object(JsonReader& reader) {
  // Tests call this after advancing the reader into the object; a duplicate key still fails here.
  return effective_trial_report_descriptor().read_object_form(reader);
}

std::optional<std::size_t> match_effective_trial_report_field(std::string_view key) {
  // Returns nullopt for keys that differ only by case or by a trailing space.
  return effective_trial_report_descriptor().match(key);
}

}  // namespace quorvane
