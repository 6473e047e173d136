#include "linefield/line_field.h"

#include <cstdint>

#include "linefield/feedback_filter.h"

namespace {

RuntimeRandState gRand;

// A draw as the walk uses it: r / 32768, exact, in [0, 1).
inline double Draw() { return RuntimeRand() * (1.0 / 32768.0); }

// |v| with the x86 result for INT32_MIN (it stays INT32_MIN) instead of overflow.
inline int32_t AbsInt32(int32_t v) {
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return static_cast<int32_t>(magnitude);
}

inline int32_t Trunc(float value) { return TruncToInt32(value); }

}  // namespace

int32_t RuntimeRand() {
  gRand.state = gRand.state * 214013u + 2531011u;
  ++gRand.calls;
  return static_cast<int32_t>((gRand.state >> 16) & 0x7FFFu);
}

RuntimeRandState GetRuntimeRandState() { return gRand; }

void SetRuntimeRandState(RuntimeRandState state) { gRand = state; }

int32_t TruncToInt32(double value) {
  // The open interval (-2^31 - 1, 2^31) is exactly what truncates into int32;
  // the negated form also sends NaN to the x86 "integer indefinite" value.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void LineField::Init(int32_t newWidth, int32_t newHeight) {
  width = newWidth;
  height = newHeight;
  segmentCount = kSegmentCapacity;
  level = 0.0f;
  triggerThreshold = 0.2;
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
  const double s = 3.0 * static_cast<double>(spectrum[500]) + 4.0 * static_cast<double>(spectrum[12]);
  level = s > 1.0 ? 1.0f : static_cast<float>(s);

  const bool jitter = mode == JitterWalk;
  for (int32_t i = segmentCount - 1; i >= 0; --i) {
    LineSegment& seg = segments[i];

    if (jitter && jitterCounter > 0) {
      const int32_t c = jitterCounter;
      const int32_t j = TruncToInt32(Draw() * c - c / 2);
      seg.x1 = static_cast<float>(static_cast<double>(seg.x1) + j);
      seg.y1 = static_cast<float>(static_cast<double>(seg.y1) - j);
      seg.x2 = static_cast<float>(static_cast<double>(seg.x2) - j);
      seg.y2 = static_cast<float>(static_cast<double>(seg.y2) + j);
      --jitterCounter;
    }

    DrawLine(Trunc(seg.x1), Trunc(seg.y1), Trunc(seg.x2), Trunc(seg.y2), frame, picture);

    // Walk: each point moves by up to the segment's own extent.
    const int32_t dx = AbsInt32(TruncToInt32(static_cast<double>(seg.x1) - seg.x2));
    const int32_t dy = AbsInt32(TruncToInt32(static_cast<double>(seg.y1) - seg.y2));
    const int32_t hx = dx / 2;
    const int32_t hy = dy / 2;
    seg.x1 = static_cast<float>((Draw() * dx - hx) + seg.x1);
    seg.y1 = static_cast<float>((Draw() * dy - hy) + seg.y1);
    seg.x2 = static_cast<float>(seg.x2 - (Draw() * dx - hx));
    seg.y2 = static_cast<float>(seg.y2 - (Draw() * dy - hy));

    if (!jitter && dx == 0) {
      seg.x1 = static_cast<float>(Draw() * width);
      seg.x2 = static_cast<float>(Draw() * width);
    }
  }

  if (jitter) {
    const int32_t burstScale = TruncToInt32(static_cast<double>(level) * 120.0);
    if (Draw() * burstScale > triggerThreshold) {
      triggerThreshold += 0.02;
      jitterCounter = TruncToInt32(Draw() * 16.0);
    }
  }

  FeedbackFilter(frame, picture, level);
}

void LineField::FeedbackFilter(uint32_t* frame, const uint32_t* picture, float filterLevel) {
  // t = level * 112 is exact in double: a float's 24-bit mantissa times 7 bits.
  const double t = static_cast<double>(filterLevel) * 112.0;
  static const linefield::FilterPass pass = linefield::BestFilterPass();
  pass(frame, picture, width, height, linefield::GreyThresholdFor(t));
}

void LineField::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t* frame,
                         const uint32_t* picture) {
  if (x1 < 0 || x1 >= width || x2 < 0 || x2 >= width) return;
  if (y1 < 0 || y1 >= height || y2 < 0 || y2 >= height) return;

  const uint32_t colour = picture[y1 * width + x1] * 0x010101u;
  const int32_t dx = x2 >= x1 ? x2 - x1 : x1 - x2;
  const int32_t dy = y2 >= y1 ? y2 - y1 : y1 - y2;
  const int32_t sx = x2 >= x1 ? 1 : -1;
  const int32_t sy = y2 >= y1 ? 1 : -1;

  int32_t x = x1;
  int32_t y = y1;
  uint32_t* pixel = frame + y * width + x;
  if (*pixel == colour) return;
  *pixel = colour;

  if (dx > dy) {
    int32_t e = 2 * dy - dx;
    while (x != x2) {
      if (e >= 0) {
        y += sy;
        e -= 2 * dx;
      }
      x += sx;
      e += 2 * dy;
      pixel = frame + y * width + x;
      if (*pixel == colour) return;
      *pixel = colour;
    }
  } else {
    int32_t e = 2 * dx - dy;
    while (y != y2) {
      if (e >= 0) {
        x += sx;
        e -= 2 * dy;
      }
      y += sy;
      e += 2 * dx;
      pixel = frame + y * width + x;
      if (*pixel == colour) return;
      *pixel = colour;
    }
  }
}
