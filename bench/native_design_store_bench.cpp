// Verifies the largest native design store allowed: 256 Designs of 32 branches
// each, their texts long enough to bring the file close to its 64 MiB bound,
// and reports the speed over the file's bytes (read, parse, sensitive-key
// walk, store, record, Design and branch fingerprints, every check).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "generated_texts.h"
#include "make-data-folder/data_folder.h"
#include "store_file_timing.h"

namespace quorvane {
namespace {

JsonValue largest_store() {
  std::vector<JsonValue> records;
  for (std::size_t d = 0; d < kNativeStoreRecordMax; ++d) {
    NativeDesignDescription design = default_native_design_description();
    design.objective = JsonValue::text("Design " + std::to_string(d));
    const NativeBranchDescription measured = design.branches[0];
    design.branches.clear();
    for (std::size_t b = 0; b < kNativeDesignBranchMax; ++b) {
      NativeBranchDescription branch = measured;
      branch.branch_key = "branch-" + std::to_string(100 + b);
      branch.seed = b;
      const std::string tag = std::to_string(d) + "/" + std::to_string(b);
      branch.hypothesis = long_text("hypothesis " + tag, kBoundedTextMaxBytes);
      branch.falsifier = long_text("falsifier " + tag, kBoundedTextMaxBytes - 1024);
      design.branches.push_back(std::move(branch));
    }
    records.push_back(seal_native_design(design).record);
  }
  std::sort(records.begin(), records.end(), [](const JsonValue& a, const JsonValue& b) {
    return *a.if_object()->find("designId")->if_text() <
           *b.if_object()->find("designId")->if_text();
  });
  return native_design_store(std::move(records));
}

void BM_VerifyLargestDesignStore(benchmark::State& state) {
  time_store_file_reads(
      state,
      [](const std::string& folder) { return write_native_design_store(folder, largest_store()); },
      [](const std::string& folder) { return verify_native_design_store(folder); });
}
BENCHMARK(BM_VerifyLargestDesignStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
