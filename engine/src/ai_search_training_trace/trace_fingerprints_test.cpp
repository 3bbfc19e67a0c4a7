#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "ai_search_training_trace/training_trace_testing.h"

namespace quorvane {
namespace {

// The golden trace's fingerprints, derived without this code: the canonical
// texts were written out by hand and hashed with `printf '%s' '<text>' |
// sha256sum`. The return series is
//   ["0.000122070312","-0.500000000000","-0.000000000000","0.100000000000",
//    "0.000000000000","3.000000000000","0.000366210938"]
// and the body is the 29 keys in byte order with that list, the inner count
// as the string "2.500000000000", "receiptFingerprintSha256":"" and every text
// as stored (the strategy name with a raw é, the statement with \" and \t):
//   {"alignedTrainingReturns":[…],"candidateUniverseFingerprintSha256":"3333…",
//    "canonicalDecimalPlaces":12,"eligibleForAiSearchTrialRegister":true,
//    "engine":"vesk_selected_training_return_trace_v1",
//    "holdoutUsedForSelection":false,"innerEffectiveTrialCount":"2.500000000000",
//    "innerEffectiveTrialCountMethod":"vesk_inner_effective_trials_v1",
//    "innerEffectiveTrialCountStatus":"complete","limitation":"…",
//    "measuredInnerTrialCount":3,"observationCount":7,
//    "proofDatasetFingerprintSha256":"1111…","proofKey":"PK-0001",
//    "rawInnerTrialCount":3,"receiptFingerprintSha256":"",
//    "researchEvidenceReceiptSha256":"5555…","researchMissionId":"MISSION-7",
//    "returnSeriesMethod":"aligned_daily_returns_v1","runId":"RUN-0001",
//    "schema":"quorvane.ai_search_training_trace.v1",
//    "selectedCandidateFingerprintSha256":"4444…","sourceKind":"native",
//    "statement":"…","status":"complete","strategyName":"Momentum café",
//    "trainingOnly":true,"trainingReturnSeriesFingerprintSha256":"c89a…",
//    "trainingScopeFingerprintSha256":"2222…"}
constexpr char kGoldenSeries[] = "c89a7a459bb196647971ca3da4304fbdd06533cf6e0352a35be720f01d6777fe";
constexpr char kGoldenBody[] = "a4d7a321f8f8a4aaca133eb1547e3c0a5cf196c1b27f1bb47670d705584ce787";
// sha256 of the two bytes [].
constexpr char kEmptySeries[] = "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945";

TEST(CanonicalDecimal, WorkedValues) {
  const std::string max_integer =
      "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
      "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
      "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
      "168738177180919299881250404026184124858368";
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {0.1, "0.100000000000"},
      {0.0, "0.000000000000"},
      {-0.0, "0.000000000000"},
      {0.0001220703125, "0.000122070312"},  // 2^-13, a tie: the even neighbour
      {0.0003662109375, "0.000366210938"},  // 3 * 2^-13, a tie: the even neighbour
      {-1e-13, "-0.000000000000"},
      {-6e-13, "-0.000000000001"},
      {7e-13, "0.000000000001"},
      {-0.5, "-0.500000000000"},
      {1.5, "1.500000000000"},
      {1e20, "100000000000000000000.000000000000"},
      {std::numeric_limits<double>::denorm_min(), "0.000000000000"},
      {-std::numeric_limits<double>::max(), "-" + max_integer + ".000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonical_decimal_text(c.value), c.text) << c.value;
  }
  const std::vector<double> series = {0.5, -0.0};
  EXPECT_EQ(canonical_decimal_strings(series),
            (std::vector<std::string>{"0.500000000000", "0.000000000000"}));
  EXPECT_EQ(canonical_decimal_values(series),
            (JsonList{JsonValue::text("0.500000000000"), JsonValue::text("0.000000000000")}));
}

TEST(TrainingTraceFingerprints, GoldenTrace) {
  const AiSearchTrainingTraceReceipt trace = test::training_trace_fixture();
  EXPECT_EQ(hash_training_return_series(trace.aligned_training_returns), kGoldenSeries);
  EXPECT_EQ(hash_ai_search_training_trace_body(trace), kGoldenBody);
  EXPECT_EQ(trace.training_return_series_fingerprint_sha256, kGoldenSeries);
  EXPECT_EQ(trace.receipt_fingerprint_sha256, kGoldenBody);
  EXPECT_EQ(hash_training_return_series({}), kEmptySeries);
}

// The body as the value route builds it: the value form with the own
// fingerprint emptied and both float-bearing keys in canonical decimal texts,
// fingerprinted in sorted key order.
std::string body_fingerprint_by_value(const AiSearchTrainingTraceReceipt& trace) {
  JsonValue value = ai_search_training_trace_receipt_to_value(trace);
  JsonObject& body = *value.if_object();
  body.insert("receiptFingerprintSha256", JsonValue::text(""));
  body.insert("alignedTrainingReturns",
              JsonValue::list(canonical_decimal_values(trace.aligned_training_returns)));
  body.insert("innerEffectiveTrialCount",
              trace.inner_effective_trial_count
                  ? JsonValue::text(canonical_decimal_text(*trace.inner_effective_trial_count))
                  : JsonValue::null());
  return sorted_key_fingerprint(value);
}

// The fingerprints are written straight into the hash, the return-series list
// once for both; they equal the fingerprints of the value route, also for a
// list longer than what the writer buffers before hashing.
TEST(TrainingTraceFingerprints, EqualTheValueRoute) {
  using Trace = AiSearchTrainingTraceReceipt;
  const struct {
    const char* name;
    void (*mutate)(Trace&);
  } cases[] = {
      {"golden", [](Trace&) {}},
      {"no inner count", [](Trace& t) { t.inner_effective_trial_count.reset(); }},
      {"no returns", [](Trace& t) { t.aligned_training_returns.clear(); }},
      {"non-finite values",
       [](Trace& t) {
         t.aligned_training_returns.push_back(-std::numeric_limits<double>::infinity());
         t.aligned_training_returns.push_back(std::numeric_limits<double>::quiet_NaN());
         t.inner_effective_trial_count = std::numeric_limits<double>::infinity();
       }},
      {"10,000 returns",
       [](Trace& t) {
         for (int i = 0; i < 10'000; ++i) t.aligned_training_returns.push_back(i * -1e-3 / 7.0);
       }},
      {"escaped texts",
       [](Trace& t) {
         t.run_id = "run\\\"\x01";
         t.receipt_fingerprint_sha256 = "stored";
       }},
  };
  for (const auto& c : cases) {
    Trace trace = test::training_trace_fixture();
    c.mutate(trace);
    EXPECT_EQ(hash_ai_search_training_trace_body(trace), body_fingerprint_by_value(trace))
        << c.name;
    EXPECT_EQ(hash_training_return_series(trace.aligned_training_returns),
              sha256_hex(canonical_json(
                  JsonValue::list(canonical_decimal_values(trace.aligned_training_returns)))))
        << c.name;
  }
}

TEST(TrainingTraceFingerprints, WhatTheBodyCovers) {
  using Trace = AiSearchTrainingTraceReceipt;
  const struct {
    const char* name;
    void (*mutate)(Trace&);
    bool body_changes;
    bool series_changes;
  } cases[] = {
      {"stored receipt fingerprint", [](Trace& t) { t.receipt_fingerprint_sha256 = "x"; }, false,
       false},
      {"returns equal to 12 digits",
       [](Trace& t) {
         t.aligned_training_returns[3] = 0.1000000000001;
         t.aligned_training_returns[4] = 0.0;
       },
       false, false},
      {"inner count equal to 12 digits",
       [](Trace& t) { t.inner_effective_trial_count = 2.5 + 1e-14; }, false, false},
      {"statement", [](Trace& t) { t.statement += "."; }, true, false},
      {"limitation", [](Trace& t) { t.limitation.clear(); }, true, false},
      {"stored series fingerprint",
       [](Trace& t) { t.training_return_series_fingerprint_sha256 = kEmptySeries; }, true, false},
      {"decimal places", [](Trace& t) { t.canonical_decimal_places = 11; }, true, false},
      {"inner count absent", [](Trace& t) { t.inner_effective_trial_count.reset(); }, true, false},
      {"a return's sign below 1e-12", [](Trace& t) { t.aligned_training_returns[2] = 1e-13; }, true,
       true},
      {"one return fewer", [](Trace& t) { t.aligned_training_returns.pop_back(); }, true, true},
  };
  const Trace golden = test::training_trace_fixture();
  for (const auto& c : cases) {
    Trace trace = golden;
    c.mutate(trace);
    EXPECT_EQ(hash_ai_search_training_trace_body(trace) != kGoldenBody, c.body_changes) << c.name;
    EXPECT_EQ(hash_training_return_series(trace.aligned_training_returns) != kGoldenSeries,
              c.series_changes)
        << c.name;
  }

  // The value form keeps every key: numbers for floats, null for no count.
  Trace sparse = golden;
  sparse.inner_effective_trial_count.reset();
  sparse.aligned_training_returns = {1.0, std::numeric_limits<double>::infinity()};
  const JsonValue value = ai_search_training_trace_receipt_to_value(sparse);
  EXPECT_EQ(value.if_object()->size(), 29U);
  EXPECT_TRUE(value.if_object()->find("innerEffectiveTrialCount")->is_null());
  EXPECT_EQ(canonical_json(*value.if_object()->find("alignedTrainingReturns")), "[1.0,null]");
}

}  // namespace
}  // namespace quorvane
