#include "linefield/feedback_filter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace linefield {

GreyThreshold GreyThresholdFor(double t) {
  // A grey g is a whole number, so for any real t: g >= t exactly when
  // g >= ceil(t). The picture's greys are uint32 words (0..255 in practice,
  // but nothing here relies on it), so ceil(t) only matters within
  // 0 .. 2^32 - 1, where it is an exact double and converts exactly:
  //  - t NaN: the comparison is false for every g, nothing is imposed;
  //  - t <= 0 (level 0, a negative level, -inf, -0): every g >= 0 >= t;
  //  - t > 2^32 - 1 (+inf included): no uint32 reaches it;
  //  - otherwise 0 < t <= 2^32 - 1 and ceil(t) lies in 1 .. 2^32 - 1.
  if (std::isnan(t)) return {0u, 0u};
  if (t <= 0.0) return {0u, ~0u};
  if (t > 4294967295.0) return {0u, 0u};
  return {static_cast<uint32_t>(std::ceil(t)), ~0u};
}

namespace {

// What a pass does with the greys: every pixel takes its grey (t <= 0, so
// the neighbours need not be read), none does, or each compares.
enum class Rule { kAll, kNone, kThreshold };

inline Rule RuleOf(GreyThreshold th) {
  if (th.imposeMask == 0) return Rule::kNone;
  return th.minGrey == 0 ? Rule::kAll : Rule::kThreshold;
}

inline uint32_t FilterPixel(const uint32_t* above, const uint32_t* below, const uint32_t* grey,
                            ptrdiff_t x, GreyThreshold th) {
  const uint32_t a = (above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1]) >> 2;
  const uint32_t g = grey[x];
  const uint32_t impose = (g >= th.minGrey ? ~0u : 0u) & th.imposeMask;
  return ((g * 0x010101u) & impose) | (((a ^ g) + g) & ~impose);
}

inline void ScalarSpan(uint32_t* row, const uint32_t* above, const uint32_t* below,
                       const uint32_t* grey, ptrdiff_t from, ptrdiff_t to, GreyThreshold th) {
  for (ptrdiff_t x = from; x < to; ++x) row[x] = FilterPixel(above, below, grey, x, th);
}

}  // namespace

void FilterPassScalar(uint32_t* frame, const uint32_t* picture, int32_t width, int32_t height,
                      GreyThreshold th) {
  if (width < 3 || height < 3) return;
  const ptrdiff_t w = width;
  for (ptrdiff_t y = 1; y < height - 1; ++y) {
    uint32_t* row = frame + y * w;
    ScalarSpan(row, row - w, row + w, picture + y * w, 1, w - 1, th);
  }
}

// The vector passes work on the interior of a row in blocks of 4 or 8 pixels.
// The last block is placed to end at the last interior pixel and so may cover
// pixels of the block before it again: that is harmless, since a row's new
// values depend only on the rows above and below, which the row's own writes
// do not change. Rows narrower than one block go pixel by pixel.

#if defined(__SSE2__)
namespace {

template <Rule rule>
inline void Sse2Block(uint32_t* row, const uint32_t* above, const uint32_t* below,
                      const uint32_t* grey, ptrdiff_t x, __m128i minGreyBiased) {
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
  const __m128i imposed = _mm_add_epi32(_mm_add_epi32(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
  if (rule == Rule::kAll) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), imposed);
    return;
  }
  const __m128i ul = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x - 1));
  const __m128i ur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x + 1));
  const __m128i dl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x - 1));
  const __m128i dr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x + 1));
  const __m128i a = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(ul, ur), _mm_add_epi32(dl, dr)), 2);
  const __m128i garbled = _mm_add_epi32(_mm_xor_si128(a, g), g);
  if (rule == Rule::kNone) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), garbled);
    return;
  }
  // SSE2 compares signed words only: flipping the top bit of both sides turns
  // the unsigned "g < minGrey" into a signed comparison.
  const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  const __m128i short_ = _mm_cmpgt_epi32(minGreyBiased, _mm_xor_si128(g, bias));
  const __m128i result = _mm_or_si128(_mm_andnot_si128(short_, imposed), _mm_and_si128(short_, garbled));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), result);
}

