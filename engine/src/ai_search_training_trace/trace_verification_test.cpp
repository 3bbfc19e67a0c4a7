/*
 * Tests verify_ai_search_training_trace against the golden fixture. The unchanged trace must
 * verify, and its verification fingerprint must equal a hash computed by hand and come out the
 * same on a second run. A table of changed traces checks which mismatch names and status each
 * change produces, along with the derived flags and echoed fingerprints. The remaining tests cover
 * the statements, binding to a different ledger value, and rejection of a malformed expected
 * fingerprint. Each table case starts from a fresh fixture, applies its change, optionally reseals
 * the trace, and picks the expected ledger fingerprint according to its Seal.
 */
#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "ai_search_training_trace/training_trace_testing.h"

namespace quorvane {
namespace {

// The verification receipt of the golden trace, derived without this code: its
// 21 keys written out by hand in record order with the golden fingerprints,
// "mismatches":[], the eight flags false, the "verified" statement and
// "verificationFingerprintSha256":"", hashed with `printf '%s' … | sha256sum`.
constexpr char kGoldenVerification[] =
    "8d2e6d0833dec3f6a204b999b9446a4dc2d40fae3a69d149cd952e0214dade7a";

using Trace = AiSearchTrainingTraceReceipt;

// Makes the golden trace ineligible but consistent: no complete inner count.
void make_ineligible(Trace& t) {
  // "partial" is not "complete", so the count must be absent. Clearing eligibility and setting the
  // matching status keeps the state consistent. Once resealed, the trace verifies as
  // "verified_but_ineligible".
  t.inner_effective_trial_count.reset();
  t.inner_effective_trial_count_status = "partial";
  t.eligible_for_ai_search_trial_register = false;
  t.status = "incomplete_inner_effective_trials";
}

// Keeps observationCount equal to the series length, so only the length and value rules of the
// series are under test.
void set_returns(Trace& t, std::size_t count, double value) {
  t.aligned_training_returns.assign(count, value);
  t.observation_count = count;
}

TEST(TrainingTraceVerification, GoldenTraceVerifies) {
  const Trace trace = test::training_trace_fixture();
  const auto receipt = verify_ai_search_training_trace(trace, trace.receipt_fingerprint_sha256);
  ASSERT_TRUE(receipt) << receipt.error().text;
  EXPECT_EQ(receipt->schema, "quorvane.ai_search_training_trace_verification.v1");
  EXPECT_EQ(receipt->engine, "vesk_selected_training_return_trace_v1");
  EXPECT_EQ(receipt->status, "verified");
  EXPECT_TRUE(receipt->consistent && receipt->verified &&
              receipt->safe_to_use_for_ai_search_trial_register);
  EXPECT_TRUE(receipt->mismatches.empty());
  // These two are equal only because the fixture was resealed after all its fields were set.
  EXPECT_EQ(receipt->observed_body_fingerprint_sha256, trace.receipt_fingerprint_sha256);
  EXPECT_EQ(receipt->canonical_return_series_fingerprint_sha256,
            trace.training_return_series_fingerprint_sha256);
  EXPECT_EQ(receipt->statement,
            "The trace body, return series and immutable ledger binding agree. The training "
            "returns are safe to use only inside the declared AI search trial register.");
  EXPECT_EQ(receipt->verification_fingerprint_sha256, kGoldenVerification);

  // A second run must give the same fingerprint, which shows that the verification result is
  // deterministic.
  const auto again = verify_ai_search_training_trace(trace, trace.receipt_fingerprint_sha256);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->verification_fingerprint_sha256, kGoldenVerification);
}

TEST(TrainingTraceVerification, MismatchesOfChangedTraces) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::string> none;
  const std::vector<std::string> contract = {"receipt_contract"};
  // How a changed trace is sealed, and which fingerprint its ledger expects.
  enum Seal {
    kResealed,     // both fingerprints recomputed; the ledger expects the new one
    kAsChanged,    // fingerprints left as they are; the ledger expects the stored one
    kGoldenLedger  // fingerprints left as they are; the ledger expects the golden one
  };
  struct Case {
    const char* name;
    void (*mutate)(Trace&);
    Seal seal;
    std::vector<std::string> mismatches;
    // A null status stands for "identity_mismatch"; the loop substitutes it.
    const char* status;
  };
  const Case cases[] = {
      {"unchanged", [](Trace&) {}, kAsChanged, none, "verified"},
      {"ineligible", make_ineligible, kResealed, none, "verified_but_ineligible"},
      {"statement edited",
       [](Trace& t) { t.statement = "edited"; },
       kAsChanged,
       {"receipt_body"},
       nullptr},
      {"limitation edited",
       [](Trace& t) { t.limitation += " "; },
       kAsChanged,
       {"receipt_body"},
       nullptr},
      {"another schema",
       [](Trace& t) { t.schema = "quorvane.ai_search_training_trace.v2"; },
       kResealed,
       {"schema"},
       nullptr},
      {"another engine",
       [](Trace& t) { t.engine = "VESK_selected_training_return_trace_v1"; },
       kResealed,
       {"engine"},
       nullptr},
      {"series no longer matches its fingerprint",
       [](Trace& t) {
         // The body is rehashed while the stale series fingerprint is kept. The body and ledger
         // checks therefore agree under kAsChanged, and only the series comparison fails.
         t.aligned_training_returns[0] = 0.25;
         t.receipt_fingerprint_sha256 = hash_ai_search_training_trace_body(t);
       },
       kAsChanged,
       {"training_return_series"},
       nullptr},
      {"stored fingerprint in upper case",
       [](Trace& t) {
         // The stored fingerprint is upper-cased. It then differs from the lowercase body hash and
         // from the golden ledger value, but the contract does not check it, so exactly two
         // mismatches appear.
         for (char& c : t.receipt_fingerprint_sha256) {
           c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         }
       },
       kGoldenLedger,
       {"durable_ledger_receipt_binding", "receipt_body"},
       nullptr},
      {"several faults in byte order",
       [](Trace& t) {
         // The new schema gives "schema", and 8 observations against 7 returns gives
         // "receipt_contract". A stored fingerprint of 64 zeros matches neither the body hash nor
         // the golden ledger value. The expected list is written in byte order.
         t.schema = "other";
         t.observation_count = 8;
         t.receipt_fingerprint_sha256 = std::string(64, '0');
       },
       kGoldenLedger,
       {"durable_ledger_receipt_binding", "receipt_body", "receipt_contract", "schema"},
       nullptr},
      // Faults of the contract alone, in resealed traces.
      {"observation count off by one", [](Trace& t) { t.observation_count = 6; }, kResealed,
       contract, nullptr},
      {"11 decimal places", [](Trace& t) { t.canonical_decimal_places = 11; }, kResealed, contract,
       nullptr},
      {"not training only", [](Trace& t) { t.training_only = false; }, kResealed, contract,
       nullptr},
      {"holdout used", [](Trace& t) { t.holdout_used_for_selection = true; }, kResealed, contract,
       nullptr},
      {"source kind Native", [](Trace& t) { t.source_kind = "Native"; }, kResealed, contract,
       nullptr},
      {"source kind pine", [](Trace& t) { t.source_kind = "pine"; }, kResealed, none, "verified"},
      {"Run ID with a leading blank", [](Trace& t) { t.run_id = " RUN-0001"; }, kResealed, contract,
       nullptr},
      {"method ending in U+3000",
       [](Trace& t) { t.inner_effective_trial_count_method += "\xe3\x80\x80"; }, kResealed,
       contract, nullptr},
      {"empty strategy name", [](Trace& t) { t.strategy_name.clear(); }, kResealed, contract,
       nullptr},
      {"proof key of 2048 bytes", [](Trace& t) { t.proof_key.assign(2048, 'k'); }, kResealed, none,
       "verified"},
      {"proof key of 2049 bytes", [](Trace& t) { t.proof_key.assign(2049, 'k'); }, kResealed,
       contract, nullptr},
      {"upper-case scope fingerprint",
       [](Trace& t) { t.training_scope_fingerprint_sha256 = std::string(64, 'A'); }, kResealed,
       contract, nullptr},
      {"no inner trials",
       [](Trace& t) {
         // make_ineligible runs first so that the inner count rule holds. The zero raw count is
         // then the only rule that fails.
         make_ineligible(t);
         t.raw_inner_trial_count = t.measured_inner_trial_count = 0;
       },
       kResealed, contract, nullptr},
      {"raw and measured inner counts differ",
       [](Trace& t) {
         // A measured count of 2 against a raw count of 3 fails the contract even though the
         // receipt is already ineligible.
         make_ineligible(t);
         t.measured_inner_trial_count = 2;
       },
       kResealed, contract, nullptr},
      {"no returns", [](Trace& t) { set_returns(t, 0, 0.0); }, kResealed, contract, nullptr},
      {"10,000 returns", [](Trace& t) { set_returns(t, 10'000, 0.5); }, kResealed, none,
       "verified"},
      {"10,001 returns", [](Trace& t) { set_returns(t, 10'001, 0.5); }, kResealed, contract,
       nullptr},
      {"a NaN return", [](Trace& t) { t.aligned_training_returns[1] = kNaN; }, kResealed, contract,
       nullptr},
      // The inner count rule.
      {"complete count 0.999", [](Trace& t) { t.inner_effective_trial_count = 0.999; }, kResealed,
       contract, nullptr},
      {"complete count 1.0", [](Trace& t) { t.inner_effective_trial_count = 1.0; }, kResealed, none,
       "verified"},
      {"complete count equal to the raw count",
       [](Trace& t) { t.inner_effective_trial_count = 3.0; }, kResealed, none, "verified"},
      {"complete count raw + 1e-9", [](Trace& t) { t.inner_effective_trial_count = 3.0 + 1e-9; },
       kResealed, none, "verified"},
      {"complete count above raw + 1e-9",
       [](Trace& t) { t.inner_effective_trial_count = 3.0 + 1e-8; }, kResealed, contract, nullptr},
      {"complete without a count",
       [](Trace& t) {
         // The status stays "complete", so check_inner_effective_trial_count requires a count. Its
         // absence fails the contract even though eligibility and status agree with each other.
         t.inner_effective_trial_count.reset();
         t.eligible_for_ai_search_trial_register = false;
         t.status = "incomplete_inner_effective_trials";
       },
       kResealed, contract, nullptr},
      {"count with another status",
       [](Trace& t) {
         // A count under a non-complete status fails, because any status other than "complete"
         // must come with no count.
         make_ineligible(t);
         t.inner_effective_trial_count = 2.0;
       },
       kResealed, contract, nullptr},
      // The state of the receipt against its inner accounting.
      {"marked eligible without complete evidence",
       [](Trace& t) {
         // Every other field is consistent with ineligibility, so only the flag disagrees with the
         // derived eligibility.
         make_ineligible(t);
         t.eligible_for_ai_search_trial_register = true;
       },
       kResealed, contract, nullptr},
      {"marked ineligible with complete evidence",
       [](Trace& t) {
         // The count is present and complete with raw equal to measured, so the derived
         // eligibility is true and the cleared flag disagrees with it.
         t.eligible_for_ai_search_trial_register = false;
         t.status = "incomplete_inner_effective_trials";
       },
       kResealed, contract, nullptr},
      {"status not following eligibility",
       [](Trace& t) { t.status = "incomplete_inner_effective_trials"; }, kResealed, contract,
       nullptr},
  };
  // Every case gets its own fixture, so no change leaks into the next case.
  for (const Case& c : cases) {
    Trace trace = test::training_trace_fixture();
    c.mutate(trace);
    if (c.seal == kResealed) test::reseal_training_trace(trace);
    // Under kGoldenLedger the ledger expects the untouched fixture's fingerprint. Under the other
    // seals it expects whatever the changed trace now stores.
    const std::string expected = c.seal == kGoldenLedger
                                     ? test::training_trace_fixture().receipt_fingerprint_sha256
                                     : trace.receipt_fingerprint_sha256;
    const auto receipt = verify_ai_search_training_trace(trace, expected);
    ASSERT_TRUE(receipt) << c.name << ": " << receipt.error().text;
    EXPECT_EQ(receipt->mismatches, c.mismatches) << c.name;
    const std::string status = c.status ? c.status : "identity_mismatch";
    EXPECT_EQ(receipt->status, status) << c.name;
    EXPECT_EQ(receipt->verified, c.mismatches.empty()) << c.name;
    EXPECT_EQ(receipt->consistent, c.mismatches.empty()) << c.name;
    // Only "verified" is safe; "verified_but_ineligible" is consistent but not safe.
    EXPECT_EQ(receipt->safe_to_use_for_ai_search_trial_register, status == "verified") << c.name;
    EXPECT_EQ(receipt->engine, "vesk_selected_training_return_trace_v1") << c.name;
    EXPECT_EQ(receipt->observed_receipt_fingerprint_sha256, trace.receipt_fingerprint_sha256)
        << c.name;
    // The observed body fingerprint must be the hash of the changed trace, whether or not that
    // trace was resealed.
    EXPECT_EQ(receipt->observed_body_fingerprint_sha256, hash_ai_search_training_trace_body(trace))
        << c.name;
  }
}

TEST(TrainingTraceVerification, StatementsAndBindingToTheLedger) {
  Trace trace = test::training_trace_fixture();
  // Sixty-four 'a' characters form well-formed lowercase hex that differs from the stored
  // fingerprint. Only the ledger binding fails, and the expected value is echoed back.
  const auto bound = verify_ai_search_training_trace(trace, std::string(64, 'a'));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->mismatches, std::vector<std::string>{"durable_ledger_receipt_binding"});
  EXPECT_EQ(bound->expected_receipt_fingerprint_sha256, std::string(64, 'a'));
  EXPECT_EQ(bound->statement,
            "The trace differs from its canonical body or immutable ledger binding. Training "
            "returns remain blocked.");

  // The trace is resealed after being made ineligible, so the only thing that changes is the
  // eligibility outcome and with it the statement.
  make_ineligible(trace);
  test::reseal_training_trace(trace);
  const auto ineligible = verify_ai_search_training_trace(trace, trace.receipt_fingerprint_sha256);
  ASSERT_TRUE(ineligible);
  EXPECT_EQ(ineligible->statement,
            "The trace identity is verified, but incomplete inner effective-trial evidence "
            "prevents use in the AI search trial register.");
}

TEST(TrainingTraceVerification, ExpectedFingerprintMustBeLowercaseSha256) {
  const Trace trace = test::training_trace_fixture();
  const std::string good = trace.receipt_fingerprint_sha256;
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each of these is refused before any comparison and gives the same error text, including the
  // empty string.
  for (const std::string& expected :
       {upper, good.substr(0, 63), good + "a", good + " ", " " + good, std::string()}) {
    const auto receipt = verify_ai_search_training_trace(trace, expected);
    ASSERT_FALSE(receipt) << expected;
    EXPECT_EQ(format_engine_error(receipt.error()),
              "Tolvex parse error: AI search training trace expected training trace receipt must "
              "be lowercase SHA-256.");
  }
}

}  // namespace
}  // namespace quorvane
