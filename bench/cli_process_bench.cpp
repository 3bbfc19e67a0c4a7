// Whole runs of the command-line program, started as a child process the way a
// caller starts it, each beside the same request answered in this process step
// by step. The reported time is the whole run; the counters split it into
//   engine_ms     the operation (compile or archive);
//   front_end_ms  reading the request, turning the record into its value form
//                 and the envelope into its text;
//   start_ms      the rest: starting the process, reading and writing its pipes,
//                 and what a fresh process pays once (first page faults, cold
//                 caches), which this warmed-up process does not;
// and outside_share, the share of the run spent outside the engine. The answer
// built here must equal the program's output byte for byte.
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
#include "bin/quorvane-locked-ai-research-program-v1/cli.h"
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

// One request answered in this process: the envelope text and the seconds
// spent in the operation and in the front end's own steps.
struct Answer {
  std::string envelope;
  double engine_seconds = 0;
  double front_end_seconds = 0;
};

// Answers `request` as the program does for a store operation: reads it,
// makes the call, and writes the record's value form under `payload_key`.
template <class Record, class Call>
Answer answer(const std::string& request, const char* payload_key, Call call,
              JsonValue (*to_value)(const Record&)) {
  const Clock::time_point start = Clock::now();
  const auto read = read_cli_request(request);
  if (!read) abnormal_stop(read.error().text());
  const Clock::time_point parsed = Clock::now();
  const RuntimeResult<Record> record = call();
  if (!record) abnormal_stop(record.error());
  const Clock::time_point called = Clock::now();
  JsonObject payload;
  payload.insert(payload_key, to_value(*record));
  Answer answer{canonical_json(
      build_cli_response(read->operation, true, JsonValue::object(std::move(payload)), true))};
  const Clock::time_point written = Clock::now();
  answer.engine_seconds = seconds_between(parsed, called);
  answer.front_end_seconds = seconds_between(start, parsed) + seconds_between(called, written);
  return answer;
}

// Times whole runs of the program on `request` with `data_folder`, each
// followed by `answer_here`, which answers the same request in this process.
void time_runs(benchmark::State& state, const std::string& request, const std::string& data_folder,
               const std::function<Answer()>& answer_here) {
  TemporaryFolder temporary;
  test::ChildProcessOptions options;
  options.standard_input_path = join_path(temporary.path(), "request.json");
  write_test_file(options.standard_input_path, request);
  if (!data_folder.empty()) {
    options.environment = {std::string(kDataFolderVariable) + "=" + data_folder};
  }

  double run_seconds = 0, engine_seconds = 0, front_end_seconds = 0;
  std::size_t envelope_bytes = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const test::ChildProcessRun run = test::run_child_process(kProgram, options);
    const Clock::time_point ran = Clock::now();
    const Answer here = answer_here();
    if (run.exit_status != 0 || run.standard_output != here.envelope) {
      state.SkipWithError("the program's output differs from the answer built here");
      return;
    }
    state.SetIterationTime(seconds_between(start, ran));
    run_seconds += seconds_between(start, ran);
    engine_seconds += here.engine_seconds;
    front_end_seconds += here.front_end_seconds;
    envelope_bytes = here.envelope.size();
  }
  const double ms_per_run = 1e3 / static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine_seconds * ms_per_run;
  state.counters["front_end_ms"] = front_end_seconds * ms_per_run;
  state.counters["start_ms"] = (run_seconds - engine_seconds - front_end_seconds) * ms_per_run;
  state.counters["outside_share"] = 1 - engine_seconds / run_seconds;
  state.counters["envelope_KiB"] = static_cast<double>(envelope_bytes) / 1024.0;
}

void BM_CapabilitiesRun(benchmark::State& state) {
  const std::string request = R"({"operation":"capabilities"})";
  time_runs(state, request, "", [&] {
    const Clock::time_point start = Clock::now();
    const auto read = read_cli_request(request);
    if (!read) abnormal_stop(read.error().text());
    Answer answer{
        canonical_json(build_cli_response(read->operation, true, cli_capabilities_value(), false))};
    answer.front_end_seconds = seconds_between(start, Clock::now());
    return answer;
  });
}
BENCHMARK(BM_CapabilitiesRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_CompileRun(benchmark::State& state) {
  const WrittenFolder golden(golden_description());
  const std::string id = "ARP-DA0EE2C5F42D4D25";
  const std::string request = R"({"operation":"compile","researchProgramId":")" + id + "\"}";
  time_runs(state, request, golden.folder.path(), [&] {
    return answer(
        request, "receipt",
        [&] { return compile_locked_ai_research_program(golden.folder.path(), id); },
        locked_program_register_receipt_to_value);
  });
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
  const std::string request = R"({"operation":"archive"})";
  time_runs(state, request, large.folder.path(), [&] {
    return answer(
        request, "archive",
        [&] { return archive_locked_ai_research_programs(large.folder.path()); },
        locked_program_archive_to_value);
  });
}
BENCHMARK(BM_ArchiveRun)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
