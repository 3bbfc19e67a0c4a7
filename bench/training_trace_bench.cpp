// Reads and verifies the largest training trace a Design may hold: 10,000
// aligned training returns. Verification writes both canonical fingerprints
// (the trace body and its return series) with every return as a 12-decimal
// text.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "ai_search_training_trace/training_trace_testing.h"
#include "per_call_counts.h"

namespace quorvane {
namespace {

constexpr std::size_t kObservations = 10'000;

// The test fixture with 10,000 returns of a daily strategy's size, resealed.
AiSearchTrainingTraceReceipt large_trace() {
  AiSearchTrainingTraceReceipt trace = test::training_trace_fixture();
  trace.aligned_training_returns.clear();
  for (std::size_t t = 0; t < kObservations; ++t) {
    trace.aligned_training_returns.push_back(((t * 7919) % 2001 - 1000.0) * 1.37e-5);
  }
  trace.observation_count = kObservations;
  test::reseal_training_trace(trace);
  return trace;
}

void BM_ReadTrainingTrace(benchmark::State& state) {
  const std::string text = test::training_trace_file_text(large_trace());
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) {
    auto trace = deserialize_ai_search_training_trace_receipt(std::string_view(text));
    if (!trace) state.SkipWithError(trace.error().text().c_str());
    benchmark::DoNotOptimize(trace);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  report_per_call_counts(state, started);
}
BENCHMARK(BM_ReadTrainingTrace)->Unit(benchmark::kMicrosecond);

void BM_VerifyTrainingTrace(benchmark::State& state) {
  const AiSearchTrainingTraceReceipt trace = large_trace();
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) {
    auto receipt = verify_ai_search_training_trace(trace, trace.receipt_fingerprint_sha256);
    if (!receipt || !receipt->verified) state.SkipWithError("the trace does not verify");
    benchmark::DoNotOptimize(receipt);
  }
  report_per_call_counts(state, started);
}
BENCHMARK(BM_VerifyTrainingTrace)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
