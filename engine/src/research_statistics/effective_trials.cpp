// The effective-trial estimator: pairwise correlations of candidate return
// series on worker threads, averaged over their positive parts, shrink the raw
// candidate count into an effective number of independent trials. The pair
// workers are the only threads; the calling thread hashes the candidate
// matrix meanwhile.

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <thread>
#include <type_traits>

#include "platform/platform.h"
#include "research_statistics/research_statistics.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

constexpr std::string_view kEngine = "vesk_average_positive_pairwise_correlation_v1";
constexpr std::string_view kMethod = "average_positive_pairwise_correlation_v1";
constexpr std::string_view kAssumption =
    "Candidate return vectors are aligned observations from one declared research universe; "
    "positive pairwise correlation is treated as shared search exposure.";
constexpr std::string_view kLimitation =
    "This v1 estimator is a transparent dependence adjustment, not a clustering theorem or proof "
    "of independent trials. Raw trial count remains authoritative and silent branches must be "
    "logged separately.";

using Series = std::vector<std::vector<double>>;

struct CandidatePair {
  std::size_t i;
  std::size_t j;
};

// Every (i, j) with i < j, ordered by i and then j.
std::vector<CandidatePair> list_candidate_pairs(std::size_t n) {
  std::vector<CandidatePair> pairs;
  pairs.reserve(n < 2 ? 0 : n * (n - 1) / 2);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) pairs.push_back({i, j});
  }
  return pairs;
}

// The mean and the sum of squared deviations of the first `length` values of a
// series, both summed in index order.
struct PrefixMoments {
  std::size_t length;
  double mean;
  double sxx;
};

// The moments of every prefix that some pair correlates. A pair of series of
// the same length uses each series' whole length, so computing the moments
// once per series and prefix, rather than once per pair, leaves only the cross
// sum to the workers. Each sum is the same sequence of additions as it would
// be inside the pair loop, so the result bits do not change.
class SeriesMoments {
 public:
  SeriesMoments(const Series& series, const std::vector<CandidatePair>& pairs,
                std::uint64_t overlap)
      : by_series_(series.size()) {
    for (const CandidatePair& pair : pairs) {
      const std::size_t m = std::min(series[pair.i].size(), series[pair.j].size());
      if (m < overlap) continue;
      by_series_[pair.i].push_back({m, 0.0, 0.0});
      by_series_[pair.j].push_back({m, 0.0, 0.0});
    }
    for (std::size_t s = 0; s < series.size(); ++s) {
      std::vector<PrefixMoments>& prefixes = by_series_[s];
      std::sort(prefixes.begin(), prefixes.end(),
                [](const PrefixMoments& a, const PrefixMoments& b) { return a.length < b.length; });
      prefixes.erase(std::unique(prefixes.begin(), prefixes.end(),
                                 [](const PrefixMoments& a, const PrefixMoments& b) {
                                   return a.length == b.length;
                                 }),
                     prefixes.end());
      const std::vector<double>& x = series[s];
      double sum = 0.0;
      std::size_t summed = 0;
      for (PrefixMoments& prefix : prefixes) {
        for (; summed < prefix.length; ++summed) sum += x[summed];
        prefix.mean = sum / static_cast<double>(prefix.length);
        for (std::size_t k = 0; k < prefix.length; ++k) {
          const double dx = x[k] - prefix.mean;
          prefix.sxx += dx * dx;
        }
      }
    }
  }

  const PrefixMoments& of(std::size_t series, std::size_t length) const {
    const std::vector<PrefixMoments>& prefixes = by_series_[series];
    return *std::lower_bound(
        prefixes.begin(), prefixes.end(), length,
        [](const PrefixMoments& prefix, std::size_t l) { return prefix.length < l; });
  }

 private:
  std::vector<std::vector<PrefixMoments>> by_series_;
};

// The Pearson correlation of the common prefix of two series, clamped to
// [-1, 1]; nothing when the prefix is shorter than the overlap or (nearly)
// constant. Sums run in index order so the result bits are reproducible.
std::optional<double> correlate_return_pair(const Series& series, const SeriesMoments& moments,
                                            std::uint64_t overlap, CandidatePair pair) {
  const std::vector<double>& x = series[pair.i];
  const std::vector<double>& y = series[pair.j];
  const std::size_t m = std::min(x.size(), y.size());
  if (m < overlap) return std::nullopt;

  const PrefixMoments& mx = moments.of(pair.i, m);
  const PrefixMoments& my = moments.of(pair.j, m);
  double sxy = 0.0;
  for (std::size_t k = 0; k < m; ++k) sxy += (x[k] - mx.mean) * (y[k] - my.mean);
  const double d = std::sqrt(mx.sxx * my.sxx);
  if (d <= 1e-18) return std::nullopt;  // NaN is not small and goes on
  double r = sxy / d;
  if (r < -1.0) {
    r = -1.0;
  } else if (r > 1.0) {
    r = 1.0;
  }
  return r;
}

