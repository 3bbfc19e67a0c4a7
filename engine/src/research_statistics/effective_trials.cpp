// The effective-trial estimator: pairwise correlations of candidate return
// series on worker threads, averaged over their positive parts, shrink the raw
// candidate count into an effective number of independent trials.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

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

// Correlates all pairs on one thread per chunk of `chunk_size` pairs, started in
// chunk order and joined in chunk order; the kept values are concatenated in
// pair order. A chunk whose thread cannot be started runs on the calling
// thread, which gives the same result.
EngineResult<std::vector<double>> run_correlation_workers(const std::vector<CandidatePair>& pairs,
                                                          std::size_t chunk_size,
                                                          const CorrelationJob& job) {
  const std::size_t chunk_count = (pairs.size() + chunk_size - 1) / chunk_size;
  std::vector<ChunkResult> results(chunk_count);
  std::vector<std::thread> workers(chunk_count);
  std::vector<std::size_t> unstarted;

  auto chunk_bounds = [&](std::size_t c) {
    const CandidatePair* begin = pairs.data() + c * chunk_size;
    const CandidatePair* end = pairs.data() + std::min(pairs.size(), (c + 1) * chunk_size);
    return std::pair{begin, end};
  };

  for (std::size_t c = 0; c < chunk_count; ++c) {
    const auto [begin, end] = chunk_bounds(c);
    try {
      workers[c] =
          std::thread(correlate_pair_chunk, begin, end, std::cref(job), std::ref(results[c]));
    } catch (const std::exception&) {
      unstarted.push_back(c);
    }
  }
  for (std::size_t c : unstarted) {
    const auto [begin, end] = chunk_bounds(c);
    correlate_pair_chunk(begin, end, job, results[c]);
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

// A run of consecutive values of one series, written as one piece of text.
struct MatrixBlock {
  std::size_t series;
  std::size_t begin;
  std::size_t end;
};

// Small enough to stay in cache, large enough to amortize the hand-over.
constexpr std::size_t kValuesPerBlock = 2048;

// Appends the values of one block in float text, separated by commas.
void write_matrix_block(const Series& series, const MatrixBlock& block, std::string& text) {
  const std::vector<double>& values = series[block.series];
  for (std::size_t i = block.begin; i < block.end; ++i) {
    if (i > block.begin) text += ',';
    append_float_text(text, values[i]);
  }
}

// Hashes the canonical text of the candidate matrix ("[[v,...],...]" in float
// text) on the calling thread while worker threads write the float text, the
// costly part, block by block. Worker t writes blocks t, t+T, t+2T, ... into
// two buffers it reuses, so memory stays bounded; the hasher consumes blocks in
// matrix order and tells the workers how far it has got.
class MatrixTextPipeline {
 public:
  MatrixTextPipeline(const Series& series, std::vector<MatrixBlock> blocks, std::size_t workers)
      : series_(series), blocks_(std::move(blocks)), lanes_(workers) {}

  EngineResult<std::string> run() {
    for (std::size_t t = 0; t < lanes_.size(); ++t) {
      try {
        lanes_[t].thread = std::thread([this, t] { write_lane(t); });
      } catch (const std::exception&) {
        // Its blocks are written on the calling thread below.
      }
    }
    Sha256Stream hash;
    std::string own_text;
    hash.update("[");
    std::size_t b = 0;
    for (std::size_t s = 0; s < series_.size(); ++s) {
      hash.update(s == 0 ? "[" : ",[");
      for (bool first = true; b < blocks_.size() && blocks_[b].series == s; ++b, first = false) {
        if (!first) hash.update(",");
        hash.update(take_block(b, own_text));
        hashed_.store(b + 1, std::memory_order_release);
        hashed_.notify_all();
      }
      hash.update("]");
    }
    hash.update("]");
    bool failed = false;
    for (Lane& lane : lanes_) {
      if (lane.thread.joinable()) lane.thread.join();
      failed = failed || lane.failed;
    }
    if (failed) return engine_failure("Research matrix hashing failed: out of memory");
    return hash.finish_hex();
  }

 private:
  struct Lane {
    std::thread thread;
    std::string buffers[2];
    std::atomic<std::size_t> written{0};  // blocks of this lane ready so far
    bool failed = false;
  };

  void write_lane(std::size_t t) noexcept {
    Lane& lane = lanes_[t];
    const std::size_t stride = lanes_.size();
    for (std::size_t k = 0, b = t; b < blocks_.size(); ++k, b += stride) {
      if (k >= 2) {
        // Buffer k % 2 last held block b - 2 * stride; wait until it is hashed.
        for (std::size_t h = hashed_.load(std::memory_order_acquire); h <= b - 2 * stride;
             h = hashed_.load(std::memory_order_acquire)) {
          hashed_.wait(h, std::memory_order_acquire);
        }
      }
      std::string& text = lane.buffers[k % 2];
      text.clear();
      if (!lane.failed) {
        try {
          write_matrix_block(series_, blocks_[b], text);
        } catch (...) {
          lane.failed = true;
        }
      }
      lane.written.store(k + 1, std::memory_order_release);
      lane.written.notify_one();
    }
  }

  // The text of block b, from its worker or, when that worker never started,
  // written here.
  std::string_view take_block(std::size_t b, std::string& own_text) {
    Lane& lane = lanes_[b % lanes_.size()];
    const std::size_t k = b / lanes_.size();
    if (!lane.thread.joinable()) {
      own_text.clear();
      write_matrix_block(series_, blocks_[b], own_text);
      return own_text;
    }
    for (std::size_t w = lane.written.load(std::memory_order_acquire); w <= k;
         w = lane.written.load(std::memory_order_acquire)) {
      lane.written.wait(w, std::memory_order_acquire);
    }
    return lane.buffers[k % 2];
  }

  const Series& series_;
  const std::vector<MatrixBlock> blocks_;
  std::vector<Lane> lanes_;
  std::atomic<std::size_t> hashed_{0};  // blocks hashed so far, in matrix order
};

// The fingerprint of the candidate matrix: the canonical text of the list of
// series, each series a list of its values in float text.
EngineResult<std::string> hash_candidate_matrix(const Series& series, std::size_t processor_count) {
  std::vector<MatrixBlock> blocks;
  for (std::size_t s = 0; s < series.size(); ++s) {
    for (std::size_t begin = 0; begin < series[s].size(); begin += kValuesPerBlock) {
      blocks.push_back({s, begin, std::min(series[s].size(), begin + kValuesPerBlock)});
    }
  }
  const std::size_t workers = std::min(blocks.size(), processor_count);
  if (workers <= 1) {
    return json_fingerprint([&](JsonWriter& w) {
      w.begin_list();
      for (const std::vector<double>& values : series) {
        w.begin_list();
        for (double value : values) w.float_number(value);
        w.end_list();
      }
      w.end_list();
    });
  }
  return MatrixTextPipeline(series, std::move(blocks), workers).run();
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
                                                                 std::size_t processor_count) {
  if (input.input_fingerprint && !is_sha256_hex(*input.input_fingerprint)) {
    return engine_failure("Research input fingerprint must be SHA-256.");
  }
  if (input.minimum_pair_overlap < 3 || input.minimum_pair_overlap > 1'000'000) {
    return engine_failure("Effective-trial overlap must be between 3 and 1,000,000.");
  }
  for (const std::vector<double>& values : input.candidate_return_series) {
    for (double value : values) {
      if (!std::isfinite(value)) {
        return engine_failure("Candidate return series must contain only finite values.");
      }
    }
  }

  const std::size_t n = input.candidate_return_series.size();
  EffectiveTrialReport report;
  report.schema = kEffectiveTrialSchema;
  report.engine = kEngine;
  report.method = kMethod;
  report.raw_trial_count = n;
  report.minimum_pair_overlap = input.minimum_pair_overlap;
  report.average_positive_pairwise_correlation = 0.0;
  report.input_fingerprint_sha256 = input.input_fingerprint;
  auto matrix = hash_candidate_matrix(input.candidate_return_series, processor_count);
  if (!matrix) return std::unexpected(std::move(matrix.error()));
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

  const std::vector<CandidatePair> pairs = list_candidate_pairs(n);
  const std::size_t workers = std::max<std::size_t>(1, std::min(pairs.size(), processor_count));
  const std::size_t chunk_size = (pairs.size() + workers - 1) / workers;
  const SeriesMoments moments(input.candidate_return_series, pairs, input.minimum_pair_overlap);
  auto kept = run_correlation_workers(pairs, chunk_size, CorrelationJob{input, moments});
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
