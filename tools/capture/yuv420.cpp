// Frames to YUV 4:2:0 for the MP4 (see yuv420.h).

#include "tools/capture/yuv420.h"

#include <emmintrin.h>

#include "linefield/line_field.h"

namespace {

// The formulas of yuv420.h, in one place for both paths.
constexpr int kYR = 2992, kYG = 10064, kYB = 1016;
constexpr int kCbR = -1649, kCbG = -5547, kCbB = 7196;
constexpr int kCrR = 7196, kCrG = -6537, kCrB = -659;

inline uint8_t Luma(uint32_t v) {
  const int r = int(v >> 16 & 0xFF), g = int(v >> 8 & 0xFF), b = int(v & 0xFF);
  return uint8_t(16 + ((kYR * r + kYG * g + kYB * b + 8192) >> 14));
}

inline uint8_t Chroma(int sr, int sg, int sb, int cr, int cg, int cb) {
  return uint8_t(128 + ((cr * sr + cg * sg + cb * sb + 32768) >> 16));
}

// The source pixel behind output pixel (x, y) of the upscaled frame.
inline uint32_t At(const uint32_t* frame, int scale, int x, int y) {
  return frame[size_t(y / scale) * kFrameWidth + size_t(x / scale)];
}

// Two int32 sums of pairs: (a0 + a1, a2 + a3, b0 + b1, b2 + b3).
inline __m128i AddPairs(__m128i a, __m128i b) {
  const __m128i evens = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odds = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(evens, odds);
}

// Y of four pixels as four int32.
inline __m128i Luma4(__m128i pixels, __m128i coefficients) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), coefficients);
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), coefficients);
  const __m128i sum = _mm_add_epi32(AddPairs(lo, hi), _mm_set1_epi32(8192));
  return _mm_add_epi32(_mm_srai_epi32(sum, 14), _mm_set1_epi32(16));
}

// Eight Y bytes of eight pixels.
inline __m128i PackLuma(__m128i y0, __m128i y1) {
  return _mm_packus_epi16(_mm_packs_epi32(y0, y1), _mm_setzero_si128());
}

// The 16-bit channel sums of the 2x2 blocks of four pixel pairs of two rows:
// for block k, lanes B, G, R, A at 4k.. (blocks 0, 1 in the first vector,
// 2, 3 in the second).
inline void BlockSums(__m128i top0, __m128i top1, __m128i bottom0, __m128i bottom1,
                      __m128i* sums01, __m128i* sums23) {
  const __m128i zero = _mm_setzero_si128();
  // Per pixel, top + bottom, as 16-bit lanes.
  const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi8(top0, zero), _mm_unpacklo_epi8(bottom0, zero));
  const __m128i p23 = _mm_add_epi16(_mm_unpackhi_epi8(top0, zero), _mm_unpackhi_epi8(bottom0, zero));
  const __m128i p45 = _mm_add_epi16(_mm_unpacklo_epi8(top1, zero), _mm_unpacklo_epi8(bottom1, zero));
  const __m128i p67 = _mm_add_epi16(_mm_unpackhi_epi8(top1, zero), _mm_unpackhi_epi8(bottom1, zero));
  // Left + right pixel of each block: the low four lanes hold the sum.
  const __m128i b0 = _mm_add_epi16(p01, _mm_srli_si128(p01, 8));
  const __m128i b1 = _mm_add_epi16(p23, _mm_srli_si128(p23, 8));
  const __m128i b2 = _mm_add_epi16(p45, _mm_srli_si128(p45, 8));
  const __m128i b3 = _mm_add_epi16(p67, _mm_srli_si128(p67, 8));
  *sums01 = _mm_unpacklo_epi64(b0, b1);
  *sums23 = _mm_unpacklo_epi64(b2, b3);
}

