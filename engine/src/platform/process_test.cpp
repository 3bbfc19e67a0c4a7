#include <cstddef>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace quorvane {
namespace {

// Asks for more memory than any process can have, which malloc refuses at once.
void allocate_too_much() {
  volatile std::size_t too_much = std::size_t{1} << 62;
  void* volatile kept = ::operator new(too_much);
  ::operator delete(kept);
}

// A failed allocation ends the process with status 101 and exactly one line,
// whichever thread it happens on and however many fail at once.
TEST(OutOfMemoryStopDeathTest, EndsTheProcessWithOneDiagnostic) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator reports a failed allocation itself and never "
                  "calls the new-handler; the release build runs this test";
#endif
  for (int threads : {0, 1, 4}) {  // 0: on the main thread
    EXPECT_EXIT(
        {
          stop_abnormally_when_memory_runs_out();
          if (threads == 0) allocate_too_much();
          std::vector<std::thread> started;
          for (int t = 0; t < threads; ++t) started.emplace_back(allocate_too_much);
          for (std::thread& thread : started) thread.join();
        },
        testing::ExitedWithCode(101), "^out of memory: a memory allocation failed\n$")
        << threads << " threads";
  }
}

}  // namespace
}  // namespace quorvane
