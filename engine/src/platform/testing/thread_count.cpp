// Stands in for the C library's pthread_create, which every thread start of
// the process goes through (std::thread's included): a definition in the
// executable takes precedence over the shared library's. It forwards the call
// to the next definition and counts the threads that start.
#include "platform/testing/thread_count.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace quorvane {
namespace {
std::atomic<std::uint64_t> started{0};
}  // namespace

std::uint64_t threads_started() { return started.load(std::memory_order_relaxed); }

}  // namespace quorvane

extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attr,
                              void* (*start)(void*), void* __restrict arg) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  const int result = next(thread, attr, start, arg);
  if (result == 0) quorvane::started.fetch_add(1, std::memory_order_relaxed);
  return result;
}
