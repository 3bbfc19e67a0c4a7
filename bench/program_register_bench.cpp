// The largest Program allowed: 8 Designs of 4 measured branches each (32 in
// all), every series 10,000 aligned observations. Compile re-verifies all 8
// child registers and builds the global one; verification compiles again.
// Each run reports the threads started per call.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai_research_program/ai_research_program.h"
#include "generated_texts.h"
#include "per_call_counts.h"

namespace quorvane {
namespace {

// 8 Designs of 4 branches each gives the 32 branches of the Program.
constexpr unsigned kDesigns = 8;
constexpr unsigned kBranchesPerDesign = 4;
constexpr std::size_t kObservations = 10'000;

AiResearchProgramRegisterInput make_program() {
  // A fixed seed gives the same series on every run, so timings compare across runs.
  std::mt19937_64 random(20240601);
  std::normal_distribution<double> noise(0.0, 0.01);
  // One shared factor, so every pair of branch series correlates.
  std::vector<double> common(kObservations);
  for (double& value : common) value = noise(random);

  AiResearchProgramRegisterInput program;
  program.schema = kAiResearchProgramRegisterInputSchema;
  program.research_program_id = "ARP-0123456789ABCDEF";
  program.objective_fingerprint_sha256 = std::string(64, '7');
  program.completeness_attestation = {true, true, AiSearchActor::Agent};
  program.minimum_pair_overlap = 30;
  for (unsigned d = 0; d < kDesigns; ++d) {
    AiSearchTrialRegisterInput child;
    child.schema = kAiSearchTrialRegisterInputSchema;
    child.research_mission_id = "mission-" + std::to_string(d);
    child.design_fingerprint_sha256 = digits64(d, '9');
    child.completeness_attestation = {true, true, AiSearchActor::Agent};
    child.minimum_pair_overlap = 30;
    for (unsigned k = 0; k < kBranchesPerDesign; ++k) {
      // The branch's index across the whole Program. For example, Design 2, branch 3 gives n = 2 *
      // 4 + 3 = 11, so seeds and fingerprints differ over all 32 branches.
      const unsigned n = d * kBranchesPerDesign + k;
      AiSearchTrialBranchInput branch;
      // Branch IDs and keys repeat in every Design ("branch-0" to "branch-3"); only the n-based
      // fields tell Designs apart.
      branch.branch_id = "branch-" + std::to_string(k);
      branch.branch_key = "key-" + std::to_string(k);
      branch.hypothesis_fingerprint_sha256 = digits64(n, 'a');
      branch.execution_fingerprint_sha256 = digits64(n, 'b');
      branch.family = "momentum";
      branch.seed = n;
      std::vector<double> series(kObservations);
      // Each return is half the common factor plus this branch's own noise.
      for (std::size_t t = 0; t < kObservations; ++t) series[t] = 0.5 * common[t] + noise(random);
      branch.measured_training_returns = std::move(series);
      branch.proof_receipt_sha256 = digits64(n, 'c');
      branch.inner_trial_evidence =
          AiSearchInnerTrialReceipt{8, 3.5, "complete", "inner_v1", digits64(n, 'd')};
      child.branches.push_back(std::move(branch));
    }
    AiResearchProgramDesignInput design;
    // "ANR-" is followed by 14 zeros plus the two characters from position 62 of digits64's
    // result, which makes the 16 digits check_design_id requires.
    design.design_id = "ANR-00000000000000" + digits64(d, '0').substr(62);
    design.design_fingerprint_sha256 = child.design_fingerprint_sha256;
    design.dataset_fingerprint_sha256 = std::string(64, 'e');
    design.proof_contract_fingerprint_sha256 = std::string(64, 'f');
    // The child register must be compiled here, because the next line moves `child` away.
    design.trial_register = compile_ai_search_trial_register(child).value();
    design.trial_register_input = std::move(child);
    program.designs.push_back(std::move(design));
  }
  return program;
}

void BM_CompileProgramRegister(benchmark::State& state) {
  const AiResearchProgramRegisterInput program = make_program();
  // Taken after make_program, so the setup's threads and faults are not counted.
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) benchmark::DoNotOptimize(compile_ai_research_program_register(program));
  report_per_call_counts(state, started);
}
// Real time, not the main thread's CPU time, so that work on threads the compile starts is timed.
BENCHMARK(BM_CompileProgramRegister)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the runtime does per Program: compile, then verify (which compiles again).
void BM_CompileAndVerifyProgramRegister(benchmark::State& state) {
  const AiResearchProgramRegisterInput program = make_program();
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) {
    auto report = compile_ai_research_program_register(program);
    // Verification compiles again, so each iteration does two compiles, and the per-call counts
    // include both.
    benchmark::DoNotOptimize(verify_ai_research_program_register(program, *report));
  }
  report_per_call_counts(state, started);
}
BENCHMARK(BM_CompileAndVerifyProgramRegister)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane

// Supplies main, which runs both benchmarks.
BENCHMARK_MAIN();
