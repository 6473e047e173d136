#include "linefield/line_field.h"

#include <cstddef>
#include <cstdint>

#include "linefield/feedback_filter.h"
#include "linefield/segment_walk.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

RuntimeRandState gRand;

// The generator steps k times at once: state_k = A_k * state + C_k (mod 2^32),
// so that the four draws of a walk step need no chain of multiplications.
struct Jump {
  uint32_t a, c;
};
constexpr Jump Compose(Jump first, Jump then) {
  return {then.a * first.a, then.a * first.c + then.c};
}
constexpr Jump kStep1 = {214013u, 2531011u};
constexpr Jump kStep2 = Compose(kStep1, kStep1);
constexpr Jump kStep3 = Compose(kStep2, kStep1);
constexpr Jump kStep4 = Compose(kStep3, kStep1);

inline int32_t RandOf(uint32_t state) { return static_cast<int32_t>((state >> 16) & 0x7FFFu); }

// A draw as the walk uses it: r / 32768, exact, in [0, 1).
inline double Draw() { return RuntimeRand() * (1.0 / 32768.0); }

// Four draws in a row, as r values.
struct FourDraws {
  int32_t r1, r2, r3, r4;
};
inline FourDraws DrawFour() {
  const uint32_t s = gRand.state;
  gRand.state = kStep4.a * s + kStep4.c;
  gRand.calls += 4;
  return {RandOf(kStep1.a * s + kStep1.c), RandOf(kStep2.a * s + kStep2.c),
          RandOf(kStep3.a * s + kStep3.c), RandOf(gRand.state)};
}

// |v| with the x86 result for INT32_MIN (it stays INT32_MIN) instead of overflow.
inline int32_t AbsInt32(int32_t v) {
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return static_cast<int32_t>(magnitude);
}

// The segment's end points truncated toward zero (x1, y1, x2, y2).
struct DrawPoints {
  int32_t x1, y1, x2, y2;
};

}  // namespace

// The segment loop of Update, compiled once for each instruction set that
// the walk step is written for; Update runs the widest the processor has.
// Each namespace gives Truncated (the end points as DrawLine takes them; the
// AVX2 one is the SSE2 one) and
// Walk (the walk step: four draws in the order x1, y1, x2, y2, each point
// moved by up to the segment's own extent; returns dx, the x-span as drawn),
// then segment_loop.inc makes RunSegments of them.
//
// The vector forms do the plain double arithmetic several lanes at a time,
// each operation the same IEEE operation on the same operands in the same
// order; the x86 conversions truncate and give INT32_MIN out of range and for
// NaN, which is TruncToInt32's rule.

#if defined(__SSE2__)
namespace sse2 {
namespace {

inline DrawPoints Truncated(const LineSegment& seg) {
  DrawPoints p;  // unaligned: a 32-bit Windows stack promises only 4 bytes
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&p), _mm_cvttps_epi32(_mm_loadu_ps(&seg.x1)));
  return p;
}

// Two lanes: (x1, y1) in one register and (x2, y2) in another.
inline int32_t Walk(LineSegment& seg) {
  const __m128 c = _mm_loadu_ps(&seg.x1);
  const __m128d start = _mm_cvtps_pd(c);                   // x1, y1
  const __m128d end = _mm_cvtps_pd(_mm_movehl_ps(c, c));   // x2, y2
  __m128i span = _mm_cvttpd_epi32(_mm_sub_pd(start, end));  // trunc(x1 - x2), trunc(y1 - y2)
  const __m128i sign = _mm_srai_epi32(span, 31);
  span = _mm_sub_epi32(_mm_xor_si128(span, sign), sign);  // dx, dy (INT32_MIN stays)
  // dx / 2 rounded toward zero: a span is not negative, or INT32_MIN, which
  // is even, so the arithmetic shift gives it.
  const __m128i half = _mm_srai_epi32(span, 1);
  const __m128d d = _mm_cvtepi32_pd(span);
  const __m128d h = _mm_cvtepi32_pd(half);

  const FourDraws r = DrawFour();
  const __m128d scale = _mm_set1_pd(1.0 / 32768.0);
  const __m128d u12 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, r.r2, r.r1)), scale);
  const __m128d u34 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, r.r4, r.r3)), scale);
  const __m128d newStart = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(u12, d), h), start);
  const __m128d newEnd = _mm_sub_pd(end, _mm_sub_pd(_mm_mul_pd(u34, d), h));
  _mm_storeu_ps(&seg.x1, _mm_movelh_ps(_mm_cvtpd_ps(newStart), _mm_cvtpd_ps(newEnd)));
  return _mm_cvtsi128_si32(span);
}

