// Archives a generated worst-case data folder: Programs of 8 Designs with 4
// branches each (32 in all, every branch measured), 10,000 observations per
// return series, each Design's Runs in one mission whose ledger is committed
// after every event. Nothing is cached between or within calls, so one
// archive reads the Program store once and again for each Program, both
// native stores for every Design of every Program, and every evidence store
// twice per measured branch. Reports the time of one archive, the bytes read
// and how often each kind of file is read (every read is parsed whole).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "counting_file_system.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

constexpr std::size_t kDesignsPerProgram = 8;
constexpr std::size_t kBranchesPerDesign = 4;

// The kinds of file an archive reads.
enum class FileKindRead { ProgramStore, DesignStore, LineageStore, Trace, Evidence };

FileKindRead kind_of(std::string_view path) {
  if (path.ends_with(kProgramAuthorityStoreFileName)) return FileKindRead::ProgramStore;
  if (path.ends_with(kNativeDesignStoreFileName)) return FileKindRead::DesignStore;
  if (path.ends_with(kNativeLineageStoreFileName)) return FileKindRead::LineageStore;
  if (path.find(kTrainingTraceFolderName) != std::string_view::npos) return FileKindRead::Trace;
  return FileKindRead::Evidence;
}

// The generated folder of `programs` Programs.
struct LargeFolder {
  TemporaryFolder folder;
  std::size_t missions = 0;

  explicit LargeFolder(std::size_t programs) {
    const LargeDataFolderSize size{.designs = programs * kDesignsPerProgram,
                                   .branches_per_design = kBranchesPerDesign,
                                   .observations = 10'000,
                                   .missions_per_design = 1,
                                   .programs = programs,
                                   .designs_per_program = kDesignsPerProgram};
    const auto sealed = seal_data_folder(large_data_folder_description(size));
    if (!sealed) abnormal_stop(sealed.error());
    if (auto written = write_data_folder(folder.path(), *sealed); !written) {
      abnormal_stop(written.error());
    }
    missions = sealed->evidence_stores.size();
  }
};

void BM_ArchiveLockedPrograms(benchmark::State& state) {
  const auto programs = static_cast<std::size_t>(state.range(0));
  const LargeFolder large(programs);
  CountingFileSystem fs;
  for (auto _ : state) {
    auto archive = archive_locked_ai_research_programs(large.folder.path(), fs);
    if (!archive) {
      state.SkipWithError(archive.error().c_str());
      return;
    }
    if (archive->verified_program_count != programs) {
      state.SkipWithError("a Program was blocked");
      return;
    }
    benchmark::DoNotOptimize(archive);
  }
  const double iterations = static_cast<double>(state.iterations());
  const auto per_archive = [&](std::uint64_t n) { return static_cast<double>(n) / iterations; };
  std::map<FileKindRead, CountingFileSystem::Reads> by_kind;
  for (const auto& [path, reads] : fs.reads_by_path()) by_kind[kind_of(path)] += reads;
  for (const auto& [name, kind] : {std::pair{"program_store", FileKindRead::ProgramStore},
                                   {"design_store", FileKindRead::DesignStore},
                                   {"lineage_store", FileKindRead::LineageStore},
                                   {"trace", FileKindRead::Trace},
                                   {"evidence_file", FileKindRead::Evidence}}) {
    const CountingFileSystem::Reads reads = by_kind[kind];
    state.counters[std::string(name) + "_reads"] = per_archive(reads.files);
    state.counters[std::string(name) + "_MiB"] = per_archive(reads.bytes) / (1024.0 * 1024.0);
  }
  // Loading an evidence store lists its commits folder once.
  std::uint64_t evidence_loads = 0;
  for (const auto& [path, listings] : fs.listings_by_path()) {
    if (path.ends_with("/commits")) evidence_loads += listings;
  }
  state.counters["evidence_store_loads"] = per_archive(evidence_loads);
  state.counters["loads_per_evidence_store"] =
      per_archive(evidence_loads) / static_cast<double>(large.missions);
  const std::uint64_t bytes = fs.total_reads().bytes;
  state.counters["MiB_read"] = per_archive(bytes) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ArchiveLockedPrograms)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
