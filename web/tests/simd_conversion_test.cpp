// The web build's fast SSE2 conversions (platform/web/simd/emmintrin.h)
// against the x86 rule, written out here: truncation toward zero, and
// INT32_MIN for NaN and for whatever does not fit an int32.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Runs a table of edge values through the SSE2 double and float conversions and compares the lanes
// with a scalar model of the x86 result. The model tests the range before it casts, because
// casting NaN or an unrepresentable value to int32_t is undefined in C++. A value such as
// -2147483648.9 passes that test and truncates to INT32_MIN.
int32_t X86Truncation(double v) {
  if (std::isnan(v) || v <= -2147483649.0 || v >= 2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

const double kValues[] = {
    0.0, -0.0, 0.5, -0.5, 1.9, -1.9, 2.0, -2.0, 639.99, -640.01,
    2147483520.0, 2147483647.0, 2147483647.9, 2147483648.0, 4294967296.0,
    -2147483648.0, -2147483648.9, -2147483649.0, -1e300, 1e300,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), 5e-324};

TEST(WebSimdConversions, DoublesTruncateAsOnX86) {
  for (double a : kValues) {
    for (double b : kValues) {
      alignas(16) int32_t out[4];
      // _mm_set_pd takes the high lane first, so a lands in lane 0 and b in lane 1.
      _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(_mm_set_pd(b, a)));
      EXPECT_EQ(out[0], X86Truncation(a)) << a;
      EXPECT_EQ(out[1], X86Truncation(b)) << b;
      EXPECT_EQ(out[2], 0);
      EXPECT_EQ(out[3], 0);
    }
  }
}

TEST(WebSimdConversions, FloatsTruncateAsOnX86) {
  for (double a : kValues) {
    // Narrowing can round up to a limit: 2147483647.0 becomes 2147483648.0f, which expects
    // INT32_MIN.
    const float f = static_cast<float>(a);
    alignas(16) int32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out),
                    _mm_cvttps_epi32(_mm_setr_ps(f, -f, f * 0.5f, 1.0f)));
    EXPECT_EQ(out[0], X86Truncation(f)) << f;
    EXPECT_EQ(out[1], X86Truncation(-f)) << -f;
    EXPECT_EQ(out[2], X86Truncation(f * 0.5f)) << f * 0.5f;
    EXPECT_EQ(out[3], 1);
  }
}

}  // namespace
