// The frame loop's part in the line field and the converters allocates
// nothing: a few hundred Updates in both modes and converter passes over the
// frame run under a counting allocator, which must count zero.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/row_converter.h"
#include "linefield/line_field.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
inline void Count() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Every allocation, C++'s operator new included, ends in the C library's
// allocator; where the C library lets a program replace its entry points
// (glibc, and not under AddressSanitizer, which replaces them itself), these
// count the calls and hand them on.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
  Count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  Count();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  Count();
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t align, size_t n) {
  Count();
  return __libc_memalign(align, n);
}
void* memalign(size_t align, size_t n) {
  Count();
  return __libc_memalign(align, n);
}
int posix_memalign(void** p, size_t align, size_t n) {
  Count();
  *p = __libc_memalign(align, n);
  return *p ? 0 : ENOMEM;
}
}
#define FAST_ALLOC_COUNTS_MALLOC 1
#endif

namespace {

TEST(FrameLoopAllocations, UpdatesAndConversionsAllocateNothing) {
  auto field = std::make_unique<LineField>();
  std::vector<uint32_t> frame(kFramePixels, 0), picture(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i) picture[i] = static_cast<uint32_t>((i * 7) % 256);
  std::vector<float> spectrum(kSpectrumBins, 0.0f);
  std::vector<uint8_t> surface(kFrameWidth * 4 * kFrameHeight);
  const RowConverter converters[] = {SelectRowConverter(32, 0, 0, 0), SelectRowConverter(24, 0, 0, 0),
                                     SelectRowConverter(16, 0, 0, 0), SelectRowConverter(15, 0, 0, 0)};
  const uint32_t bytesPerPixel[] = {4, 3, 2, 2};
  field->Init(kFrameWidth, kFrameHeight);

#if !defined(FAST_ALLOC_COUNTS_MALLOC)
  GTEST_SKIP() << "this C library's allocator cannot be counted here";
#endif
  // The counter itself must see allocations made in the window.
  gCounting = true;
  void* probe = std::malloc(16);
  auto* object = new int(1);
  gCounting = false;
  std::free(probe);
  delete object;
  ASSERT_EQ(gAllocations.exchange(0), 2) << "malloc and new are not counted";

  gCounting = true;
  for (int n = 0; n < 300; ++n) {
    spectrum[12] = static_cast<float>(n % 40) / 160.0f;  // levels 0 .. 0.975
    field->Update(frame.data(), picture.data(), spectrum.data(), (n / 37) % 2 ? JitterWalk : RespawnWalk);
    const int k = n % 4;
    const size_t pitch = kFrameWidth * bytesPerPixel[k];
    for (int y = 0; y < kFrameHeight; ++y)
      converters[k](surface.data() + y * pitch, frame.data() + y * kFrameWidth, kFrameWidth);
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0) << "allocations during 300 frames";
}

}  // namespace
