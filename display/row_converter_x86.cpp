// The row converters with SSE2 (the x86-64 baseline, and -msse2 on 32-bit
// x86) and with AVX2, chosen at run time; the 32-bit copy is memcpy for every
// set (CopyWords). Each kernel runs whole blocks of
// pixels while a full block still fits before the end of the destination
// row, then finishes pixel by pixel, so nothing after the last pixel is
// written. Loads and stores are unaligned throughout.
#include "display/row_converter_kernels.h"

#if defined(__SSE2__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace rowconvert {
namespace {

inline uint32_t Pack565(uint32_t v) { return ((v >> 8) & 0xF800u) | ((v >> 5) & 0x7E0u) | ((v >> 3) & 0x1Fu); }
inline uint32_t Pack555(uint32_t v) { return ((v >> 9) & 0x7C00u) | ((v >> 6) & 0x3E0u) | ((v >> 3) & 0x1Fu); }

inline void Store16(uint8_t* destination, uint32_t word) {
  const uint16_t w = static_cast<uint16_t>(word);
  std::memcpy(destination, &w, sizeof w);
}

inline void Tail565(uint8_t* destination, const uint32_t* source, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) Store16(destination + 2 * i, Pack565(source[i]));
}

inline void Tail555(uint8_t* destination, const uint32_t* source, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) Store16(destination + 2 * i, Pack555(source[i]));
}

inline void Tail24(uint8_t* destination, const uint32_t* source, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) {
    const uint32_t v = source[i];
    destination[3 * i + 0] = static_cast<uint8_t>(v);
    destination[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    destination[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  }
}

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// ---- SSE2 ----

// The fields of 4 pixels as 16-bit values in 32-bit lanes.
inline __m128i Fields565(__m128i v) {
  const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xF800));
  const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x7E0));
  const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x1F));
  return _mm_or_si128(_mm_or_si128(r, g), b);
}

inline __m128i Fields555(__m128i v) {
  const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 9), _mm_set1_epi32(0x7C00));
  const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 6), _mm_set1_epi32(0x3E0));
  const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x1F));
  return _mm_or_si128(_mm_or_si128(r, g), b);
}

// SSE2 packs 32-bit lanes to 16 bits with signed saturation only. A 5-6-5
// word can exceed 0x7FFF, so it is first sign-extended from 16 bits, which the
// pack then keeps exactly; a 5-5-5 word never exceeds 0x7FFF.
inline __m128i Signed16(__m128i w) { return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16); }

void Row565Sse2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  const size_t n = count;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = Signed16(Fields565(Load(source + i)));
    const __m128i hi = Signed16(Fields565(Load(source + i + 4)));
    Store(destination + 2 * i, _mm_packs_epi32(lo, hi));
  }
  Tail565(destination, source, i, n);
}

void Row555Sse2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  const size_t n = count;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = Fields555(Load(source + i));
    const __m128i hi = Fields555(Load(source + i + 4));
    Store(destination + 2 * i, _mm_packs_epi32(lo, hi));
  }
  Tail555(destination, source, i, n);
}

// 4 pixels into their 12 bytes, in bytes 0..11 of the result: first each
// pair of pixels into 6 bytes of its 64-bit half, then the upper half moved
// down by 2 bytes to follow the lower one.
inline __m128i Pack24(__m128i v) {
  const __m128i even = _mm_and_si128(v, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF));
  const __m128i odd = _mm_and_si128(v, _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0));
  const __m128i pairs = _mm_or_si128(even, _mm_srli_epi64(odd, 8));  // 6 bytes in each half
  const __m128i low = _mm_and_si128(pairs, _mm_set_epi32(0, 0, 0x0000FFFF, -1));
  const __m128i high = _mm_and_si128(pairs, _mm_set_epi32(0x0000FFFF, -1, 0, 0));
  return _mm_or_si128(low, _mm_srli_si128(high, 2));
}

