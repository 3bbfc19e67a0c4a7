#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"

namespace quorvane {

void abnormal_stop(std::string_view diagnostic) {
  std::fwrite(diagnostic.data(), 1, diagnostic.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

std::size_t logical_processor_count() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace quorvane