#include "linefield/segment_loop.inc"

}  // namespace
}  // namespace sse2

#if defined(ISA_AVX2_BUILT)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
namespace {

// The end points as in the SSE2 form (AVX2 adds nothing to four
// conversions); inlined here, it is compiled for AVX2 with the rest.
using sse2::Truncated;

// All four coordinates in one register, (x1, y1, x2, y2) as doubles. Against
// them stand (x2, y2, x1, y1), so the spans come out twice, once negated,
// which truncation and the absolute value turn into the same dx, dy; the end
// point's "x2 - offset" is done as "x2 + (-offset)", the same IEEE result,
// with the sign flipped exactly. The four draws come from one multiplication
// of the generator state by the jumps of one to four steps.
inline int32_t Walk(LineSegment& seg) {
  const __m256d p = _mm256_cvtps_pd(_mm_loadu_ps(&seg.x1));
  const __m256d swapped = _mm256_permute2f128_pd(p, p, 1);
  const __m128i span = _mm_abs_epi32(_mm256_cvttpd_epi32(_mm256_sub_pd(p, swapped)));  // dx dy dx dy
  const __m256d d = _mm256_cvtepi32_pd(span);
  const __m256d h = _mm256_cvtepi32_pd(_mm_srai_epi32(span, 1));  // as in the SSE2 form

  const __m128i states = _mm_add_epi32(
      _mm_mullo_epi32(_mm_set1_epi32(static_cast<int32_t>(gRand.state)),
                      _mm_setr_epi32(static_cast<int32_t>(kStep1.a), static_cast<int32_t>(kStep2.a),
                                     static_cast<int32_t>(kStep3.a), static_cast<int32_t>(kStep4.a))),
      _mm_setr_epi32(static_cast<int32_t>(kStep1.c), static_cast<int32_t>(kStep2.c),
                     static_cast<int32_t>(kStep3.c), static_cast<int32_t>(kStep4.c)));
  gRand.state = static_cast<uint32_t>(_mm_extract_epi32(states, 3));
  gRand.calls += 4;
  const __m128i r = _mm_and_si128(_mm_srli_epi32(states, 16), _mm_set1_epi32(0x7FFF));
  const __m256d u = _mm256_mul_pd(_mm256_cvtepi32_pd(r), _mm256_set1_pd(1.0 / 32768.0));

  const __m256d offset = _mm256_sub_pd(_mm256_mul_pd(u, d), h);
  const __m256d signedOffset = _mm256_xor_pd(offset, _mm256_setr_pd(0.0, 0.0, -0.0, -0.0));
  _mm_storeu_ps(&seg.x1, _mm256_cvtpd_ps(_mm256_add_pd(p, signedOffset)));
  return _mm_cvtsi128_si32(span);
}

#include "linefield/segment_loop.inc"

}  // namespace
}  // namespace avx2
#pragma GCC pop_options
#endif  // ISA_AVX2_BUILT
#endif  // __SSE2__

// The plain form, for a build without SSE2 and for LimitIsa(Isa::kPlain).
namespace plain {
namespace {

inline DrawPoints Truncated(const LineSegment& seg) {
  return {TruncToInt32(seg.x1), TruncToInt32(seg.y1), TruncToInt32(seg.x2), TruncToInt32(seg.y2)};
}

inline int32_t Walk(LineSegment& seg) {
  const int32_t dx = AbsInt32(TruncToInt32(static_cast<double>(seg.x1) - seg.x2));
  const int32_t dy = AbsInt32(TruncToInt32(static_cast<double>(seg.y1) - seg.y2));
  const int32_t hx = dx / 2;
  const int32_t hy = dy / 2;
  const FourDraws r = DrawFour();
  const double scale = 1.0 / 32768.0;
  seg.x1 = static_cast<float>(((r.r1 * scale) * dx - hx) + seg.x1);
  seg.y1 = static_cast<float>(((r.r2 * scale) * dy - hy) + seg.y1);
  seg.x2 = static_cast<float>(seg.x2 - ((r.r3 * scale) * dx - hx));
  seg.y2 = static_cast<float>(seg.y2 - ((r.r4 * scale) * dy - hy));
  return dx;
}

#include "linefield/segment_loop.inc"

}  // namespace
}  // namespace plain

