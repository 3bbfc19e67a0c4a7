// The training-trace receipt of one measured Run: who ran what on which data,
// its inner trial accounting, the selected candidate's aligned training
// returns, and two fingerprints that seal it. Trace files are written outside
// this system; here a trace is read strictly from JSON, fingerprinted in its
// canonical form (every float as a 12-digit decimal text) and verified against
// the receipt fingerprint that the Run's research ledger records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {

inline constexpr std::string_view kAiSearchTrainingTraceSchema =
    "quorvane.ai_search_training_trace.v1";
inline constexpr std::string_view kAiSearchTrainingTraceEngine =
    "vesk_selected_training_return_trace_v1";
inline constexpr std::string_view kAiSearchTrainingTraceInputSchema =
    "quorvane.ai_search_training_trace_input.v1";
inline constexpr std::string_view kAiSearchTrainingTraceVerificationSchema =
    "quorvane.ai_search_training_trace_verification.v1";

// ---------------------------------------------------------------------------
// The receipt

// One training-trace file, 29 fields in record order. Every field holds what
// the file holds; verify_ai_search_training_trace judges the values.
struct AiSearchTrainingTraceReceipt {
  std::string schema;
  std::string engine;
  std::string status;  // "complete" or "incomplete_inner_effective_trials"
  std::string research_mission_id;
  std::string run_id;
  std::string proof_key;
  std::string source_kind;  // "world", "pine" or "native"
  std::string strategy_name;
  std::string proof_dataset_fingerprint_sha256;
  std::string training_scope_fingerprint_sha256;
  std::string candidate_universe_fingerprint_sha256;
  std::string selected_candidate_fingerprint_sha256;
  std::string research_evidence_receipt_sha256;
  std::string return_series_method;
  std::uint64_t observation_count = 0;
  std::uint64_t raw_inner_trial_count = 0;
  std::uint64_t measured_inner_trial_count = 0;
  std::optional<double> inner_effective_trial_count;
  std::string inner_effective_trial_count_status;
  std::string inner_effective_trial_count_method;
  std::vector<double> aligned_training_returns;
  std::string training_return_series_fingerprint_sha256;
  std::uint8_t canonical_decimal_places = 0;
  bool eligible_for_ai_search_trial_register = false;
  bool training_only = false;
  bool holdout_used_for_selection = false;
  std::string statement;
  std::string limitation;
  std::string receipt_fingerprint_sha256;
};

// ---------------------------------------------------------------------------
// Reading (the strict record rule of the JSON reader)
//
// "struct AiSearchTrainingTraceReceipt": an object of exactly its 29 keys in
// any order, or a list of its 29 values in record order. Undeclared keys are
// rejected; `innerEffectiveTrialCount` is the only optional key (absent or
// null). Counts name "usize", `canonicalDecimalPlaces` "u8", floats "f64";
// integers read into floats take the nearest float. Form and type are tested,
// nothing else, and no size bound applies.

// The record reader: starts in front of a value and ends just after it.
JsonReadResult<AiSearchTrainingTraceReceipt> deserialize_ai_search_training_trace_receipt(
    JsonReader& reader);
// A whole text (a trace file's bytes): optional whitespace, the record,
// optional whitespace, the end.
JsonReadResult<AiSearchTrainingTraceReceipt> deserialize_ai_search_training_trace_receipt(
    std::string_view text);
// The object form alone, from just after the '{' up to the '}' (not consumed);
// key errors come back without a position.
JsonReadResult<AiSearchTrainingTraceReceipt> read_ai_search_training_trace_receipt_object(
    JsonReader& reader);
// The position (0 to 28) of a key in record order, or nothing for an undeclared key.
std::optional<std::size_t> match_ai_search_training_trace_receipt_key(std::string_view key);

// ---------------------------------------------------------------------------
// Canonical fingerprints

// A float with exactly 12 fractional digits: the exact binary value rounded to
// the nearest multiple of 1e-12, ties to even, the whole integer part written
// out. Zero of either sign gives "0.000000000000"; any other negative value
// keeps its "-", even when it rounds to zero. Non-finite values give "NaN",
// "inf" and "-inf".
std::string canonical_decimal_text(double value);
// The canonical decimal texts of a series, in order, as plain texts and as
// JSON string values.
std::vector<std::string> canonical_decimal_strings(std::span<const double> values);
JsonList canonical_decimal_values(std::span<const double> values);

// The receipt as a JSON object of all 29 keys (sorted): counts as unsigned
// numbers, floats as numbers (non-finite ones as null), an absent inner count
// as null.
JsonValue ai_search_training_trace_receipt_to_value(const AiSearchTrainingTraceReceipt& receipt);

