// Loads the largest Program authority store allowed: 128 Programs of 8 Designs
// with 32 branches in all, their texts long enough to bring the file close to
// its 64 MiB bound, and reports the speed over the file's bytes (read, parse,
// sensitive-key walk, store, record, Program, registry and branch registry
// fingerprints, every check).
#include <string>

#include <benchmark/benchmark.h>

#include "largest_stores.h"
#include "store_file_timing.h"

namespace quorvane {
namespace {

void BM_LoadLargestProgramStore(benchmark::State& state) {
  time_store_file_reads(
      state,
      [](const std::string& folder) {
        return write_program_authority_store(folder, largest_program_authority_store());
      },
      [](const std::string& folder) { return load_program_authority_store(folder); });
}
BENCHMARK(BM_LoadLargestProgramStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