namespace linefield {

void SegmentRunPlain(LineField& field, uint32_t* frame, const uint32_t* picture, bool jitter) {
  plain::RunSegments(field, frame, picture, jitter);
}
#if defined(__SSE2__)
void SegmentRunSse2(LineField& field, uint32_t* frame, const uint32_t* picture, bool jitter) {
  sse2::RunSegments(field, frame, picture, jitter);
}
#endif
#if defined(ISA_AVX2_BUILT)
void SegmentRunAvx2(LineField& field, uint32_t* frame, const uint32_t* picture, bool jitter) {
  avx2::RunSegments(field, frame, picture, jitter);
}
#endif

SegmentRun ActiveSegmentRun() {
  return FormForActiveIsa<SegmentRun>(SegmentRunPlain, ISA_SSE2_FORM(SegmentRunSse2),
                                      ISA_AVX2_FORM(SegmentRunAvx2));
}

}  // namespace linefield


int32_t RuntimeRand() {
  gRand.state = gRand.state * 214013u + 2531011u;
  ++gRand.calls;
  return RandOf(gRand.state);
}

RuntimeRandState GetRuntimeRandState() { return gRand; }

void SetRuntimeRandState(RuntimeRandState state) { gRand = state; }

int32_t TruncToInt32(double value) {
  // The open interval (-2^31 - 1, 2^31) is exactly what truncates into int32;
  // the negated form also sends NaN to the x86 "integer indefinite" value.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float MusicLevel(const float* spectrum) {
  const double s = 3.0 * static_cast<double>(spectrum[500]) + 4.0 * static_cast<double>(spectrum[12]);
  return s > 1.0 ? 1.0f : static_cast<float>(s);
}

bool JitterBurst(float level, double* threshold, int32_t* jitterCounter) {
  const int32_t burstScale = TruncToInt32(static_cast<double>(level) * 120.0);
  if (!(Draw() * burstScale > *threshold)) return false;
  *threshold += 0.02;
  *jitterCounter = TruncToInt32(Draw() * 16.0);
  return true;
}

void LineField::Init(int32_t newWidth, int32_t newHeight) {
  width = newWidth;
  height = newHeight;
  segmentCount = kSegmentCapacity;
  level = 0.0f;
  triggerThreshold = kBurstThresholdStart;
  jitterCounter = 1;
  for (int32_t i = segmentCount - 1; i >= 0; --i) {
    LineSegment& s = segments[i];
    s.x1 = static_cast<float>(Draw() * width);
    s.y1 = static_cast<float>(Draw() * height);
    s.x2 = static_cast<float>(Draw() * width);
    s.y2 = static_cast<float>(Draw() * height);
  }
}

void LineField::Update(uint32_t* frame, const uint32_t* picture, const float* spectrum,
                       LineFieldMode mode) {
  level = MusicLevel(spectrum);

  const bool jitter = mode == JitterWalk;
  linefield::ActiveSegmentRun()(*this, frame, picture, jitter);

  if (jitter) JitterBurst(level, &triggerThreshold, &jitterCounter);

  FeedbackFilter(frame, picture, level);
}

void LineField::FeedbackFilter(uint32_t* frame, const uint32_t* picture, float filterLevel) {
  // t = level * 112 is exact in double: a float's 24-bit mantissa times 7 bits.
  const double t = static_cast<double>(filterLevel) * 112.0;
  linefield::ActiveFilterPass()(frame, picture, width, height, linefield::GreyThresholdFor(t));
}

