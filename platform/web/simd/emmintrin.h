// SSE2 on WebAssembly SIMD: emscripten's own mapping (the compiler's
// emmintrin.h, included next), with the two truncating conversions that the
// line field uses on every segment done in vector instructions. Emscripten
// converts lane by lane through lrint; these give the same x86 results (the
// truncated value, or INT32_MIN for NaN and for anything outside int32) with
// WebAssembly's saturating conversions and one selection.
//
// The web build puts this folder first on the include path, so every
// <emmintrin.h> (also through <immintrin.h>) is this one.
#pragma once

#define _mm_cvttps_epi32 show_emscripten_lanewise_cvttps_epi32
#define _mm_cvttpd_epi32 show_emscripten_lanewise_cvttpd_epi32
#include_next <emmintrin.h>
#undef _mm_cvttps_epi32
#undef _mm_cvttpd_epi32

#include <wasm_simd128.h>

// Four floats, truncated toward zero.
static __inline__ __m128i __attribute__((__always_inline__, __nodebug__))
_mm_cvttps_epi32(__m128 a) {
  const v128_t v = (v128_t)a;
  const v128_t inRange = wasm_v128_and(wasm_f32x4_ge(v, wasm_f32x4_splat(-2147483648.0f)),
                                       wasm_f32x4_lt(v, wasm_f32x4_splat(2147483648.0f)));
  return (__m128i)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(v),
                                      wasm_i32x4_splat((int)0x80000000u), inRange);
}

// Two doubles, truncated toward zero into the low two lanes; the high two are 0.
static __inline__ __m128i __attribute__((__always_inline__, __nodebug__))
_mm_cvttpd_epi32(__m128d a) {
  const v128_t v = (v128_t)a;
  const v128_t inRange = wasm_v128_and(wasm_f64x2_gt(v, wasm_f64x2_splat(-2147483649.0)),
                                       wasm_f64x2_lt(v, wasm_f64x2_splat(2147483648.0)));
  // Each double's mask is two equal 32-bit halves: one of them for its lane.
  const v128_t laneMask = wasm_i32x4_shuffle(inRange, wasm_i32x4_splat(0), 0, 2, 4, 4);
  return (__m128i)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero(v),
                                      wasm_i32x4_make((int)0x80000000u, (int)0x80000000u, 0, 0),
                                      laneMask);
}
