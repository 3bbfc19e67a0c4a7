// Effective-trial statistics: the engine's error type and the estimator that
// turns aligned candidate return series into an effective number of
// independent trials, issued as the fingerprinted EffectiveTrialReport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canonical_json/canonical_json.h"

namespace quorvane {

// The error of every engine operation. Only `Parse` is ever raised by this
// system; the other kinds exist in the type and its display only.
struct EngineError {
  enum class Kind : std::uint8_t { Parse, NotEnoughBars, UnsupportedCudaBackend, Cuda };

  Kind kind = Kind::Parse;
  std::string text;          // Parse, UnsupportedCudaBackend and Cuda
  std::uint64_t needed = 0;  // NotEnoughBars
  std::uint64_t got = 0;     // NotEnoughBars

  static EngineError parse(std::string message) { return {Kind::Parse, std::move(message), 0, 0}; }
  friend bool operator==(const EngineError&, const EngineError&) = default;
};

template <class T>
using EngineResult = std::expected<T, EngineError>;

// A Parse failure as an unexpected value, for `return engine_failure("...");`.
inline std::unexpected<EngineError> engine_failure(std::string message) {
  return std::unexpected(EngineError::parse(std::move(message)));
}

// The display text: "Tolvex parse error: " + message, "not enough bars: need at
// least {needed}, got {got}", "unsupported CUDA backend: " + text or
// "CUDA error: " + text.
std::string format_engine_error(const EngineError& error);

// ---------------------------------------------------------------------------
// Effective-trial estimator

enum class EffectiveTrialStatus : std::uint8_t {
  Complete,                // "complete"
  InsufficientCandidates,  // "insufficient_candidates"
  InsufficientVariation,   // "insufficient_variation"
};

// The status word written into reports.
std::string_view effective_trial_status_text(EffectiveTrialStatus status);

struct EffectiveTrialInput {
  std::vector<std::vector<double>> candidate_return_series;  // one series per candidate
  std::optional<std::string> input_fingerprint;              // copied into the report as given
  std::uint64_t minimum_pair_overlap = 0;
};

// The 16-field report, fields in record order. `status` holds the status word
// exactly as written or read, so a report read back from JSON keeps any text.
struct EffectiveTrialReport {
  std::string schema;  // "quorvane.effective_trial_count.v1"
  std::string engine;  // "vesk_average_positive_pairwise_correlation_v1"
  std::string status;  // an effective_trial_status_text
  std::string method;  // "average_positive_pairwise_correlation_v1"
  std::uint64_t raw_trial_count = 0;
  std::optional<double> effective_trial_count;
  std::uint64_t pair_count = 0;
  std::uint64_t minimum_pair_overlap = 0;
  double average_positive_pairwise_correlation = 0.0;
  std::optional<double> minimum_pairwise_correlation;
  std::optional<double> maximum_pairwise_correlation;
  std::optional<std::string> input_fingerprint_sha256;
  std::string candidate_matrix_fingerprint_sha256;
  std::string receipt_fingerprint_sha256;
  std::string assumption;
  std::string limitation;
};

inline constexpr std::string_view kEffectiveTrialSchema = "quorvane.effective_trial_count.v1";

// Estimates the effective number of independent trials of the candidates, with
// pair correlations computed on up to logical_processor_count() worker threads
// while the calling thread writes and hashes the candidate matrix text.
// Fails with a Parse error on a malformed input fingerprint, an overlap outside
// 3..1,000,000 or a non-finite value, checked in that order.
EngineResult<EffectiveTrialReport> compute_effective_trial_count(const EffectiveTrialInput& input);

// The same with an explicit processor count (at least 1 is used), and the
// float text of the series taken from `float_lists` when one is given. The
// report is identical for every count and with or without the cache.
EngineResult<EffectiveTrialReport> compute_effective_trial_count(
    const EffectiveTrialInput& input, std::size_t processor_count,
    FloatListTextCache* float_lists = nullptr);

// Appends the report in record order with all 16 keys.
void write_effective_trial_report(JsonWriter& writer, const EffectiveTrialReport& report);

// The report as a JSON value (sorted keys; absent optionals and non-finite
// floats as null).
JsonValue effective_trial_report_to_value(const EffectiveTrialReport& report);

// True when all 16 fields are equal; floats compare numerically (0.0 == -0.0,
// NaN equals nothing), optionals are equal when both are absent or both equal.
bool effective_trial_reports_equal(const EffectiveTrialReport& a, const EffectiveTrialReport& b);

}  // namespace quorvane

// ---------------------------------------------------------------------------
// Reading an EffectiveTrialReport back from JSON text: the strict record rule,
// object or list form of 16 values, every key read as written and nothing
// tested beyond form. Undeclared keys are skipped, any number of times.

#include "json_reader/json_reader.h"

namespace quorvane {

// The record reader, for nesting in other records' readers.
JsonReadResult<EffectiveTrialReport> read_effective_trial_report(JsonReader& reader);

// The object form alone, from just after the '{' up to the '}' (not consumed);
// key errors come back without a position.
JsonReadResult<EffectiveTrialReport> read_effective_trial_report_object(JsonReader& reader);

// The position (0 to 15) of a key in record order, or nothing for an
// undeclared key. Bytes and length must be equal.
std::optional<std::size_t> match_effective_trial_report_field(std::string_view key);

}  // namespace quorvane
