// Loads a mission's evidence store of 200 commits whose ledger grows by ten
// events per commit to 2,000 events, and reports the speed over the bytes the
// load reads (every commit file and every snapshot file once). Beside it, the
// reading of those files alone, each into a fresh buffer or all into one.
#include <string>

#include <benchmark/benchmark.h>

#include "per_call_counts.h"
#include "platform/testing/platform_testing.h"
#include "research_evidence_store/research_evidence_store.h"
#include "research_evidence_store/testing/research_evidence_store_testing.h"

namespace quorvane {
namespace {

constexpr std::size_t kCommits = 200;
constexpr std::size_t kEventsPerCommit = 10;

// A hypothesis, then branches that are proposed, measured (with metadata, as
// a training run records it) and rejected, until `count` events.
std::vector<ResearchLedgerEvent> growing_events(std::size_t count) {
  ResearchLedgerBuilder builder;
  builder.declare_hypothesis("H1");
  for (std::size_t i = 0; builder.events().size() < count; ++i) {
    const std::string branch = "branch-" + std::to_string(i);
    builder.propose_branch("H1", branch, sample_candidate_fingerprint(branch));
    if (builder.events().size() == count) break;
    ResearchLedgerEvent& measured =
        builder.measure_branch(branch, "run-" + std::to_string(i), "PK-" + std::to_string(i));
    measured.metadata["aiSearchTrainingObservationCount"] = "250";
    measured.metadata["candidateUniverseFingerprintSha256"] = sha256_hex(branch + "-universe");
    if (builder.events().size() == count) break;
    builder.reject_branch(branch, "below the training hurdle");
  }
  return builder.events();
}

// The store in a temporary folder, written once for all benchmarks.
struct BenchStore {
  TemporaryFolder root;
  WrittenEvidenceStore written;
  std::uint64_t bytes = 0;  // of every commit and snapshot file

  BenchStore() {
    EvidenceStorePlan plan;
    plan.events = growing_events(kCommits * kEventsPerCommit);
    for (std::size_t k = 1; k <= kCommits; ++k) {
      plan.commit_event_counts.push_back(k * kEventsPerCommit);
    }
    written = write_evidence_store(root.path(), plan);
    for (std::size_t k = 0; k < kCommits; ++k) {
      bytes += real_file_system().inspect(written.commit_paths[k])->size;
      bytes += real_file_system().inspect(written.snapshot_paths[k])->size;
    }
  }
};

const BenchStore& bench_store() {
  static const BenchStore store;
  return store;
}

void report_bytes(benchmark::State& state, std::uint64_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["store_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_LoadEvidenceStore(benchmark::State& state) {
  const BenchStore& store = bench_store();
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) {
    auto ledger = load_evidence_store(store.root.path(), "mission-a");
    if (!ledger) state.SkipWithError(ledger.error().text.c_str());
    benchmark::DoNotOptimize(ledger);
  }
  report_bytes(state, store.bytes);
  report_per_call_counts(state, started);
}
BENCHMARK(BM_LoadEvidenceStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ReadStoreFilesFresh(benchmark::State& state) {
  const BenchStore& store = bench_store();
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) {
    for (std::size_t k = 0; k < kCommits; ++k) {
      for (const std::string& path :
           {store.written.commit_paths[k], store.written.snapshot_paths[k]}) {
        auto bytes = real_file_system().read_file(path, kStoredFileByteLimit);
        benchmark::DoNotOptimize(bytes);
      }
    }
  }
  report_bytes(state, store.bytes);
  report_per_call_counts(state, started);
}
BENCHMARK(BM_ReadStoreFilesFresh)->Unit(benchmark::kMillisecond);

void BM_ReadStoreFilesReused(benchmark::State& state) {
  const BenchStore& store = bench_store();
  std::string buffer;
  const ProcessCounts started = ProcessCounts::now();
  for (auto _ : state) {
    for (std::size_t k = 0; k < kCommits; ++k) {
      for (const std::string& path :
           {store.written.commit_paths[k], store.written.snapshot_paths[k]}) {
        auto read = real_file_system().read_file_into(path, kStoredFileByteLimit, buffer);
        benchmark::DoNotOptimize(read);
      }
    }
  }
  report_bytes(state, store.bytes);
  report_per_call_counts(state, started);
}
BENCHMARK(BM_ReadStoreFilesReused)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
