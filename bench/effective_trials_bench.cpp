// The estimator on the largest input the system allows: 32 series of 10,000
// observations (496 pairs). Target: well under 10 ms.
#include <benchmark/benchmark.h>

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

void BM_EffectiveTrialCount(benchmark::State& state) {
  const EffectiveTrialInput input = largest_input();
  const auto processors = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto report = compute_effective_trial_count(input, processors);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_EffectiveTrialCount)
    ->Arg(1)
    ->Arg(static_cast<int>(logical_processor_count()))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
