// The line field and the row converters, each written from its rules alone
// and in a form of its own: the line as the pixels of a rounded ratio rather
// than an error term, the walk as four draws taken and then applied, the
// converters through the three colour channels. Only the generator is shared
// with the fast code (the comparison needs the same draws); truncation is the
// model's own.
#include "models/linefield_model.h"

#include <cmath>
#include <cstdint>

namespace {

// One draw: u = r / 32768, exact, in [0, 1).
double Draw() { return RuntimeRand() / 32768.0; }

// Truncation toward zero; INT32_MIN for anything that does not fit, NaN too.
int32_t Trunc(double value) {
  const double whole = std::trunc(value);
  if (whole >= -2147483648.0 && whole <= 2147483647.0) return static_cast<int32_t>(whole);
  return INT32_MIN;
}

// |v| as the 32-bit machine gives it: the magnitude modulo 2^32, so
// |INT32_MIN| stays INT32_MIN.
int32_t Magnitude(int32_t v) {
  const int64_t wide = v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return static_cast<int32_t>(static_cast<uint32_t>(wide));
}

float Rounded(double value) { return static_cast<float>(value); }

void Put16(uint8_t* destination, uint32_t word) {
  destination[0] = static_cast<uint8_t>(word & 0xFF);
  destination[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

}  // namespace

void ModelLineField::Init(int32_t newWidth, int32_t newHeight) {
  // The canvas, 3000 segments, level 0, threshold 0.2, one segment to jitter.
  width = newWidth, height = newHeight, segmentCount = kSegmentCapacity;
  level = 0.0f, triggerThreshold = 0.2, jitterCounter = 1;
  // From the last index down, four draws a segment: x1, y1, x2, y2.
  for (int32_t i = kSegmentCapacity; i-- > 0;) {
    const double u1 = Draw(), u2 = Draw(), u3 = Draw(), u4 = Draw();
    segments[i] = {Rounded(u1 * width), Rounded(u2 * height), Rounded(u3 * width), Rounded(u4 * height)};
  }
}

void ModelLineField::Update(uint32_t* frame, const uint32_t* picture, const float* spectrum,
                            LineFieldMode mode) {
  // The level: 3 * bin 500 + 4 * bin 12, capped at 1.
  const double sum = 3.0 * spectrum[500] + 4.0 * spectrum[12];
  level = sum > 1.0 ? 1.0f : Rounded(sum);

  for (int32_t index = segmentCount - 1; index >= 0; --index) {
    LineSegment& seg = segments[index];

    // A burst shakes the first segments of a JitterWalk frame, one amplitude
    // less each, the start point one way and the end point the other.
    if (mode == JitterWalk && jitterCounter > 0) {
      const int32_t amplitude = jitterCounter;
      const double u = Draw();
      const int32_t j = Trunc(u * amplitude - amplitude / 2);
      seg = {Rounded(seg.x1 + static_cast<double>(j)), Rounded(seg.y1 - static_cast<double>(j)),
             Rounded(seg.x2 - static_cast<double>(j)), Rounded(seg.y2 + static_cast<double>(j))};
      jitterCounter = amplitude - 1;
    }

    DrawLine(Trunc(seg.x1), Trunc(seg.y1), Trunc(seg.x2), Trunc(seg.y2), frame, picture);

    // The walk: spans as drawn, four draws, then the offsets; the start point
    // gets its offsets added, the end point its own subtracted.
    const LineSegment drawn = segments[index];
    const int32_t spanX = Magnitude(Trunc(static_cast<double>(drawn.x1) - drawn.x2));
    const int32_t spanY = Magnitude(Trunc(static_cast<double>(drawn.y1) - drawn.y2));
    double u[4];
    for (double& draw : u) draw = Draw();
    const double offsetX1 = u[0] * spanX - spanX / 2;
    const double offsetY1 = u[1] * spanY - spanY / 2;
    const double offsetX2 = u[2] * spanX - spanX / 2;
    const double offsetY2 = u[3] * spanY - spanY / 2;
    seg.x1 = Rounded(offsetX1 + drawn.x1);
    seg.y1 = Rounded(offsetY1 + drawn.y1);
    seg.x2 = Rounded(drawn.x2 - offsetX2);
    seg.y2 = Rounded(drawn.y2 - offsetY2);

    // RespawnWalk: a segment without x-span gets new x coordinates.
    if (mode != JitterWalk && spanX == 0) {
      const double a = Draw();
      seg.x1 = Rounded(a * width);
      const double b = Draw();
      seg.x2 = Rounded(b * width);
    }
  }

  if (mode == JitterWalk) {
    const int32_t scale = Trunc(level * 120.0);
    if (Draw() * scale > triggerThreshold) {
      triggerThreshold = triggerThreshold + 0.02;
      jitterCounter = Trunc(Draw() * 16);
    }
  }

  FeedbackFilter(frame, picture, level);
}

void ModelLineField::FeedbackFilter(uint32_t* frame, const uint32_t* picture, float filterLevel) {
  const double threshold = 112.0 * filterLevel;
  for (int32_t y = 1; y + 1 < height; ++y) {
    uint32_t* above = frame + static_cast<int64_t>(y - 1) * width;
    uint32_t* row = above + width;
    uint32_t* below = row + width;
    const uint32_t* greys = picture + static_cast<int64_t>(y) * width;
    for (int32_t x = 1; x + 1 < width; ++x) {
      uint32_t sum = above[x - 1];
      sum += above[x + 1];
      sum += below[x - 1];
      sum += below[x + 1];
      const uint32_t average = sum / 4;
      const uint32_t g = greys[x];
      row[x] = g >= threshold ? g * 0x010101u : (average ^ g) + g;
    }
  }
}

// The line's pixels: step k (0 .. the longer span) moves k along the major
// axis and round(k * minor span / major span) along the minor one, a half
// rounding away from the start; the line ends early at the first pixel that
// already holds its colour.
void ModelLineField::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t* frame,
                              const uint32_t* picture) {
  const auto inside = [](int32_t v, int32_t size) { return v >= 0 && v < size; };
  if (!inside(x1, width) || !inside(x2, width) || !inside(y1, height) || !inside(y2, height)) return;

  const uint32_t colour = picture[static_cast<int64_t>(y1) * width + x1] * 0x010101u;
  const int64_t spanX = x2 > x1 ? x2 - x1 : x1 - x2;
  const int64_t spanY = y2 > y1 ? y2 - y1 : y1 - y2;
  const int32_t stepX = x2 < x1 ? -1 : 1;
  const int32_t stepY = y2 < y1 ? -1 : 1;
  const bool xMajor = spanX > spanY;
  const int64_t major = xMajor ? spanX : spanY;
  const int64_t minor = xMajor ? spanY : spanX;

  for (int64_t k = 0; k <= major; ++k) {
    const int64_t along = major == 0 ? 0 : (2 * k * minor + major) / (2 * major);
    const int64_t x = x1 + stepX * (xMajor ? k : along);
    const int64_t y = y1 + stepY * (xMajor ? along : k);
    uint32_t& pixel = frame[y * width + x];
    if (pixel == colour) return;
    pixel = colour;
  }
}

// The converters, channel by channel: red bits 16-23, green 8-15, blue 0-7.
void ModelCopyRow32(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    destination[4 * i + 0] = static_cast<uint8_t>(v & 0xFF);
    destination[4 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    destination[4 * i + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
    destination[4 * i + 3] = static_cast<uint8_t>(v >> 24);
  }
}

void ModelConvertRow24(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    uint8_t* pixel = destination + 3 * static_cast<size_t>(i);
    pixel[0] = static_cast<uint8_t>(v % 256);           // blue
    pixel[1] = static_cast<uint8_t>((v / 256) % 256);   // green
    pixel[2] = static_cast<uint8_t>((v / 65536) % 256); // red
  }
}

void ModelConvertRow565(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t red = (source[i] >> 16) & 0xFF, green = (source[i] >> 8) & 0xFF, blue = source[i] & 0xFF;
    Put16(destination + 2 * static_cast<size_t>(i), (red / 8) << 11 | (green / 4) << 5 | (blue / 8));
  }
}

void ModelConvertRow555(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t red = (source[i] >> 16) & 0xFF, green = (source[i] >> 8) & 0xFF, blue = source[i] & 0xFF;
    Put16(destination + 2 * static_cast<size_t>(i), (red / 8) << 10 | (green / 8) << 5 | (blue / 8));
  }
}
