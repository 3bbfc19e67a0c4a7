// Compiles one locked native Design at the compiler's limits from a generated
// data folder: 32 branches, all measured, 10,000 observations each, their
// Runs spread over four missions whose ledgers are committed after every
// event. Reports the time and the bytes read per compilation (both native
// stores, every training trace once and every evidence store twice per Run),
// beside the trial register compiled alone from the same input.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "counting_file_system.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

// The generated folder, written once for every benchmark of this run.
struct LargeFolder {
  TemporaryFolder folder;
  std::string design_id;

  LargeFolder() {
    const auto sealed = seal_data_folder(large_data_folder_description());
    if (!sealed) abnormal_stop(sealed.error());
    if (auto written = write_data_folder(folder.path(), *sealed); !written) {
      abnormal_stop(written.error());
    }
    design_id = sealed->designs.front().design_id;
  }
};

const LargeFolder& large_folder() {
  static const LargeFolder folder;
  return folder;
}

void BM_CompileLockedNativeDesign(benchmark::State& state) {
  const LargeFolder& large = large_folder();
  const LockedNativeDesignRequest request{large.design_id, 3};
  CountingFileSystem fs;
  for (auto _ : state) {
    auto compiled = compile_locked_native_design(large.folder.path(), request, fs);
    if (!compiled) state.SkipWithError(compiled.error().c_str());
    benchmark::DoNotOptimize(compiled);
  }
  const double iterations = static_cast<double>(state.iterations());
  const CountingFileSystem::Reads read = fs.total_reads();
  state.SetBytesProcessed(static_cast<std::int64_t>(read.bytes));
  state.counters["MiB_read"] = static_cast<double>(read.bytes) / iterations / (1024.0 * 1024.0);
  state.counters["files_read"] = static_cast<double>(read.files) / iterations;
}
BENCHMARK(BM_CompileLockedNativeDesign)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_CompileTrialRegisterAlone(benchmark::State& state) {
  const LargeFolder& large = large_folder();
  const auto compiled = compile_locked_native_design(large.folder.path(), {large.design_id, 3});
  if (!compiled) {
    state.SkipWithError(compiled.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto report = compile_ai_search_trial_register(compiled->trial_register_input);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_CompileTrialRegisterAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
