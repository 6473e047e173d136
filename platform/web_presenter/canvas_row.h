// The canvas's bytes from the display's pixels: one row of 0x??RRGGBB words
// to the bytes R, G, B, 255 (the top byte is not shown), four pixels at a
// time where SSE2 (WebAssembly SIMD) is there.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagepresenter {

inline void ToCanvasRow(const uint8_t* source, int width, uint8_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i greenAndAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= width; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 16), low);
    const __m128i blue = _mm_slli_epi32(_mm_and_si128(v, low), 16);
    const __m128i rgba =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(v, greenAndAlpha), alpha), _mm_or_si128(red, blue));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), rgba);
  }
#endif
  for (; i < width; ++i) {
    uint32_t v;
    std::memcpy(&v, source + 4 * i, 4);
    const uint32_t rgba = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    std::memcpy(out + 4 * i, &rgba, 4);
  }
}

}  // namespace pagepresenter
