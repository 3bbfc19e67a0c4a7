// Verification of one training trace against the receipt fingerprint that its
// research ledger records.
#include <algorithm>
#include <cmath>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// The limit is in bytes, not characters, and it is inclusive: a 2048-byte proof key passes and a
// 2049-byte one fails.
constexpr std::size_t kMaximumTraceTextBytes = 2048;
// The limit is inclusive: a series of 10,000 returns passes and one of 10,001 fails the contract.
constexpr std::size_t kMaximumTrainingReturns = 10'000;
// This is the only canonicalDecimalPlaces value that trace_state_is_consistent accepts. A receipt
// declaring 11 fails as receipt_contract.
constexpr std::uint8_t kCanonicalDecimalPlaces = 12;

// verify picks one of these three statements. The first is used when there is no mismatch and the
// receipt is eligible, the second when there is no mismatch but it is ineligible, and the third
// when any mismatch was found.
constexpr std::string_view kVerifiedStatement =
    "The trace body, return series and immutable ledger binding agree. The training returns are "
    "safe to use only inside the declared AI search trial register.";
constexpr std::string_view kIneligibleStatement =
    "The trace identity is verified, but incomplete inner effective-trial evidence prevents use "
    "in the AI search trial register.";
constexpr std::string_view kMismatchStatement =
    "The trace differs from its canonical body or immutable ledger binding. Training returns "
    "remain blocked.";

// Copies the receipt fields that the input contract covers, so
// validate_ai_search_training_trace_input can judge a receipt by the same rules. The input's
// schema is set to the input-schema constant rather than copied, so the receipt's own schema is
// checked only in verify. Status, observation count, decimal places, eligibility, trainingOnly and
// both stored fingerprints are not copied. They are left to trace_state_is_consistent and to
// verify's fingerprint comparisons.
AiSearchTrainingTraceInput trace_input_from(const AiSearchTrainingTraceReceipt& r) {
  AiSearchTrainingTraceInput input;
  input.schema = kAiSearchTrainingTraceInputSchema;
  input.research_mission_id = r.research_mission_id;
  input.run_id = r.run_id;
  input.proof_key = r.proof_key;
  input.source_kind = r.source_kind;
  input.strategy_name = r.strategy_name;
  input.proof_dataset_fingerprint_sha256 = r.proof_dataset_fingerprint_sha256;
  input.training_scope_fingerprint_sha256 = r.training_scope_fingerprint_sha256;
  input.candidate_universe_fingerprint_sha256 = r.candidate_universe_fingerprint_sha256;
  input.selected_candidate_fingerprint_sha256 = r.selected_candidate_fingerprint_sha256;
  input.research_evidence_receipt_sha256 = r.research_evidence_receipt_sha256;
  input.return_series_method = r.return_series_method;
  input.raw_inner_trial_count = r.raw_inner_trial_count;
  input.measured_inner_trial_count = r.measured_inner_trial_count;
  input.inner_effective_trial_count = r.inner_effective_trial_count;
  input.inner_effective_trial_count_status = r.inner_effective_trial_count_status;
  input.inner_effective_trial_count_method = r.inner_effective_trial_count_method;
  input.aligned_training_returns = r.aligned_training_returns;
  input.holdout_used_for_selection = r.holdout_used_for_selection;
  return input;
}

// The receipt's state fields agree with what its inner accounting makes of it.
bool trace_state_is_consistent(const AiSearchTrainingTraceReceipt& r) {
  // Eligibility is derived rather than trusted: a count must be present, its status must be
  // "complete" and the raw and measured counts must agree. For example, the golden trace has count
  // 2.5, status "complete" and raw 3 equal to measured 3, so eligible is true.
  const bool eligible = r.inner_effective_trial_count.has_value() &&
                        r.inner_effective_trial_count_status == "complete" &&
                        r.raw_inner_trial_count == r.measured_inner_trial_count;
  // observationCount must equal the number of returns (7 in the golden trace), with trainingOnly
  // set and the holdout unused. The stored eligibility and status must then match the derived
  // value. An eligible receipt must carry status "complete", and an ineligible one
  // "incomplete_inner_effective_trials".
  return r.observation_count == r.aligned_training_returns.size() && r.training_only &&
         !r.holdout_used_for_selection && r.canonical_decimal_places == kCanonicalDecimalPlaces &&
         r.eligible_for_ai_search_trial_register == eligible &&
         r.status == (eligible ? "complete" : "incomplete_inner_effective_trials");
}

// Writes the names in the order given. verify sorts and de-duplicates them before they reach this
// function.
void write_mismatches_field(JsonWriter& writer, const std::vector<std::string>& mismatches) {
  writer.key("mismatches").begin_list();
  for (const std::string& name : mismatches) writer.text(name);
  writer.end_list();
}

}  // namespace

