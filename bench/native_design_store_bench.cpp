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
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

// A bounded text of `bytes` bytes that differs with `tag`.
std::string long_text(const std::string& tag, std::size_t bytes) {
  std::string text = tag + ":";
  while (text.size() < bytes) text += " the measured edge survives costs";
  text.resize(bytes);
  while (text.back() == ' ') text.back() = '.';
  return text;
}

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
  TemporaryFolder folder;
  const auto path = write_native_design_store(folder.path(), largest_store());
  if (!path) {
    state.SkipWithError(path.error().c_str());
    return;
  }
  const std::uint64_t bytes = real_file_system().inspect(*path)->size;

  for (auto _ : state) {
    auto store = verify_native_design_store(folder.path());
    if (!store) state.SkipWithError(store.error().c_str());
    benchmark::DoNotOptimize(store);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["store_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_VerifyLargestDesignStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