struct CorrelationJob {
  const EffectiveTrialInput& input;
  const SeriesMoments& moments;
};

struct ChunkResult {
  std::vector<double> kept;
  bool failed = false;
};

// The body of one worker: the kept correlations of one chunk, in pair order.
// Only getting memory can fail, and only where the process has not made that
// an abnormal stop (stop_abnormally_when_memory_runs_out; the program has).
void correlate_pair_chunk(const CandidatePair* begin, const CandidatePair* end,
                          const CorrelationJob& job, ChunkResult& result) noexcept {
  try {
    result.kept.reserve(static_cast<std::size_t>(end - begin));
    for (const CandidatePair* pair = begin; pair != end; ++pair) {
      if (auto r = correlate_return_pair(job.input.candidate_return_series, job.moments,
                                         job.input.minimum_pair_overlap, *pair)) {
        result.kept.push_back(*r);
      }
    }
  } catch (...) {
    result.failed = true;
  }
}

// Correlates all pairs on one thread per chunk of `chunk_size` pairs, started
// in chunk order, while the calling thread runs `caller_work`; then joins the
// workers in chunk order and concatenates their kept values in pair order. A
// chunk whose thread cannot be started runs on the calling thread after
// `caller_work`, which gives the same result. No other thread is started, and
// none is left running when this returns.
template <class CallerWork>
EngineResult<std::vector<double>> run_correlation_workers(const std::vector<CandidatePair>& pairs,
                                                          std::size_t chunk_size,
                                                          const CorrelationJob& job,
                                                          CallerWork&& caller_work) {
  static_assert(std::is_nothrow_invocable_v<CallerWork&>,
                "the workers are joined only after the caller's work returns");
  const std::size_t chunk_count = (pairs.size() + chunk_size - 1) / chunk_size;
  std::vector<ChunkResult> results(chunk_count);
  std::vector<std::thread> workers(chunk_count);

  auto run_chunk = [&](std::size_t c) {
    const CandidatePair* begin = pairs.data() + c * chunk_size;
    const CandidatePair* end = pairs.data() + std::min(pairs.size(), (c + 1) * chunk_size);
    correlate_pair_chunk(begin, end, job, results[c]);
  };

  for (std::size_t c = 0; c < chunk_count; ++c) {
    try {
      workers[c] = std::thread(run_chunk, c);
    } catch (const std::exception&) {
      // Left unstarted; the chunk runs on this thread below.
    }
  }
  caller_work();
  for (std::size_t c = 0; c < chunk_count; ++c) {
    if (!workers[c].joinable()) run_chunk(c);
  }
  for (std::thread& worker : workers) {
    if (worker.joinable()) worker.join();
  }

  std::vector<double> kept;
  kept.reserve(pairs.size());
  for (const ChunkResult& result : results) {
    if (result.failed) {
      return engine_failure("Effective-trial correlation worker terminated unexpectedly.");
    }
    kept.insert(kept.end(), result.kept.begin(), result.kept.end());
  }
  return kept;
}

// The fingerprint of the candidate matrix: the canonical text of the list of
// series, each series a list of its values in float text, written (or taken
// from `float_lists`) and hashed piece by piece in one pass. Only getting
// memory can fail, as in a worker.
EngineResult<std::string> hash_candidate_matrix(const Series& series,
                                                FloatListTextCache* float_lists) noexcept {
  try {
    return json_fingerprint(
        [&](JsonWriter& w) {
          w.begin_list();
          for (const std::vector<double>& values : series) w.float_list(values);
          w.end_list();
        },
        float_lists);
  } catch (const std::bad_alloc&) {
    return engine_failure("Research matrix hashing failed: out of memory");
  }
}

// Rounds to 6 decimals with halves away from zero; the sign of zero survives.
double round_to_six_decimals(double value) { return std::round(value * 1'000'000.0) / 1'000'000.0; }