// Four Cb or Cr values as int32, from the block sums.
inline __m128i Chroma4(__m128i sums01, __m128i sums23, __m128i coefficients) {
  const __m128i s = AddPairs(_mm_madd_epi16(sums01, coefficients), _mm_madd_epi16(sums23, coefficients));
  const __m128i rounded = _mm_add_epi32(s, _mm_set1_epi32(32768));
  return _mm_add_epi32(_mm_srai_epi32(rounded, 16), _mm_set1_epi32(128));
}

// Four bytes of four int32 values (all in 0..255).
inline int PackFour(__m128i values) {
  const __m128i words = _mm_packs_epi32(values, values);
  return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

}  // namespace

size_t Yuv420Bytes(int scale) {
  const size_t pixels = size_t(kFrameWidth) * scale * size_t(kFrameHeight) * scale;
  return pixels + pixels / 2;
}

void ConvertToYuv420Plain(const uint32_t* frame, int scale, uint8_t* out) {
  const int width = kFrameWidth * scale, height = kFrameHeight * scale;
  uint8_t* yPlane = out;
  uint8_t* cbPlane = out + size_t(width) * height;
  uint8_t* crPlane = cbPlane + size_t(width / 2) * (height / 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) yPlane[size_t(y) * width + x] = Luma(At(frame, scale, x, y));
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      int sr = 0, sg = 0, sb = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint32_t v = At(frame, scale, x + dx, y + dy);
          sr += int(v >> 16 & 0xFF);
          sg += int(v >> 8 & 0xFF);
          sb += int(v & 0xFF);
        }
      const size_t c = size_t(y / 2) * (width / 2) + size_t(x / 2);
      cbPlane[c] = Chroma(sr, sg, sb, kCbR, kCbG, kCbB);
      crPlane[c] = Chroma(sr, sg, sb, kCrR, kCrG, kCrB);
    }
  }
}

void ConvertToYuv420(const uint32_t* frame, int scale, uint8_t* out) {
  if (scale != 1) {
    ConvertToYuv420Plain(frame, scale, out);
    return;
  }
  // Lanes in the order of a pixel's bytes in memory: blue, green, red, top.
  const __m128i yCoefficients = _mm_setr_epi16(kYB, kYG, kYR, 0, kYB, kYG, kYR, 0);
  const __m128i cbCoefficients = _mm_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
  const __m128i crCoefficients = _mm_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
  uint8_t* yPlane = out;
  uint8_t* cbPlane = out + size_t(kFrameWidth) * kFrameHeight;
  uint8_t* crPlane = cbPlane + size_t(kFrameWidth / 2) * (kFrameHeight / 2);
  for (int y = 0; y < kFrameHeight; y += 2) {
    const uint32_t* top = frame + size_t(y) * kFrameWidth;
    const uint32_t* bottom = top + kFrameWidth;
    uint8_t* yTop = yPlane + size_t(y) * kFrameWidth;
    uint8_t* yBottom = yTop + kFrameWidth;
    uint8_t* cb = cbPlane + size_t(y / 2) * (kFrameWidth / 2);
    uint8_t* cr = crPlane + size_t(y / 2) * (kFrameWidth / 2);
    for (int x = 0; x < kFrameWidth; x += 8) {
      const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x));
      const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x + 4));
      const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x));
      const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x + 4));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(yTop + x),
                       PackLuma(Luma4(t0, yCoefficients), Luma4(t1, yCoefficients)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(yBottom + x),
                       PackLuma(Luma4(b0, yCoefficients), Luma4(b1, yCoefficients)));
      __m128i sums01, sums23;
      BlockSums(t0, t1, b0, b1, &sums01, &sums23);
      const int cbFour = PackFour(Chroma4(sums01, sums23, cbCoefficients));
      const int crFour = PackFour(Chroma4(sums01, sums23, crCoefficients));
      __builtin_memcpy(cb + x / 2, &cbFour, 4);
      __builtin_memcpy(cr + x / 2, &crFour, 4);
    }
  }
}