// A text passes when it is non-empty, at most 2048 bytes long, and unchanged by Unicode
// white-space trimming. " RUN-0001" fails because of its leading blank. A method name ending in
// U+3000 fails because trimming shortens it.
bool check_training_trace_text(std::string_view text) {
  return !text.empty() && text.size() <= kMaximumTraceTextBytes &&
         trim_unicode_white_space(text).size() == text.size();
}

// Returns an empty success or a failure whose message names the label. The test shows that
// format_engine_error adds a "Tolvex parse error: " prefix.
EngineResult<void> check_training_trace_sha256(std::string_view text, std::string_view label) {
  if (is_lowercase_sha256_hex(text)) return {};
  std::string message = "AI search training trace ";
  message += label;
  message += " must be lowercase SHA-256.";
  return engine_failure(std::move(message));
}

// When the status is anything but "complete", the count must be absent. When it is "complete", the
// count must be finite and between 1.0 and the raw count plus 1e-9. With a raw count of 3, the
// values 1.0, 3.0 and 3.0+1e-9 pass, while 0.999 and 3.0+1e-8 fail.
bool check_inner_effective_trial_count(std::optional<double> count, std::string_view status,
                                       std::uint64_t raw_inner_trial_count) {
  if (status != "complete") return !count.has_value();
  return count.has_value() && std::isfinite(*count) && *count >= 1.0 &&
         *count <= static_cast<double>(raw_inner_trial_count) + 1e-9;
}

// Runs its checks in order and returns false at the first failure, so it reports whether the
// contract holds but not which rule broke.
bool validate_ai_search_training_trace_input(const AiSearchTrainingTraceInput& input) {
  if (input.schema != kAiSearchTrainingTraceInputSchema) return false;
  for (const std::string* text :
       {&input.research_mission_id, &input.run_id, &input.proof_key, &input.strategy_name,
        &input.return_series_method, &input.inner_effective_trial_count_status,
        &input.inner_effective_trial_count_method}) {
    if (!check_training_trace_text(*text)) return false;
  }
  // The match is exact and case-sensitive: "pine" passes and "Native" fails.
  if (input.source_kind != "world" && input.source_kind != "pine" &&
      input.source_kind != "native") {
    return false;
  }
  for (const std::string* fingerprint :
       {&input.proof_dataset_fingerprint_sha256, &input.training_scope_fingerprint_sha256,
        &input.candidate_universe_fingerprint_sha256, &input.selected_candidate_fingerprint_sha256,
        &input.research_evidence_receipt_sha256}) {
    if (!is_lowercase_sha256_hex(*fingerprint)) return false;
  }
  // A raw count of zero fails even when the measured count agrees with it.
  if (input.raw_inner_trial_count == 0 ||
      input.raw_inner_trial_count != input.measured_inner_trial_count) {
    return false;
  }
  const std::vector<double>& returns = input.aligned_training_returns;
  // A single NaN or infinite value anywhere in the series fails the contract.
  if (returns.empty() || returns.size() > kMaximumTrainingReturns ||
      !std::all_of(returns.begin(), returns.end(), [](double v) { return std::isfinite(v); })) {
    return false;
  }
  if (!check_inner_effective_trial_count(input.inner_effective_trial_count,
                                         input.inner_effective_trial_count_status,
                                         input.raw_inner_trial_count)) {
    return false;
  }
  return !input.holdout_used_for_selection;
}

// Writes the 21 keys in a fixed order. verificationFingerprintSha256 is also written, and verify
// calls this function while that field still holds its default value. The hash therefore depends
// on every other field and on that default.
void write_ai_search_training_trace_verification_receipt(
    JsonWriter& writer, const AiSearchTrainingTraceVerificationReceipt& receipt) {
  writer.begin_object();
  writer.key("schema").text(receipt.schema);
  writer.key("engine").text(receipt.engine);
  writer.key("status").text(receipt.status);
  writer.key("consistent").boolean(receipt.consistent);
  writer.key("verified").boolean(receipt.verified);
  writer.key("safeToUseForAiSearchTrialRegister")
      .boolean(receipt.safe_to_use_for_ai_search_trial_register);
  write_mismatches_field(writer, receipt.mismatches);
  writer.key("expectedReceiptFingerprintSha256").text(receipt.expected_receipt_fingerprint_sha256);
  writer.key("observedReceiptFingerprintSha256").text(receipt.observed_receipt_fingerprint_sha256);
  writer.key("observedBodyFingerprintSha256").text(receipt.observed_body_fingerprint_sha256);
  writer.key("canonicalReturnSeriesFingerprintSha256")
      .text(receipt.canonical_return_series_fingerprint_sha256);
  writer.key("createsRun").boolean(receipt.creates_run);
  writer.key("opensHoldout").boolean(receipt.opens_holdout);
  writer.key("writesLedger").boolean(receipt.writes_ledger);
  writer.key("writesClipboard").boolean(receipt.writes_clipboard);
  writer.key("opensTradingview").boolean(receipt.opens_tradingview);
  writer.key("publishesReport").boolean(receipt.publishes_report);
  writer.key("placesOrders").boolean(receipt.places_orders);
  writer.key("usesNetwork").boolean(receipt.uses_network);
  writer.key("statement").text(receipt.statement);
  writer.key("verificationFingerprintSha256").text(receipt.verification_fingerprint_sha256);
  writer.end_object();
}

