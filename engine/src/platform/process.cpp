#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace quorvane {

namespace {

void stop_for_lack_of_memory() { abnormal_stop("out of memory: a memory allocation failed"); }

}  // namespace

void abnormal_stop(std::string_view diagnostic) {
  // Only the first stop writes its diagnostic, so that the process ends with
  // one line even when several threads stop at once (two workers running out
  // of memory together); a later one waits here for the process to end.
  static std::atomic_flag stopping;
  if (stopping.test_and_set()) {
    for (;;) ::pause();
  }
  // A failed write is given up: there is nowhere left to report it.
  write_all(STDERR_FILENO, diagnostic);
  write_all(STDERR_FILENO, "\n");
  std::_Exit(101);
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void stop_abnormally_when_memory_runs_out() { std::set_new_handler(stop_for_lack_of_memory); }

std::size_t logical_processor_count() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace quorvane