void Row24Sse2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  const size_t n = count;
  size_t i = 0;
  // Each store writes 16 bytes of which 12 are pixels; the 4 after them are
  // overwritten by the next block, so a block runs only while 16 bytes fit.
  for (; 3 * i + 28 <= 3 * n; i += 8) {
    Store(destination + 3 * i, Pack24(Load(source + i)));
    Store(destination + 3 * i + 12, Pack24(Load(source + i + 4)));
  }
  for (; 3 * i + 16 <= 3 * n; i += 4) Store(destination + 3 * i, Pack24(Load(source + i)));
  Tail24(destination, source, i, n);
}

}  // namespace

const Kernels kSse2 = {CopyWords, Row24Sse2, Row565Sse2, Row555Sse2};

// ---- AVX2 ----

#if defined(ISA_AVX2_BUILT)
namespace {

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
AVX2 inline void Store8(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

AVX2 inline __m256i Fields565x8(__m256i v) {
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xF800));
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 5), _mm256_set1_epi32(0x7E0));
  const __m256i b = _mm256_and_si256(_mm256_srli_epi32(v, 3), _mm256_set1_epi32(0x1F));
  return _mm256_or_si256(_mm256_or_si256(r, g), b);
}

AVX2 inline __m256i Fields555x8(__m256i v) {
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 9), _mm256_set1_epi32(0x7C00));
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 6), _mm256_set1_epi32(0x3E0));
  const __m256i b = _mm256_and_si256(_mm256_srli_epi32(v, 3), _mm256_set1_epi32(0x1F));
  return _mm256_or_si256(_mm256_or_si256(r, g), b);
}

// 16 pixels' words in order: the pack works within 128-bit lanes, so its
// 64-bit quarters come out as lo0 hi0 lo1 hi1 and are put back in order.
// The words are at most 0xFFFF, which the unsigned pack keeps exactly.
AVX2 inline __m256i Pack16(__m256i lo, __m256i hi) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

AVX2 void Row565Avx2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  const size_t n = count;
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    Store8(destination + 2 * i, Pack16(Fields565x8(Load8(source + i)), Fields565x8(Load8(source + i + 8))));
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = Signed16(Fields565(Load(source + i)));
    const __m128i hi = Signed16(Fields565(Load(source + i + 4)));
    Store(destination + 2 * i, _mm_packs_epi32(lo, hi));
  }
  Tail565(destination, source, i, n);
}

AVX2 void Row555Avx2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  const size_t n = count;
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    Store8(destination + 2 * i, Pack16(Fields555x8(Load8(source + i)), Fields555x8(Load8(source + i + 8))));
  for (; i + 8 <= n; i += 8)
    Store(destination + 2 * i, _mm_packs_epi32(Fields555(Load(source + i)), Fields555(Load(source + i + 4))));
  Tail555(destination, source, i, n);
}

// 8 pixels into their 24 bytes, in bytes 0..23: each 128-bit lane gathers
// the three low bytes of its 4 pixels into its first 12 bytes, then the
// 32-bit words 0-2 and 4-6 are brought together.
AVX2 inline __m256i Pack24x8(__m256i v) {
  const __m256i bytes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i words = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, bytes), words);
}

AVX2 void Row24Avx2(uint8_t* destination, const uint32_t* source, uint32_t count) {
  const size_t n = count;
  size_t i = 0;
  // Each store writes 32 bytes of which 24 are pixels; the 8 after them are
  // overwritten by the next block, so a block runs only while 32 bytes fit.
  for (; 3 * i + 56 <= 3 * n; i += 16) {
    Store8(destination + 3 * i, Pack24x8(Load8(source + i)));
    Store8(destination + 3 * i + 24, Pack24x8(Load8(source + i + 8)));
  }
  for (; 3 * i + 32 <= 3 * n; i += 8) Store8(destination + 3 * i, Pack24x8(Load8(source + i)));
  for (; 3 * i + 16 <= 3 * n; i += 4) Store(destination + 3 * i, Pack24(Load(source + i)));
  Tail24(destination, source, i, n);
}

#undef AVX2

}  // namespace

const Kernels kAvx2 = {CopyWords, Row24Avx2, Row565Avx2, Row555Avx2};
#endif  // ISA_AVX2_BUILT

}  // namespace rowconvert

#endif  // __SSE2__
