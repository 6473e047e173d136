// Each destination row that takes the same source row as the one above it is
// a copy of that row; the others gather their columns from a table made once
// per pair of widths, eight at a time with AVX2 where the picture grows
// (eight neighbouring destination pixels then come from at most eight
// neighbouring source pixels, which one load and one permute bring in).
#include "platform/sdl_presenter/nearest_scale.h"

#include <cstring>
#include <vector>

#include "isa/isa.h"

#if defined(ISA_AVX2_BUILT)
#include <immintrin.h>
#endif

namespace sdlshow {
namespace {

void GatherPlain(const uint8_t* source, const int* columns, int from, int width, uint8_t* row) {
  for (int x = from; x < width; ++x) std::memcpy(row + 4 * x, source + 4 * columns[x], 4);
}

#if defined(ISA_AVX2_BUILT)
// Growing (width >= sourceWidth): columns[x + 7] - columns[x] <= 7. The
// destination is written past the caches (streaming stores where the row is
// aligned to 32 bytes): it is read next by another process, the X server,
// which then finds it in memory rather than in this core's cache.
__attribute__((target("avx2"))) void GatherAvx2(const uint8_t* source, int sourceWidth,
                                                 const int* columns, int width, uint8_t* row) {
  int x = 0;
  // Up to the first 32-byte boundary one by one.
  while (x < width && (reinterpret_cast<uintptr_t>(row + 4 * x) & 31) != 0) {
    std::memcpy(row + 4 * x, source + 4 * columns[x], 4);
    ++x;
  }
  for (; x + 8 <= width && columns[x] + 8 <= sourceWidth; x += 8) {
    const int base = columns[x];
    const __m256i at = _mm256_sub_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x)), _mm256_set1_epi32(base));
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * base));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(row + 4 * x),
                        _mm256_permutevar8x32_epi32(pixels, at));
  }
  GatherPlain(source, columns, x, width, row);
}
__attribute__((target("avx2"))) void Fence() { _mm_sfence(); }
#endif

}  // namespace

void ScaleNearest32(const uint8_t* source, long sourcePitch, int sourceWidth, int sourceHeight,
                    uint8_t* destination, long destinationPitch, int width, int height) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return;
  static thread_local std::vector<int> columns;
  static thread_local int madeFor[2] = {0, 0};
  if (madeFor[0] != sourceWidth || madeFor[1] != width) {
    columns.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
      columns[x] = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * sourceWidth / (2 * static_cast<int64_t>(width)));
    madeFor[0] = sourceWidth;
    madeFor[1] = width;
  }
  bool avx2 = false;
#if defined(ISA_AVX2_BUILT)
  avx2 = width >= sourceWidth && linefield::ActiveIsa() == linefield::Isa::kAvx2;
#endif
  int lastRow = -1;
  const uint8_t* lastOut = nullptr;
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * sourceHeight / (2 * static_cast<int64_t>(height)));
    uint8_t* out = destination + static_cast<long>(y) * destinationPitch;
    if (sy == lastRow && !avx2) {
      std::memcpy(out, lastOut, static_cast<size_t>(width) * 4);
    } else {
      const uint8_t* in = source + static_cast<long>(sy) * sourcePitch;
#if defined(ISA_AVX2_BUILT)
      if (avx2) {
        GatherAvx2(in, sourceWidth, columns.data(), width, out);
      } else {
        GatherPlain(in, columns.data(), 0, width, out);
      }
#else
      GatherPlain(in, columns.data(), 0, width, out);
#endif
    }
    lastRow = sy;
    lastOut = out;
  }
#if defined(ISA_AVX2_BUILT)
  if (avx2) Fence();
#endif
}

}  // namespace sdlshow
