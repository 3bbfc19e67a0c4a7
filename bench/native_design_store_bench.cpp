// Verifies the largest native design store allowed: 256 Designs of 32 branches
// each, their texts long enough to bring the file close to its 64 MiB bound,
// and reports the speed over the file's bytes (read, parse, sensitive-key
// walk, store, record, Design and branch fingerprints, every check).
#include <string>

#include <benchmark/benchmark.h>

#include "largest_stores.h"
#include "store_file_timing.h"

namespace quorvane {
namespace {

void BM_VerifyLargestDesignStore(benchmark::State& state) {
  time_store_file_reads(
      state,
      [](const std::string& folder) {
        return write_native_design_store(folder, largest_native_design_store());
      },
      [](const std::string& folder) { return verify_native_design_store(folder); });
}
BENCHMARK(BM_VerifyLargestDesignStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
