// Reads stored documents of four shapes as JsonDocuments, as a request reads
// each store once, and reports for each:
//   cold_read_MBps      file read and tree read in a fresh process, whose heap
//                       has not been touched yet (its page faults included);
//                       one child process per iteration;
//   peak_rss_per_byte   that child's growth of peak resident memory over the
//                       read (file bytes, tree and reader scratch), per byte
//                       of the document;
//   bytes_per_second    the tree read alone, repeated in this process (warm),
//                       from a copy of the bytes made outside the timing;
//   peak_heap_per_byte  the heap peak of one warm tree read (tree and reader
//                       scratch, without the document's bytes), per document
//                       byte;
//   tree_per_byte       the heap the finished tree keeps, per document byte;
//   tree_per_element, peak_heap_per_element
//                       the same per element of the top list (the small
//                       numbers only).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bin/quorvane-locked-ai-research-program-v1/testing/child_process.h"
#include "canonical_json/canonical_json.h"
#include "counting_allocator.h"
#include "json_reader/json_reader.h"
#include "largest_stores.h"
#include "platform/platform.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

// Names the document a child process reads once.
constexpr const char* kReadOnceVariable = "QUORVANE_BENCH_READ_ONCE";
constexpr std::uint64_t kReadLimitBytes = std::uint64_t{1} << 27;
constexpr std::size_t kSmallNumberCount = 10'000'000;

enum Shape : int { kDesignStore, kProgramStore, kTextStore, kSmallNumbers };

// Records of a reviewer and a note of 60 to 400 bytes with escapes, close to
// 64 MiB in all: a store whose bytes are nearly all text.
std::string text_store_document() {
  std::string doc = "{\"schema\":\"quorvane.review_notes.v1\",\"notes\":[";
  for (std::size_t i = 0; doc.size() < (std::size_t{63} << 20); ++i) {
    if (i > 0) doc += ',';
    doc += "{\"reviewer\":\"reviewer-" + std::to_string(i % 1000) + "\",\"note\":\"";
    doc += long_text("note " + std::to_string(i), 60 + i * 7 % 340);
    doc += " \\\"quoted\\\"\\nnext line caf\\u00e9\"}";
  }
  doc += "]}";
  return doc;
}

std::string small_numbers_document() {
  std::string doc = "[";
  for (std::size_t i = 0; i < kSmallNumberCount; ++i) doc += i == 0 ? "0" : ",0";
  doc += "]";
  return doc;
}

std::string document_text(Shape shape) {
  switch (shape) {
    case kDesignStore: return canonical_json(largest_native_design_store());
    case kProgramStore: return canonical_json(largest_program_authority_store());
    case kTextStore: return text_store_document();
    case kSmallNumbers: break;
  }
  return small_numbers_document();
}

// The document of a shape, made once and written to a file for the children.
struct StoredDocument {
  TemporaryFolder folder;
  std::string path;
  std::string text;
};

const StoredDocument& stored_document(Shape shape) {
  static std::map<Shape, std::unique_ptr<StoredDocument>> documents;
  std::unique_ptr<StoredDocument>& document = documents[shape];
  if (!document) {
    document = std::make_unique<StoredDocument>();
    document->path = join_path(document->folder.path(), "store.json");
    document->text = document_text(shape);
    write_test_file(document->path, document->text);
  }
  return *document;
}

// The peak resident memory of this process image. (getrusage would give the
// peak from before the child's exec, which its parent's memory can set.)
std::uint64_t peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;  // in kB
  }
  return 0;
}

// The child's side: reads the file at `path` and its tree once, and writes
// the seconds taken and the growth of peak resident memory to standard output.
int read_once(const std::string& path) {
  const std::uint64_t rss_before = peak_rss_bytes();
  const auto start = std::chrono::steady_clock::now();
  auto value = [&]() -> JsonReadResult<JsonDocument> {
    auto bytes = real_file_system().read_file(path, kReadLimitBytes);
    if (!bytes) return std::unexpected(JsonReadError{"unreadable", 0, 0});
    return JsonDocument::read(std::move(*bytes));
  }();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!value) {
    std::fprintf(stderr, "%s\n", value.error().text().c_str());
    return 1;
  }
  std::printf("%.9f %llu\n", seconds.count(),
              static_cast<unsigned long long>(peak_rss_bytes() - rss_before));
  return 0;
}

void BM_ColdRead(benchmark::State& state) {
  const StoredDocument& document = stored_document(static_cast<Shape>(state.range(0)));
  const double size = static_cast<double>(document.text.size());
  test::ChildProcessOptions options;
  options.environment = {std::string(kReadOnceVariable) + "=" + document.path};
  double seconds = 0.0;
  double peak_rss = 0.0;
  for (auto _ : state) {
    const test::ChildProcessRun run = test::run_child_process("/proc/self/exe", options);
    std::istringstream reported(run.standard_output);
    double child_seconds = 0.0;
    double child_peak = 0.0;
    if (run.exit_status != 0 || !(reported >> child_seconds >> child_peak)) {
      state.SkipWithError(("child failed: " + run.standard_error).c_str());
      return;
    }
    seconds += child_seconds;
    peak_rss = std::max(peak_rss, child_peak);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["document_MiB"] = size / (1024.0 * 1024.0);
  state.counters["cold_read_MBps"] = size * iterations / seconds / 1e6;
  state.counters["peak_rss_per_byte"] = peak_rss / size;
}

void BM_WarmRead(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const std::string& text = stored_document(shape).text;
  const double size = static_cast<double>(text.size());
  std::size_t peak = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = text;
    state.ResumeTiming();
    const std::size_t live_before = counting_allocator::restart_peak();
    auto document = JsonDocument::read(std::move(bytes));
    if (!document) state.SkipWithError(document.error().text().c_str());
    // The document's bytes, which the heap held already, are not counted.
    peak = counting_allocator::peak_bytes - live_before;
    kept = counting_allocator::live_bytes - live_before;
    benchmark::DoNotOptimize(document);
    // Freeing the document is not part of reading.
    state.PauseTiming();
    document = std::unexpected(JsonReadError{});
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / size;
  state.counters["tree_per_byte"] = static_cast<double>(kept) / size;
  if (shape == kSmallNumbers) {
    state.counters["tree_per_element"] = static_cast<double>(kept) / kSmallNumberCount;
    state.counters["peak_heap_per_element"] = static_cast<double>(peak) / kSmallNumberCount;
  }
}

void shapes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("shape")
      ->Arg(kDesignStore)
      ->Arg(kProgramStore)
      ->Arg(kTextStore)
      ->Arg(kSmallNumbers);
}

BENCHMARK(BM_ColdRead)->Apply(shapes)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmRead)->Apply(shapes)->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  if (const char* path = std::getenv(quorvane::kReadOnceVariable)) {
    return quorvane::read_once(path);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