EngineResult<AiSearchTrainingTraceVerificationReceipt> verify_ai_search_training_trace(
    const AiSearchTrainingTraceReceipt& receipt, std::string_view expected_receipt_fingerprint) {
  // A malformed expected fingerprint is returned as an error before any comparison, not reported
  // as a mismatch. Upper-case text, 63 or 65 characters, surrounding blanks and the empty string
  // are all refused here.
  if (auto checked = check_training_trace_sha256(expected_receipt_fingerprint,
                                                 "expected training trace receipt");
      !checked) {
    return std::unexpected(std::move(checked).error());
  }

  std::vector<std::string> mismatches;
  // The return-series list is written once, for the body and the series.
  const std::string series_text = training_return_series_text(receipt.aligned_training_returns);
  // The body hash is compared against the receipt's stored fingerprint for receipt_body, and it is
  // also echoed back as the observed body fingerprint.
  const std::string body_fingerprint = hash_ai_search_training_trace_body(receipt, series_text);
  if (receipt.schema != kAiSearchTrainingTraceSchema) mismatches.emplace_back("schema");
  if (receipt.engine != kAiSearchTrainingTraceEngine) mismatches.emplace_back("engine");
  // Comparing the stored fingerprint both with the recomputed body and with the ledger's value
  // lets the two faults be told apart. An upper-cased stored fingerprint fails both comparisons.
  if (receipt.receipt_fingerprint_sha256 != body_fingerprint) {
    mismatches.emplace_back("receipt_body");
  }
  if (receipt.receipt_fingerprint_sha256 != expected_receipt_fingerprint) {
    mismatches.emplace_back("durable_ledger_receipt_binding");
  }
  // The series fingerprint is the SHA-256 of the same series text that went into the body hash.
  const std::string series_fingerprint = sha256_hex(series_text);
  if (receipt.training_return_series_fingerprint_sha256 != series_fingerprint) {
    mismatches.emplace_back("training_return_series");
  }
  // The state test runs only on an input that keeps the contract; either
  // failure is the same mismatch.
  if (!validate_ai_search_training_trace_input(trace_input_from(receipt)) ||
      !trace_state_is_consistent(receipt)) {
    // Because of the short-circuit ||, a failed validation skips the state test, and either
    // failure adds only one "receipt_contract" entry.
    mismatches.emplace_back("receipt_contract");
  }
  // Sorting puts the names in byte order whatever order the checks ran in. For example, four
  // faults come out as durable_ledger_receipt_binding, receipt_body, receipt_contract, schema.
  std::sort(mismatches.begin(), mismatches.end());
  mismatches.erase(std::unique(mismatches.begin(), mismatches.end()), mismatches.end());

  AiSearchTrainingTraceVerificationReceipt result;
  result.schema = kAiSearchTrainingTraceVerificationSchema;
  result.engine = kAiSearchTrainingTraceEngine;
  // consistent and verified always carry the same value. Being safe for the register additionally
  // needs the receipt's eligibility flag.
  const bool consistent = mismatches.empty();
  result.consistent = consistent;
  result.verified = consistent;
  result.safe_to_use_for_ai_search_trial_register =
      consistent && receipt.eligible_for_ai_search_trial_register;
  if (!consistent) {
    result.status = "identity_mismatch";
    result.statement = kMismatchStatement;
  } else if (receipt.eligible_for_ai_search_trial_register) {
    result.status = "verified";
    result.statement = kVerifiedStatement;
  } else {
    result.status = "verified_but_ineligible";
    result.statement = kIneligibleStatement;
  }
  result.mismatches = std::move(mismatches);
  result.expected_receipt_fingerprint_sha256 = expected_receipt_fingerprint;
  result.observed_receipt_fingerprint_sha256 = receipt.receipt_fingerprint_sha256;
  result.observed_body_fingerprint_sha256 = body_fingerprint;
  result.canonical_return_series_fingerprint_sha256 = series_fingerprint;
  // The hash is taken once every other field of result is filled. Its result is stored afterwards,
  // so the fingerprint does not cover itself.
  result.verification_fingerprint_sha256 = json_fingerprint([&](JsonWriter& writer) {
    write_ai_search_training_trace_verification_receipt(writer, result);
  });
  return result;
}

}  // namespace quorvane