void LineField::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t* frame,
                         const uint32_t* picture) {
  if (width <= 0 || height <= 0) return;
  // The rejection without a branch, whose outcome would be hard to predict:
  // read as unsigned, a negative coordinate is a huge one, and v - bound in
  // 64 bits is negative exactly when v < bound, so the top bit of the four
  // differences ANDed together says whether all four lie on the canvas.
  const uint64_t w = static_cast<uint32_t>(width);
  const uint64_t h = static_cast<uint32_t>(height);
  const uint64_t all = (static_cast<uint32_t>(x1) - w) & (static_cast<uint32_t>(x2) - w) &
                       (static_cast<uint32_t>(y1) - h) & (static_cast<uint32_t>(y2) - h);
  const size_t inside = 0 - static_cast<size_t>(all >> 63);  // all ones or zero
  const ptrdiff_t stride = width;
  // Formed in unsigned arithmetic, which may wrap for a line off the canvas;
  // the mask then makes it 0.
  const size_t start = (static_cast<size_t>(static_cast<uint32_t>(y1)) * static_cast<size_t>(stride) +
                        static_cast<uint32_t>(x1)) &
                       inside;
  const uint32_t colour = picture[start] * 0x010101u;

  // Writing the colour over a pixel that already holds it changes nothing, so
  // each pixel is written before its test; the line ends at the first pixel
  // that held the colour. A rejected line looks at a stand-in pixel that
  // holds the colour, so it ends on the same test as one that stops at once.
  // (The choice is made on the addresses' bits, so that the compiler does
  // not turn it back into a branch.)
  uint32_t standIn = colour;
  uint32_t* pixel = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(frame + start) & inside) |
                                                (reinterpret_cast<uintptr_t>(&standIn) & ~inside));
  uint32_t held = *pixel;
  *pixel = colour;
  if (held == colour) return;

  // From here on the line lies on the canvas. Both cases of the line
  // (x-major, and y-major with the single point and the diagonal) are one
  // walk along the major axis: `along` is the step of the major axis in
  // pixels, `across` that of the minor one. The signs and the choice of the
  // axis are masks too: they follow the random directions of the lines.
  // Spans are below the canvas size, and a row of pixels fits the address
  // space, so nothing here can overflow.
  constexpr int kTopBit = sizeof(ptrdiff_t) * 8 - 1;
  const ptrdiff_t ddx = static_cast<ptrdiff_t>(x2) - x1;
  const ptrdiff_t ddy = static_cast<ptrdiff_t>(y2) - y1;
  const ptrdiff_t negX = ddx >> kTopBit;  // all ones when x2 < x1
  const ptrdiff_t negY = ddy >> kTopBit;
  const ptrdiff_t dx = (ddx ^ negX) - negX;
  const ptrdiff_t dy = (ddy ^ negY) - negY;
  const ptrdiff_t sx = 1 | negX;
  const ptrdiff_t sy = (stride ^ negY) - negY;
  const ptrdiff_t xMajor = (dy - dx) >> kTopBit;  // all ones when dx > dy
  const ptrdiff_t along = (sx & xMajor) | (sy & ~xMajor);
  const ptrdiff_t across = (sy & xMajor) | (sx & ~xMajor);
  const ptrdiff_t major = (dx & xMajor) | (dy & ~xMajor);
  const ptrdiff_t minor = (dy & xMajor) | (dx & ~xMajor);
  // The minor step is taken by masks, not by a branch: its pattern follows
  // the slope and would defeat branch prediction. The error term e is kept
  // as f = -e - 1, so that "e >= 0" is the sign of f and its mask one shift.
  const ptrdiff_t grow = 2 * minor;     // the change of e on every step
  const ptrdiff_t shrink = 2 * major;   // its further change on a minor step, negated
  ptrdiff_t f = major - grow - 1;       // e = 2 * minor - major
  for (ptrdiff_t n = major; n > 0; --n) {
    const ptrdiff_t step = f >> kTopBit;  // all ones when e >= 0
    pixel += along + (across & step);
    f += (shrink & step) - grow;
    held = *pixel;
    *pixel = colour;
    if (held == colour) return;
  }
}