void hash_effective_trial_receipt(EffectiveTrialReport& report) {
  report.receipt_fingerprint_sha256.clear();
  report.receipt_fingerprint_sha256 =
      json_fingerprint([&](JsonWriter& w) { write_effective_trial_report(w, report); });
}

}  // namespace

std::string_view effective_trial_status_text(EffectiveTrialStatus status) {
  switch (status) {
    case EffectiveTrialStatus::Complete: return "complete";
    case EffectiveTrialStatus::InsufficientCandidates: return "insufficient_candidates";
    case EffectiveTrialStatus::InsufficientVariation: return "insufficient_variation";
  }
  return "";
}

EngineResult<EffectiveTrialReport> compute_effective_trial_count(const EffectiveTrialInput& input) {
  return compute_effective_trial_count(input, logical_processor_count());
}

EngineResult<EffectiveTrialReport> compute_effective_trial_count(const EffectiveTrialInput& input,
                                                                 std::size_t processor_count,
                                                                 FloatListTextCache* float_lists) {
  if (input.input_fingerprint && !is_sha256_hex(*input.input_fingerprint)) {
    return engine_failure("Research input fingerprint must be SHA-256.");
  }
  if (input.minimum_pair_overlap < 3 || input.minimum_pair_overlap > 1'000'000) {
    return engine_failure("Effective-trial overlap must be between 3 and 1,000,000.");
  }
  const Series& series = input.candidate_return_series;
  for (const std::vector<double>& values : series) {
    for (double value : values) {
      if (!std::isfinite(value)) {
        return engine_failure("Candidate return series must contain only finite values.");
      }
    }
  }

  // The matrix is hashed on this thread while the workers correlate the pairs.
  const std::size_t n = series.size();
  EngineResult<std::string> matrix;
  auto hash_matrix = [&]() noexcept { matrix = hash_candidate_matrix(series, float_lists); };
  EngineResult<std::vector<double>> kept;
  if (n < 2) {
    hash_matrix();
  } else {
    const std::vector<CandidatePair> pairs = list_candidate_pairs(n);
    const std::size_t workers = std::max<std::size_t>(1, std::min(pairs.size(), processor_count));
    const std::size_t chunk_size = (pairs.size() + workers - 1) / workers;
    const SeriesMoments moments(series, pairs, input.minimum_pair_overlap);
    kept = run_correlation_workers(pairs, chunk_size, CorrelationJob{input, moments}, hash_matrix);
  }
  if (!matrix) return std::unexpected(std::move(matrix.error()));

  EffectiveTrialReport report;
  report.schema = kEffectiveTrialSchema;
  report.engine = kEngine;
  report.method = kMethod;
  report.raw_trial_count = n;
  report.minimum_pair_overlap = input.minimum_pair_overlap;
  report.average_positive_pairwise_correlation = 0.0;
  report.input_fingerprint_sha256 = input.input_fingerprint;
  report.candidate_matrix_fingerprint_sha256 = std::move(*matrix);
  report.assumption = kAssumption;
  report.limitation = kLimitation;

  auto finish = [&](EffectiveTrialStatus status) {
    report.status = effective_trial_status_text(status);
    hash_effective_trial_receipt(report);
    return std::move(report);
  };

  if (n == 0) return finish(EffectiveTrialStatus::InsufficientCandidates);
  if (n == 1) {
    report.effective_trial_count = 1.0;
    return finish(EffectiveTrialStatus::Complete);
  }
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (kept->empty()) return finish(EffectiveTrialStatus::InsufficientVariation);

  double positive_sum = 0.0;
  double minimum = std::numeric_limits<double>::infinity();
  double maximum = -std::numeric_limits<double>::infinity();
  for (double r : *kept) {
    if (r > 0.0) positive_sum += r;  // NaN and non-positive values add nothing
    if (r < minimum) minimum = r;
    if (r > maximum) maximum = r;
  }
  const double average = positive_sum / static_cast<double>(kept->size());
  const double raw = static_cast<double>(n);
  double estimate = raw / ((raw - 1.0) * average + 1.0);
  if (estimate < 1.0) {
    estimate = 1.0;
  } else if (estimate > raw) {
    estimate = raw;
  }

  report.effective_trial_count = round_to_six_decimals(estimate);
  report.pair_count = kept->size();
  report.average_positive_pairwise_correlation = round_to_six_decimals(average);
  report.minimum_pairwise_correlation = round_to_six_decimals(minimum);
  report.maximum_pairwise_correlation = round_to_six_decimals(maximum);
  return finish(EffectiveTrialStatus::Complete);
}

}  // namespace quorvane
