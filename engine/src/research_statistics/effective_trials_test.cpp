/*
 * Checks the estimator against hand-worked correlation cases, its input checks and their order,
 * NaN from overflowing sums, identical reports for every processor count, the number of threads
 * started, the streamed and cached matrix fingerprint, and the two written forms of the report.
 * Most tests go through compute, which uses the machine's processor count.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/testing/thread_count.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {
namespace {

using Series = std::vector<std::vector<double>>;

// Centered, mutually orthogonal vectors of equal norm: correlations of their
// linear combinations are known exactly.
const std::vector<double> kE1 = {1, -1, 1, -1};
const std::vector<double> kE2 = {1, 1, -1, -1};
const std::vector<double> kE3 = {1, -1, -1, 1};

// Each basis vector has mean zero and squared norm 4, so the correlation of two combinations is
// the cosine of their coefficient vectors; for example, (1,0,0) and (0.6,0.8,0) give 0.6.
std::vector<double> combine(double a, double b, double c) {
  std::vector<double> out(4);
  for (int k = 0; k < 4; ++k) out[k] = a * kE1[k] + b * kE2[k] + c * kE3[k];
  return out;
}

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A missing report fails the test with the engine's message, and an empty report comes back so
// later checks fail instead of reading an error.
EffectiveTrialReport compute(Series series, std::uint64_t overlap = 3) {
  EffectiveTrialInput input;
  input.candidate_return_series = std::move(series);
  input.minimum_pair_overlap = overlap;
  auto report = compute_effective_trial_count(input);
  EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().text);
  return report ? *report : EffectiveTrialReport{};
}

// An absent optional prints as "null", the form the case table uses for a missing estimate,
// minimum or maximum.
std::string text_of(const std::optional<double>& value) {
  return value ? float_text(*value) : "null";
}

TEST(EffectiveTrials, WorkedCases) {
  struct Case {
    const char* name;
    Series series;
    std::uint64_t overlap;
    const char* status;
    const char* estimate;
    std::uint64_t pairs;
    const char* average;
    const char* minimum;
    const char* maximum;
  };
  // With c, (-0.2, -0.35, c) is a unit vector, so the third series correlates -0.2 with the first
  // and 0.6·-0.2 + 0.8·-0.35 = -0.4 with the second; positive parts sum to 0.6, the average over 3
  // pairs is 0.2, and the estimate is 3 / (2·0.2 + 1) = 2.142857.
  const double c = std::sqrt(1.0 - 0.04 - 0.35 * 0.35);
  // In "one, one half and zero" the 4-value prefixes give r = 1 (kE1 with kE1) and r = 0.5, while
  // the 8-value pair's cross sum is 0.5·4 − 0.5·4 = 0 across its halves; the average is then 1.5 /
  // 3 = 0.5 and the estimate 3 / 2 = 1.5, and "opposite" keeps r = −1, which adds nothing, giving
  // 2 / 1 = 2.
  const Case cases[] = {
      {"no series", {}, 3, "insufficient_candidates", "null", 0, "0.0", "null", "null"},
      {"one empty series", {{}}, 3, "complete", "1.0", 0, "0.0", "null", "null"},
      {"identical", {{1, 2, 4, 8}, {1, 2, 4, 8}}, 3, "complete", "1.0", 1, "1.0", "1.0", "1.0"},
      {"opposite", {{1, 2, 4}, {-1, -2, -4}}, 3, "complete", "2.0", 1, "0.0", "-1.0", "-1.0"},
      {"one, one half and zero",
       {kE1, concat(kE1, kE1), concat(combine(0.5, std::sqrt(0.75), 0), combine(-0.5, 0, 0))},
       3,
       "complete",
       "1.5",
       3,
       "0.5",
       "0.0",
       "1.0"},
      {"0.6, -0.2 and -0.4",
       {combine(1, 0, 0), combine(0.6, 0.8, 0), combine(-0.2, -0.35, c)},
       3,
       "complete",
       "2.142857",
       3,
       "0.2",
       "-0.4",
       "0.6"},
      {"all constant",
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3, 4}},
       3,
       "insufficient_variation",
       "null",
       0,
       "0.0",
       "null",
       "null"},
      {"prefixes shorter than the overlap",
       {{1, 2, 3}, {1, 2, 3, 4}},
       4,
       "insufficient_variation",
       "null",
       0,
       "0.0",
       "null",
       "null"},
      {"only the common prefix counts",
       {{1, 2, 3, 4, 5}, concat({1, 2, 3, 4, 5}, {9, -9, 9, -9})},
       5,
       "complete",
       "1.0",
       1,
       "1.0",
       "1.0",
       "1.0"},
      {"tiny negative correlation rounds to negative zero",
       {kE1, combine(-4e-7, 1, 0)},
       3,
       "complete",
       "2.0",
       1,
       "0.0",
       "-0.0",
       "-0.0"},
  };
  // One empty series still completes with estimate 1 because n == 1 is decided before any pair.
  // Constant series, including the 4-value one whose 3-value prefix is constant, have a zero
  // denominator and leave no pair, hence insufficient_variation.
  for (const Case& t : cases) {
    const EffectiveTrialReport r = compute(t.series, t.overlap);
    SCOPED_TRACE(t.name);
    EXPECT_EQ(r.status, t.status);
    EXPECT_EQ(r.raw_trial_count, t.series.size());
    EXPECT_EQ(text_of(r.effective_trial_count), t.estimate);
    EXPECT_EQ(r.pair_count, t.pairs);
    EXPECT_EQ(float_text(r.average_positive_pairwise_correlation), t.average);
    EXPECT_EQ(text_of(r.minimum_pairwise_correlation), t.minimum);
    EXPECT_EQ(text_of(r.maximum_pairwise_correlation), t.maximum);
    EXPECT_EQ(r.minimum_pair_overlap, t.overlap);
  }
}

TEST(EffectiveTrials, ReportWithNoSeriesMatchesIndependentDigest) {
  // With no series, the matrix text is the empty list and the report takes the
  // insufficient_candidates path, so both digests depend only on fixed content.
  const EffectiveTrialReport r = compute({});
  // printf '%s' '[]' | sha256sum
  EXPECT_EQ(r.candidate_matrix_fingerprint_sha256,
            "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
  // The record-order text written out by hand from the field table, then sha256sum.
  EXPECT_EQ(r.receipt_fingerprint_sha256,
            "9ce6fd0299392e03ac5836eac9e088aace4597f66766be809b9a063bee217278");
  // These lengths pin the assumption and limitation texts that enter the receipt digest.
  EXPECT_EQ(r.assumption.size(), 154u);
  EXPECT_EQ(r.limitation.size(), 199u);
}

TEST(EffectiveTrials, ReportsTheFirstFailingCheck) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<std::string> fingerprint;
    std::uint64_t overlap;
    Series series;
    const char* message;  // nullptr: succeeds
  };
  const std::string upper(64, 'A');
  // The first case breaks all three checks and the fifth breaks two, so each must report the
  // earliest. The last case shows an upper-case fingerprint passing and an overlap of exactly
  // 1,000,000 accepted.
  const Case cases[] = {
      {std::string(63, 'a'), 2, {{nan}}, "Research input fingerprint must be SHA-256."},
      {std::string(65, 'a'), 3, {}, "Research input fingerprint must be SHA-256."},
      {std::string(63, 'a') + "g", 3, {}, "Research input fingerprint must be SHA-256."},
      {" " + std::string(64, 'a'), 3, {}, "Research input fingerprint must be SHA-256."},
      {std::nullopt, 2, {{nan}}, "Effective-trial overlap must be between 3 and 1,000,000."},
      {std::nullopt, 0, {}, "Effective-trial overlap must be between 3 and 1,000,000."},
      {std::nullopt, 1'000'001, {}, "Effective-trial overlap must be between 3 and 1,000,000."},
      {std::nullopt, 3, {{nan}}, "Candidate return series must contain only finite values."},
      {std::nullopt,
       3,
       {{1, 2, 3}, {std::numeric_limits<double>::infinity()}},
       "Candidate return series must contain only finite values."},
      {upper, 1'000'000, {}, nullptr},
  };
  for (const Case& c : cases) {
    EffectiveTrialInput input{c.series, c.fingerprint, c.overlap};
    const auto report = compute_effective_trial_count(input);
    if (c.message == nullptr) {
      ASSERT_TRUE(report.has_value());
      EXPECT_EQ(report->input_fingerprint_sha256, upper);  // kept as given
    } else {
      ASSERT_FALSE(report.has_value()) << c.message;
      // Every check raises a Parse error, so the display is the Parse prefix plus the message.
      EXPECT_EQ(format_engine_error(report.error()),
                std::string("Tolvex parse error: ") + c.message);
    }
  }
}

TEST(EffectiveTrials, OverflowingSumsGiveNotANumberThatCountsButAddsNothing) {
  // Squared deviations overflow to infinity, and the cross sum meets +inf then −inf and becomes
  // NaN. NaN / inf is NaN: it passes the denominator test and the clamp, counts as a pair, adds
  // nothing to the positive sum, and never replaces the infinite starting minimum, which the JSON
  // form writes as null.
  const EffectiveTrialReport r = compute({{1e200, -1e200, 1e200}, {1e200, 1e200, -1e200}});
  EXPECT_EQ(r.status, "complete");
  EXPECT_EQ(r.pair_count, 1u);
  EXPECT_EQ(text_of(r.effective_trial_count), "2.0");
  EXPECT_EQ(float_text(r.average_positive_pairwise_correlation), "0.0");
  ASSERT_TRUE(r.minimum_pairwise_correlation.has_value());
  EXPECT_EQ(*r.minimum_pairwise_correlation, std::numeric_limits<double>::infinity());
  const std::string text = canonical_json(effective_trial_report_to_value(r));
  EXPECT_NE(text.find("\"minimumPairwiseCorrelation\":null"), std::string::npos);
}

// `count` series of pseudo-random values in [-0.5, 0.5), the first of
// `length` values and each next one a value longer.
Series random_series(std::size_t count, std::size_t length) {
  Series series;
  std::uint64_t state = 12345;
  for (std::size_t s = 0; s < count; ++s) {
    std::vector<double> values;
    for (std::size_t k = 0; k < length + s; ++k) {
      // A 64-bit linear congruential step from a fixed seed, so every run sees the same series;
      // the top 53 bits divided by 2^53 fall in [0, 1).
      state = state * 6364136223846793005u + 1442695040888963407u;
      values.push_back(static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
    }
    series.push_back(values);
  }
  return series;
}

TEST(EffectiveTrials, ReportIsIdenticalForEveryProcessorCount) {
  EffectiveTrialInput input;
  input.minimum_pair_overlap = 3;
  input.input_fingerprint = std::string(64, 'b');
  // Nine series of lengths 50 to 58 give 36 pairs with differing prefix lengths; at 64 processors
  // the workers are capped at 36, one pair each.
  input.candidate_return_series = random_series(9, 50);
  const auto one = compute_effective_trial_count(input, 1);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->pair_count, 36u);
  for (std::size_t processors : {2u, 3u, 4u, 7u, 64u}) {
    const auto many = compute_effective_trial_count(input, processors);
    ASSERT_TRUE(many.has_value());
    EXPECT_TRUE(effective_trial_reports_equal(*one, *many)) << processors;
    EXPECT_EQ(one->receipt_fingerprint_sha256, many->receipt_fingerprint_sha256);
  }
}

// One worker per chunk of pairs and no other thread: W = min(P, C) workers
// would cut P = 10 pairs into chunks of 3, so 4 of them; P = 6 pairs on 4
// processors into chunks of 2, so 3.
TEST(EffectiveTrials, StartsOneThreadPerChunkOfPairsAndNoOther) {
  struct Case {
    std::size_t series;
    std::size_t processors;
    std::uint64_t threads;
  };
  // Zero or one series start no worker; 32 series give 496 pairs, cut into 8 chunks of 62 on 8
  // processors.
  const Case cases[] = {{0, 8, 0}, {1, 8, 0}, {2, 8, 1}, {5, 4, 4}, {4, 4, 3}, {32, 8, 8}};
  for (const Case& c : cases) {
    const EffectiveTrialInput input{random_series(c.series, 20), std::nullopt, 3};
    const std::uint64_t before = threads_started();
    ASSERT_TRUE(compute_effective_trial_count(input, c.processors).has_value());
    EXPECT_EQ(threads_started() - before, c.threads) << c.series << " series";
  }
}

// Long series are hashed in pieces as their text is written, or taken from a
// float list cache; either way the fingerprint is the digest of the whole text.
TEST(EffectiveTrials, MatrixFingerprintIsTheDigestOfTheWholeMatrixText) {
  EffectiveTrialInput input;
  input.minimum_pair_overlap = 3;
  input.candidate_return_series = random_series(3, 9'000);
  // A one-value negative-zero series goes second, so the text must keep its sign, and its pairs
  // fall short of the overlap.
  input.candidate_return_series.insert(input.candidate_return_series.begin() + 1, {-0.0});
  std::string text = "[";
  for (const std::vector<double>& values : input.candidate_return_series) {
    text += text.size() == 1 ? "[" : ",[";
    for (std::size_t k = 0; k < values.size(); ++k) text += (k ? "," : "") + float_text(values[k]);
    text += "]";
  }
  text += "]";
  // The text exceeds 3 × 64 KiB, enough that the long series are hashed in pieces.
  ASSERT_GT(text.size(), 3u * 64 * 1024);
  const std::string expected = sha256_hex(text);

  FloatListTextCache cache;
  for (std::size_t processors : {1u, 4u}) {
    const auto streamed = compute_effective_trial_count(input, processors);
    const auto cached = compute_effective_trial_count(input, processors, &cache);
    ASSERT_TRUE(streamed.has_value() && cached.has_value());
    EXPECT_EQ(streamed->candidate_matrix_fingerprint_sha256, expected);
    EXPECT_EQ(cached->candidate_matrix_fingerprint_sha256, expected);
  }
}

TEST(EffectiveTrials, WrittenFormsCarryTheSameContent) {
  const EffectiveTrialReport r = compute({{1, 2, 4}, {2, 1, 7}, {0, 0, 1}});
  std::string record;
  CanonicalWriter w(record);
  write_effective_trial_report(w, r);
  const std::string sorted = canonical_json(effective_trial_report_to_value(r));
  EXPECT_EQ(record.size(), sorted.size());
  EXPECT_EQ(sorted.rfind("{\"assumption\":", 0), 0u);
  EXPECT_TRUE(effective_trial_reports_equal(r, r));

  EffectiveTrialReport changed = r;
  changed.average_positive_pairwise_correlation = -0.0;
  EffectiveTrialReport zero = r;
  zero.average_positive_pairwise_correlation = 0.0;
  // −0.0 and 0.0 compare equal numerically, so only the changed fingerprint makes the reports
  // differ.
  EXPECT_TRUE(effective_trial_reports_equal(changed, zero));  // numeric equality
  changed.input_fingerprint_sha256 = std::string(64, 'a');
  EXPECT_FALSE(effective_trial_reports_equal(changed, zero));
}

}  // namespace
}  // namespace quorvane
