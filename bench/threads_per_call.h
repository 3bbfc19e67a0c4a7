// Reports how many threads one call of the code under test starts.
#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

#include "platform/testing/thread_count.h"

namespace quorvane {

// Sets the counter "threads_per_call": the threads started since
// `started_before` (a threads_started() value) per iteration of `state`.
inline void report_threads_per_call(benchmark::State& state, std::uint64_t started_before) {
  state.counters["threads_per_call"] = static_cast<double>(threads_started() - started_before) /
                                       static_cast<double>(state.iterations());
}

}  // namespace quorvane
