// What one call of the code under test costs besides its time: the threads it
// starts and the page faults it takes, reported per iteration.
#pragma once

#include <sys/resource.h>

#include <cstdint>

#include <benchmark/benchmark.h>

#include "platform/testing/thread_count.h"

namespace quorvane {

// What this process has counted so far.
struct ProcessCounts {
  std::uint64_t threads = 0;
  std::uint64_t page_faults = 0;  // minor and major

  static ProcessCounts now() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {threads_started(), static_cast<std::uint64_t>(usage.ru_minflt + usage.ru_majflt)};
  }
};

// Sets the counters "threads_per_call" and "page_faults_per_call": what was
// counted since `before` per iteration of `state`.
inline void report_per_call_counts(benchmark::State& state, const ProcessCounts& before) {
  const ProcessCounts after = ProcessCounts::now();
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["threads_per_call"] =
      static_cast<double>(after.threads - before.threads) / iterations;
  state.counters["page_faults_per_call"] =
      static_cast<double>(after.page_faults - before.page_faults) / iterations;
}

}  // namespace quorvane