template <Rule rule>
void Sse2Pass(uint32_t* frame, const uint32_t* picture, int32_t width, int32_t height,
              GreyThreshold th) {
  const ptrdiff_t w = width;
  const ptrdiff_t last = w - 1;  // one past the last interior pixel
  const __m128i minGreyBiased = _mm_set1_epi32(static_cast<int32_t>(th.minGrey ^ 0x80000000u));
  for (ptrdiff_t y = 1; y < height - 1; ++y) {
    uint32_t* row = frame + y * w;
    const uint32_t* above = row - w;
    const uint32_t* below = row + w;
    const uint32_t* grey = picture + y * w;
    if (last - 1 < 4) {
      ScalarSpan(row, above, below, grey, 1, last, th);
      continue;
    }
    ptrdiff_t x = 1;
    for (; x + 8 <= last; x += 8) {
      Sse2Block<rule>(row, above, below, grey, x, minGreyBiased);
      Sse2Block<rule>(row, above, below, grey, x + 4, minGreyBiased);
    }
    for (; x + 4 <= last; x += 4) Sse2Block<rule>(row, above, below, grey, x, minGreyBiased);
    if (x < last) Sse2Block<rule>(row, above, below, grey, last - 4, minGreyBiased);
  }
}

}  // namespace

void FilterPassSse2(uint32_t* frame, const uint32_t* picture, int32_t width, int32_t height,
                    GreyThreshold th) {
  if (width < 3 || height < 3) return;
  switch (RuleOf(th)) {
    case Rule::kAll: return Sse2Pass<Rule::kAll>(frame, picture, width, height, th);
    case Rule::kNone: return Sse2Pass<Rule::kNone>(frame, picture, width, height, th);
    case Rule::kThreshold: return Sse2Pass<Rule::kThreshold>(frame, picture, width, height, th);
  }
}
#endif  // __SSE2__

#if defined(ISA_AVX2_BUILT)
namespace {

template <Rule rule>
__attribute__((target("avx2"), always_inline)) inline void Avx2Block(
    uint32_t* row, const uint32_t* above, const uint32_t* below, const uint32_t* grey, ptrdiff_t x,
    __m256i minGrey) {
  const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + x));
  const __m256i imposed =
      _mm256_add_epi32(_mm256_add_epi32(g, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(g, 16));
  if (rule == Rule::kAll) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), imposed);
    return;
  }
  const __m256i ul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x - 1));
  const __m256i ur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x + 1));
  const __m256i dl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x - 1));
  const __m256i dr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x + 1));
  const __m256i a = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(ul, ur), _mm256_add_epi32(dl, dr)), 2);
  const __m256i garbled = _mm256_add_epi32(_mm256_xor_si256(a, g), g);
  if (rule == Rule::kNone) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), garbled);
    return;
  }
  // Unsigned g >= minGrey exactly when max(g, minGrey) == g.
  const __m256i reaches = _mm256_cmpeq_epi32(_mm256_max_epu32(g, minGrey), g);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_blendv_epi8(garbled, imposed, reaches));
}

template <Rule rule>
__attribute__((target("avx2"))) void Avx2Pass(uint32_t* frame, const uint32_t* picture, int32_t width,
                                              int32_t height, GreyThreshold th) {
  const ptrdiff_t w = width;
  const ptrdiff_t last = w - 1;
  const __m256i minGrey = _mm256_set1_epi32(static_cast<int32_t>(th.minGrey));
  for (ptrdiff_t y = 1; y < height - 1; ++y) {
    uint32_t* row = frame + y * w;
    const uint32_t* above = row - w;
    const uint32_t* below = row + w;
    const uint32_t* grey = picture + y * w;
    if (last - 1 < 8) {
      ScalarSpan(row, above, below, grey, 1, last, th);
      continue;
    }
    ptrdiff_t x = 1;
    for (; x + 16 <= last; x += 16) {
      Avx2Block<rule>(row, above, below, grey, x, minGrey);
      Avx2Block<rule>(row, above, below, grey, x + 8, minGrey);
    }
    for (; x + 8 <= last; x += 8) Avx2Block<rule>(row, above, below, grey, x, minGrey);
    if (x < last) Avx2Block<rule>(row, above, below, grey, last - 8, minGrey);
  }
}

}  // namespace

__attribute__((target("avx2"))) void FilterPassAvx2(uint32_t* frame, const uint32_t* picture,
                                                    int32_t width, int32_t height, GreyThreshold th) {
  if (width < 3 || height < 3) return;
  switch (RuleOf(th)) {
    case Rule::kAll: return Avx2Pass<Rule::kAll>(frame, picture, width, height, th);
    case Rule::kNone: return Avx2Pass<Rule::kNone>(frame, picture, width, height, th);
    case Rule::kThreshold: return Avx2Pass<Rule::kThreshold>(frame, picture, width, height, th);
  }
}
#endif  // ISA_AVX2_BUILT

FilterPass ActiveFilterPass() {
  return FormForActiveIsa<FilterPass>(FilterPassScalar, ISA_SSE2_FORM(FilterPassSse2),
                                      ISA_AVX2_FORM(FilterPassAvx2));
}

}  // namespace linefield
