// The estimator on the largest input the system allows: 32 series of 10,000
// observations (496 pairs), with one processor and with all of them, beside
// its parts on one thread: writing the candidate matrix text, hashing it, and
// both in one streaming pass, value by value or a whole series at a time. Aim:
// the estimator within 1.5 times the time of writing and hashing the matrix
// text alone. Each run reports the threads started per call.
#include <benchmark/benchmark.h>

#include "canonical_json/canonical_json.h"
#include "per_call_counts.h"
#include "platform/platform.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {
namespace {

EffectiveTrialInput largest_input() {
  EffectiveTrialInput input;
  input.minimum_pair_overlap = 3;
  input.input_fingerprint = std::string(64, 'a');
  std::uint64_t state = 42;
  for (int s = 0; s < 32; ++s) {
    std::vector<double> series(10'000);
    for (double& value : series) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      value = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.02;
    }
    input.candidate_return_series.push_back(std::move(series));
  }
  return input;
}

// The canonical text of the candidate matrix, as the estimator fingerprints it.
void write_matrix(JsonWriter& writer, const EffectiveTrialInput& input) {
  writer.begin_list();
  for (const std::vector<double>& series : input.candidate_return_series) {
    writer.begin_list();
    for (double value : series) writer.float_number(value);
    writer.end_list();
  }
  writer.end_list();
}

void BM_EffectiveTrialCount(benchmark::State& state) {
  const EffectiveTrialInput input = largest_input();
  const auto processors = static_cast<std::size_t>(state.range(0));
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) {
    auto report = compute_effective_trial_count(input, processors);
    benchmark::DoNotOptimize(report);
  }
  report_per_call_counts(state, started);
}
BENCHMARK(BM_EffectiveTrialCount)
    ->Arg(1)
    ->Arg(static_cast<int>(logical_processor_count()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MatrixTextAndHash(benchmark::State& state) {
  const EffectiveTrialInput input = largest_input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json_fingerprint([&](JsonWriter& w) { write_matrix(w, input); }));
  }
}
BENCHMARK(BM_MatrixTextAndHash)->Unit(benchmark::kMillisecond);

// The same text written a whole series at a time, as the estimator writes it.
void BM_MatrixTextAndHashWholeLists(benchmark::State& state) {
  const EffectiveTrialInput input = largest_input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json_fingerprint([&](JsonWriter& w) {
      w.begin_list();
      for (const std::vector<double>& series : input.candidate_return_series) w.float_list(series);
      w.end_list();
    }));
  }
}
BENCHMARK(BM_MatrixTextAndHashWholeLists)->Unit(benchmark::kMillisecond);

void BM_MatrixTextOnly(benchmark::State& state) {
  const EffectiveTrialInput input = largest_input();
  std::string text;
  for (auto _ : state) {
    text.clear();
    CanonicalWriter writer(text);
    write_matrix(writer, input);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_MatrixTextOnly)->Unit(benchmark::kMillisecond);

void BM_MatrixHashOnly(benchmark::State& state) {
  const EffectiveTrialInput input = largest_input();
  std::string text;
  CanonicalWriter writer(text);
  write_matrix(writer, input);
  for (auto _ : state) benchmark::DoNotOptimize(sha256_hex(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MatrixHashOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
