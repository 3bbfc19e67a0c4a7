// Whole runs of the command-line program, started as a child process the way a
// caller starts it, each beside the same operation called in this process.
// The reported time is the whole run; the counters split it into the
// operation (engine_ms) and everything else (outside_ms, outside_share):
// process start, reading and parsing the request, turning the record into its
// value form and writing the envelope.
//
//   capabilities: start-up cost alone; no operation runs.
//   compile: one golden Program (two Designs) in the golden data folder.
//   archive: a generated folder of Programs of 8 Designs with 4 branches each,
//            all measured, 10,000 observations per return series.
#include <chrono>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "bin/quorvane-locked-ai-research-program-v1/testing/child_process.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kProgram = QUORVANE_CLI_PROGRAM;

// A sealed data folder written to a fresh temporary folder.
struct WrittenFolder {
  TemporaryFolder folder;
  explicit WrittenFolder(const DataFolderDescription& description) {
    const auto sealed = seal_data_folder(description);
    if (!sealed) abnormal_stop(sealed.error());
    if (auto written = write_data_folder(folder.path(), *sealed); !written) {
      abnormal_stop(written.error());
    }
  }
};

DataFolderDescription golden_description() {
  const auto text = real_file_system().read_file(
      join_path(QUORVANE_GOLDEN_DATA_FOLDER, "description.json"), kStoredFileByteLimit);
  if (!text) abnormal_stop("golden description: " + text.error().text);
  auto description = read_data_folder_description(*text);
  if (!description) abnormal_stop("golden description: " + description.error());
  return std::move(*description);
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Times whole runs of the program on `request` with `data_folder`, and after
// each run `operation` in this process (which gives false when it failed).
void time_runs(benchmark::State& state, const std::string& request, const std::string& data_folder,
               const std::function<bool()>& operation) {
  TemporaryFolder temporary;
  test::ChildProcessOptions options;
  options.standard_input_path = join_path(temporary.path(), "request.json");
  write_test_file(options.standard_input_path, request);
  if (!data_folder.empty()) options.environment = {"QUORVANE_APP_LOCAL_DATA_DIR=" + data_folder};

  double run_seconds = 0;
  double operation_seconds = 0;
  std::size_t output_bytes = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const test::ChildProcessRun run = test::run_child_process(kProgram, options);
    const Clock::time_point ran = Clock::now();
    const bool ok = operation();
    const Clock::time_point operated = Clock::now();
    if (run.exit_status != 0 ||
        !run.standard_output.starts_with(R"({"liveEvidenceBound":true,"ok":true)") || !ok) {
      state.SkipWithError("the request failed");
      return;
    }
    state.SetIterationTime(seconds_between(start, ran));
    run_seconds += seconds_between(start, ran);
    operation_seconds += seconds_between(ran, operated);
    output_bytes = run.standard_output.size();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = operation_seconds / runs * 1e3;
  state.counters["outside_ms"] = (run_seconds - operation_seconds) / runs * 1e3;
  state.counters["outside_share"] = (run_seconds - operation_seconds) / run_seconds;
  state.counters["envelope_KiB"] = static_cast<double>(output_bytes) / 1024.0;
}

void BM_CapabilitiesRun(benchmark::State& state) {
  time_runs(state, R"({"operation":"capabilities"})", "", [] { return true; });
}
BENCHMARK(BM_CapabilitiesRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CompileRun(benchmark::State& state) {
  const WrittenFolder golden(golden_description());
  const std::string id = "ARP-DA0EE2C5F42D4D25";
  time_runs(
      state, R"({"operation":"compile","researchProgramId":")" + id + "\"}", golden.folder.path(),
      [&] { return compile_locked_ai_research_program(golden.folder.path(), id).has_value(); });
}
BENCHMARK(BM_CompileRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ArchiveRun(benchmark::State& state) {
  const auto programs = static_cast<std::size_t>(state.range(0));
  const WrittenFolder large(large_data_folder_description({.designs = programs * 8,
                                                           .branches_per_design = 4,
                                                           .observations = 10'000,
                                                           .missions_per_design = 1,
                                                           .programs = programs,
                                                           .designs_per_program = 8}));
  time_runs(state, R"({"operation":"archive"})", large.folder.path(), [&] {
    const auto archive = archive_locked_ai_research_programs(large.folder.path());
    return archive && archive->verified_program_count == programs;
  });
}
BENCHMARK(BM_ArchiveRun)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
