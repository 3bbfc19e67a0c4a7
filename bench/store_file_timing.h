// Times the reading of one large store file and reports the speed over its
// bytes.
#pragma once

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {

// Calls `write(folder)` once on a fresh folder, which writes the store file
// and gives its path (or an error), then times `read(folder)`, whose result
// is false on failure. Sets the bytes processed to the file's size per
// iteration and the counter "store_MiB" to that size.
template <class Write, class Read>
void time_store_file_reads(benchmark::State& state, const Write& write, const Read& read) {
  TemporaryFolder folder;
  const auto path = write(folder.path());
  if (!path) {
    state.SkipWithError(path.error().c_str());
    return;
  }
  const std::uint64_t bytes = real_file_system().inspect(*path)->size;

  for (auto _ : state) {
    auto store = read(folder.path());
    if (!store) state.SkipWithError(store.error().c_str());
    benchmark::DoNotOptimize(store);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["store_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace quorvane
