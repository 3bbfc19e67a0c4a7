// The largest trial register allowed: 32 measured branches of 10,000 aligned
// observations each. Compares the register build, and build plus verification
// (which rebuilds), with the effective-trial estimator alone on the same series.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai_search_trials/ai_search_trials.h"
#include "generated_texts.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {
namespace {

constexpr std::size_t kBranches = 32;
constexpr std::size_t kObservations = 10'000;

// Series that share one common factor, so every pair has some correlation.
std::vector<std::vector<double>> make_series() {
  std::mt19937_64 random(20240601);
  std::normal_distribution<double> noise(0.0, 0.01);
  std::vector<double> common(kObservations);
  for (double& value : common) value = noise(random);
  std::vector<std::vector<double>> series(kBranches, std::vector<double>(kObservations));
  for (std::vector<double>& one : series) {
    for (std::size_t t = 0; t < kObservations; ++t) one[t] = 0.5 * common[t] + noise(random);
  }
  return series;
}

AiSearchTrialRegisterInput make_input() {
  AiSearchTrialRegisterInput input;
  input.schema = kAiSearchTrialRegisterInputSchema;
  input.research_mission_id = "MISSION-BENCH";
  input.design_fingerprint_sha256 = std::string(64, '9');
  input.completeness_attestation = {true, true, AiSearchActor::Agent};
  input.minimum_pair_overlap = 30;
  std::vector<std::vector<double>> series = make_series();
  for (std::size_t i = 0; i < kBranches; ++i) {
    AiSearchTrialBranchInput branch;
    branch.branch_id = "branch-" + std::to_string(i);
    branch.branch_key = "key-" + std::to_string(100 + i);
    branch.hypothesis_fingerprint_sha256 = digits64(i, 'a');
    branch.execution_fingerprint_sha256 = digits64(i, 'b');
    branch.family = "momentum";
    branch.seed = i;
    branch.measured_training_returns = std::move(series[i]);
    branch.proof_receipt_sha256 = digits64(i, 'c');
    branch.inner_trial_evidence =
        AiSearchInnerTrialReceipt{8, 3.5, "complete", "inner_v1", digits64(i, 'd')};
    input.branches.push_back(std::move(branch));
  }
  return input;
}

void BM_EffectiveTrialEstimatorAlone(benchmark::State& state) {
  EffectiveTrialInput input;
  input.candidate_return_series = make_series();
  input.input_fingerprint = std::string(64, 'e');
  input.minimum_pair_overlap = 30;
  for (auto _ : state) benchmark::DoNotOptimize(compute_effective_trial_count(input));
}
BENCHMARK(BM_EffectiveTrialEstimatorAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompileTrialRegister(benchmark::State& state) {
  const AiSearchTrialRegisterInput input = make_input();
  for (auto _ : state) benchmark::DoNotOptimize(compile_ai_search_trial_register(input));
}
BENCHMARK(BM_CompileTrialRegister)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a caller does for one Design: build the register, then verify it.
void BM_CompileAndVerifyTrialRegister(benchmark::State& state) {
  const AiSearchTrialRegisterInput input = make_input();
  for (auto _ : state) {
    auto report = compile_ai_search_trial_register(input);
    benchmark::DoNotOptimize(verify_ai_search_trial_register(input, *report));
  }
}
BENCHMARK(BM_CompileAndVerifyTrialRegister)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hashing share of a build: the input contract text of all series.
void BM_InputContractFingerprint(benchmark::State& state) {
  const AiSearchTrialRegisterInput input = make_input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        json_fingerprint([&](JsonWriter& writer) { write_trial_register_input(writer, input); }));
  }
}
BENCHMARK(BM_InputContractFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
