// Each destination row that takes the same source row as the one above it is
// a copy of that row; the others gather their columns from a table made once
// per pair of widths, eight at a time with AVX2 where the picture grows
// (eight neighbouring destination pixels then come from at most eight
// neighbouring source pixels, which one load and one permute bring in). The
// 16-bit form converts the eight gathered words in the same registers.
#include "platform/sdl_presenter/nearest_scale.h"

#include <cstring>
#include <vector>

#include "isa/isa.h"

#if defined(ISA_AVX2_BUILT)
#include <immintrin.h>
#endif

namespace sdlshow {
namespace {

// The source pixel under the centre of destination pixel `at` of `size`:
// the last whose start lies before the centre, (2 at + 1) source / (2 size).
inline int SourceOf(int at, int source, int size) {
  return static_cast<int>(((2 * static_cast<int64_t>(at) + 1) * source - 1) / (2 * static_cast<int64_t>(size)));
}

inline uint16_t To565(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}

void GatherPlain(const uint8_t* source, const int* columns, int from, int width, uint8_t* row) {
  for (int x = from; x < width; ++x) std::memcpy(row + 4 * x, source + 4 * columns[x], 4);
}

void GatherPlain565(const uint8_t* source, const int* columns, int from, int width, uint8_t* row) {
  for (int x = from; x < width; ++x) {
    uint32_t p;
    std::memcpy(&p, source + 4 * columns[x], 4);
    const uint16_t out = To565(p);
    std::memcpy(row + 2 * x, &out, 2);
  }
}

#if defined(ISA_AVX2_BUILT)
// Growing (width >= sourceWidth): columns[x + 7] - columns[x] <= 7. The
// destination is written past the caches (streaming stores where the row is
// aligned to 32 bytes): it is read next by another process, the X server,
// which then finds it in memory rather than in this core's cache.
__attribute__((target("avx2"))) inline __m256i Gather8(const uint8_t* source, const int* columns) {
  const int base = columns[0];
  const __m256i at = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns)),
                                      _mm256_set1_epi32(base));
  const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * base));
  return _mm256_permutevar8x32_epi32(pixels, at);
}

__attribute__((target("avx2"))) void GatherAvx2(const uint8_t* source, int sourceWidth,
                                                 const int* columns, int width, uint8_t* row) {
  int x = 0;
  // Up to the first 32-byte boundary one by one.
  while (x < width && (reinterpret_cast<uintptr_t>(row + 4 * x) & 31) != 0) {
    std::memcpy(row + 4 * x, source + 4 * columns[x], 4);
    ++x;
  }
  for (; x + 8 <= width && columns[x] + 8 <= sourceWidth; x += 8)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(row + 4 * x), Gather8(source, columns + x));
  GatherPlain(source, columns, x, width, row);
}

// Eight 0x??RRGGBB words in 32-bit lanes as 5-6-5 words in the same lanes.
__attribute__((target("avx2"))) inline __m256i Lanes565(__m256i p) {
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0xF800));
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 5), _mm256_set1_epi32(0x07E0));
  const __m256i b = _mm256_and_si256(_mm256_srli_epi32(p, 3), _mm256_set1_epi32(0x001F));
  return _mm256_or_si256(r, _mm256_or_si256(g, b));
}

// Sixteen destination pixels (32 bytes) a step.
__attribute__((target("avx2"))) void GatherAvx2To565(const uint8_t* source, int sourceWidth,
                                                      const int* columns, int width, uint8_t* row) {
  int x = 0;
  while (x < width && (reinterpret_cast<uintptr_t>(row + 2 * x) & 31) != 0) {
    GatherPlain565(source, columns, x, x + 1, row);
    ++x;
  }
  for (; x + 16 <= width && columns[x + 8] + 8 <= sourceWidth; x += 16) {
    const __m256i low = Lanes565(Gather8(source, columns + x));
    const __m256i high = Lanes565(Gather8(source, columns + x + 8));
    // packus interleaves the 128-bit halves: low 0-3, high 0-3, low 4-7, high 4-7.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(row + 2 * x), packed);
  }
  GatherPlain565(source, columns, x, width, row);
}
__attribute__((target("avx2"))) void Fence() { _mm_sfence(); }
#endif

// The rows of the scale, each gathered by `gather` (the AVX2 form where
// `avx2`, else `plain`), or copied from the row above where it takes the
// same source row and the plain form runs.
template <typename Plain, typename Avx2>
void ScaleRows(const uint8_t* source, long sourcePitch, int sourceWidth, int sourceHeight,
               uint8_t* destination, long destinationPitch, int width, int height,
               size_t bytesPerPixel, Plain plain, [[maybe_unused]] Avx2 avx2Gather) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return;
  static thread_local std::vector<int> columns;
  static thread_local int madeFor[2] = {0, 0};
  if (madeFor[0] != sourceWidth || madeFor[1] != width) {
    columns.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
      columns[x] = SourceOf(x, sourceWidth, width);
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
    const int sy = SourceOf(y, sourceHeight, height);
    uint8_t* out = destination + static_cast<long>(y) * destinationPitch;
    const uint8_t* in = source + static_cast<long>(sy) * sourcePitch;
    if (sy == lastRow && !avx2) {
      std::memcpy(out, lastOut, static_cast<size_t>(width) * bytesPerPixel);
    } else if (avx2) {
#if defined(ISA_AVX2_BUILT)
      avx2Gather(in, sourceWidth, columns.data(), width, out);
#endif
    } else {
      plain(in, columns.data(), 0, width, out);
    }
    lastRow = sy;
    lastOut = out;
  }
#if defined(ISA_AVX2_BUILT)
  if (avx2) Fence();
#endif
}

#if defined(ISA_AVX2_BUILT)
constexpr auto kAvx2To32 = &GatherAvx2;
constexpr auto kAvx2To565 = &GatherAvx2To565;
#else
constexpr std::nullptr_t kAvx2To32 = nullptr, kAvx2To565 = nullptr;
#endif

}  // namespace

void ScaleNearest32(const uint8_t* source, long sourcePitch, int sourceWidth, int sourceHeight,
                    uint8_t* destination, long destinationPitch, int width, int height) {
  ScaleRows(source, sourcePitch, sourceWidth, sourceHeight, destination, destinationPitch, width,
            height, 4, &GatherPlain, kAvx2To32);
}

void ScaleNearest32To565(const uint8_t* source, long sourcePitch, int sourceWidth, int sourceHeight,
                         uint8_t* destination, long destinationPitch, int width, int height) {
  ScaleRows(source, sourcePitch, sourceWidth, sourceHeight, destination, destinationPitch, width,
            height, 2, &GatherPlain565, kAvx2To565);
}

}  // namespace sdlshow
