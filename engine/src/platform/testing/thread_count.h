// Counts the threads this process starts, for the tests and benchmarks that
// check how many threads a call starts. Linking this library into an
// executable routes every thread start of the process through the count.
#pragma once

#include <cstdint>

namespace quorvane {

// The number of threads this process has started so far.
std::uint64_t threads_started();

}  // namespace quorvane
