// Heap accounting for peak-memory counters: replaces the global operator new
// and delete so that the usable size of every live block is counted. Include
// it from one source file of a benchmark only; the counts are not safe for use
// by two threads at once.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace quorvane::counting_allocator {

inline std::size_t live_bytes = 0;
inline std::size_t peak_bytes = 0;

inline void* allocate(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  live_bytes += malloc_usable_size(block);
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  return block;
}

inline void release(void* block) {
  if (block == nullptr) return;
  live_bytes -= malloc_usable_size(block);
  std::free(block);
}

// Starts a new peak at the bytes live now, which it returns.
inline std::size_t restart_peak() { return peak_bytes = live_bytes; }

}  // namespace quorvane::counting_allocator

void* operator new(std::size_t size) { return quorvane::counting_allocator::allocate(size); }
void* operator new[](std::size_t size) { return quorvane::counting_allocator::allocate(size); }
void operator delete(void* pointer) noexcept { quorvane::counting_allocator::release(pointer); }
void operator delete[](void* pointer) noexcept { quorvane::counting_allocator::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept {
  quorvane::counting_allocator::release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  quorvane::counting_allocator::release(pointer);
}