// The return-series list: the compact JSON list of the canonical decimal texts
// as strings ("[]" for no values).
std::string training_return_series_text(std::span<const double> returns);

// The body fingerprint: the sorted-key fingerprint of the receipt's value with
// `receiptFingerprintSha256` "", the returns as a list of canonical decimal
// texts and the inner count as its canonical decimal text (or null). The
// stored series fingerprint goes in as stored. The second form takes the
// return-series list as training_return_series_text wrote it for the
// receipt's returns, so that a verifier writes it once for both fingerprints.
std::string hash_ai_search_training_trace_body(const AiSearchTrainingTraceReceipt& receipt);
std::string hash_ai_search_training_trace_body(const AiSearchTrainingTraceReceipt& receipt,
                                               std::string_view return_series_text);

// The return-series fingerprint: sha256_hex of the return-series list.
std::string hash_training_return_series(std::span<const double> returns);

// ---------------------------------------------------------------------------
// Verification

// The trace contract rebuilt from a receipt for validation; memory only.
struct AiSearchTrainingTraceInput {
  std::string schema;  // kAiSearchTrainingTraceInputSchema
  std::string research_mission_id;
  std::string run_id;
  std::string proof_key;
  std::string source_kind;
  std::string strategy_name;
  std::string proof_dataset_fingerprint_sha256;
  std::string training_scope_fingerprint_sha256;
  std::string candidate_universe_fingerprint_sha256;
  std::string selected_candidate_fingerprint_sha256;
  std::string research_evidence_receipt_sha256;
  std::string return_series_method;
  std::uint64_t raw_inner_trial_count = 0;
  std::uint64_t measured_inner_trial_count = 0;
  std::optional<double> inner_effective_trial_count;
  std::string inner_effective_trial_count_status;
  std::string inner_effective_trial_count_method;
  std::vector<double> aligned_training_returns;
  bool holdout_used_for_selection = false;
};

// The outcome of verifying one trace, 21 fields in record order. The eight
// side-effect flags are always false.
struct AiSearchTrainingTraceVerificationReceipt {
  std::string schema;
  std::string engine;
  std::string status;  // "verified", "verified_but_ineligible" or "identity_mismatch"
  bool consistent = false;
  bool verified = false;
  bool safe_to_use_for_ai_search_trial_register = false;
  std::vector<std::string> mismatches;  // ascending by bytes
  std::string expected_receipt_fingerprint_sha256;
  std::string observed_receipt_fingerprint_sha256;
  std::string observed_body_fingerprint_sha256;
  std::string canonical_return_series_fingerprint_sha256;
  bool creates_run = false;
  bool opens_holdout = false;
  bool writes_ledger = false;
  bool writes_clipboard = false;
  bool opens_tradingview = false;
  bool publishes_report = false;
  bool places_orders = false;
  bool uses_network = false;
  std::string statement;
  std::string verification_fingerprint_sha256;
};

// Recomputes both fingerprints of `receipt` and compares them, the schema, the
// engine and the trace contract, and seals the result. Every difference is a
// mismatch name inside the receipt ("schema", "engine", "receipt_body",
// "durable_ledger_receipt_binding", "training_return_series",
// "receipt_contract"). Fails only when `expected_receipt_fingerprint` is not
// exactly 64 digits 0-9 and a-f (no trimming, no lower-casing).
EngineResult<AiSearchTrainingTraceVerificationReceipt> verify_ai_search_training_trace(
    const AiSearchTrainingTraceReceipt& receipt, std::string_view expected_receipt_fingerprint);

// Appends the verification receipt in record order with all 21 keys.
void write_ai_search_training_trace_verification_receipt(
    JsonWriter& writer, const AiSearchTrainingTraceVerificationReceipt& receipt);

// True when the input keeps the trace contract: identity texts are trace
// texts, the source kind is "world", "pine" or "native", the five fingerprints
// are lowercase SHA-256, the raw inner trial count is non-zero and equals the
// measured one, 1 to 10,000 finite returns, the inner count fits its status,
// and no holdout was used for selection.
bool validate_ai_search_training_trace_input(const AiSearchTrainingTraceInput& input);

// A trace text: non-empty, equal to itself with Unicode White_Space trimmed
// from both ends, at most 2048 bytes.
bool check_training_trace_text(std::string_view text);

// Exactly 64 digits 0-9 and a-f; otherwise fails with "AI search training
// trace {label} must be lowercase SHA-256."
EngineResult<void> check_training_trace_sha256(std::string_view text, std::string_view label);

// With the status "complete" the count must be present, finite, at least 1.0
// and at most the raw inner trial count + 1e-9; with any other status absent.
bool check_inner_effective_trial_count(std::optional<double> count, std::string_view status,
                                       std::uint64_t raw_inner_trial_count);

}  // namespace quorvane
