// Counts a process's heap allocations (malloc, calloc, realloc, the aligned
// kinds; operator new comes through malloc), in every thread, and says the
// total on standard error when the process ends:
//
//   LD_PRELOAD=build/bench/liballoc_count.so PROGRAM ...
//   -> "alloc_count: N allocations"
//
// Two runs of different lengths give the allocations per frame: the
// difference of the totals over the difference of the frame counts.
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<unsigned long long> allocations{0};

__attribute__((destructor)) void Report() {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "alloc_count: %llu allocations\n",
                              allocations.load());
  if (n > 0) (void)!write(2, line, static_cast<size_t>(n));
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* old, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(old, size);
}
void* memalign(size_t alignment, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
