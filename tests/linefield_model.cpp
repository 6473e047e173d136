/*
 * Computes the line field one pixel and one segment at a time, and packs rows of 32-bit pixels
 * into four output layouts. Init scatters the segments; each Update then derives a level from two
 * spectrum bins, draws and moves the segments from the last index down, and filters the frame. The
 * frame is both input and output, so lines from earlier calls feed into later ones. Random numbers
 * come from the shared RuntimeRand, which makes the number and order of draws part of the result.
 * The row functions keep no state and write the low byte first.
 */
#include "tests/linefield_model.h"

#include <cstdint>

namespace {

// A draw as the walk uses it: r / 32768, exact, in [0, 1).
double Draw() { return RuntimeRand() * (1.0 / 32768.0); }

// |v|, with INT32_MIN staying INT32_MIN as on x86 instead of overflowing.
int32_t AbsInt32(int32_t v) {
  // Negating in unsigned arithmetic is defined for each input: 0 - 0x80000000 is 0x80000000 again.
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return static_cast<int32_t>(magnitude);
}

int32_t Trunc(float value) { return TruncToInt32(value); }

void Store16(uint8_t* destination, uint32_t word) {
  destination[0] = static_cast<uint8_t>(word);
  destination[1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

void ModelLineField::Init(int32_t newWidth, int32_t newHeight) {
  width = newWidth;
  height = newHeight;
  segmentCount = kSegmentCapacity;
  level = 0.0f;
  triggerThreshold = 0.2;
  jitterCounter = 1;
  for (int32_t i = segmentCount - 1; i >= 0; --i) {
    LineSegment& s = segments[i];
    // One draw per statement fixes which coordinate gets which value; C++ leaves the order open
    // between operands of one expression.
    s.x1 = static_cast<float>(Draw() * width);
    s.y1 = static_cast<float>(Draw() * height);
    s.x2 = static_cast<float>(Draw() * width);
    s.y2 = static_cast<float>(Draw() * height);
  }
}

void ModelLineField::Update(uint32_t* frame, const uint32_t* picture, const float* spectrum,
                            LineFieldMode mode) {
  const double s = 3.0 * static_cast<double>(spectrum[500]) + 4.0 * static_cast<double>(spectrum[12]);
  // There is no lower bound, and a NaN sum fails the comparison and becomes the level as it is.
  level = s > 1.0 ? 1.0f : static_cast<float>(s);

  const bool jitter = mode == JitterWalk;
  for (int32_t i = segmentCount - 1; i >= 0; --i) {
    LineSegment& seg = segments[i];

    if (jitter && jitterCounter > 0) {
      const int32_t c = jitterCounter;
      // For c = 13 the offset is trunc(u * 13 - 6), from -6 to 6. The two ends move in opposite
      // directions, so the midpoint stays put apart from rounding.
      const int32_t j = TruncToInt32(Draw() * c - c / 2);
      seg.x1 = static_cast<float>(static_cast<double>(seg.x1) + j);
      seg.y1 = static_cast<float>(static_cast<double>(seg.y1) - j);
      seg.x2 = static_cast<float>(static_cast<double>(seg.x2) - j);
      seg.y2 = static_cast<float>(static_cast<double>(seg.y2) + j);
      --jitterCounter;
    }

    DrawLine(Trunc(seg.x1), Trunc(seg.y1), Trunc(seg.x2), Trunc(seg.y2), frame, picture);

    const int32_t dx = AbsInt32(TruncToInt32(static_cast<double>(seg.x1) - seg.x2));
    const int32_t dy = AbsInt32(TruncToInt32(static_cast<double>(seg.y1) - seg.y2));
    // The halves are integers, so an odd span leans upward: for dx = 7 the step u * 7 - 3 lies in
    // [-3, 4).
    const int32_t hx = dx / 2;
    const int32_t hy = dy / 2;
    seg.x1 = static_cast<float>((Draw() * dx - hx) + seg.x1);
    seg.y1 = static_cast<float>((Draw() * dy - hy) + seg.y1);
    seg.x2 = static_cast<float>(seg.x2 - (Draw() * dx - hx));
    seg.y2 = static_cast<float>(seg.y2 - (Draw() * dy - hy));

    // With a span of 0 the walk could not move x again, so both ends get a new column; y keeps its
    // walked values.
    if (!jitter && dx == 0) {
      seg.x1 = static_cast<float>(Draw() * width);
      seg.x2 = static_cast<float>(Draw() * width);
    }
  }

  if (jitter) {
    const int32_t burstScale = TruncToInt32(static_cast<double>(level) * 120.0);
    // The trigger draw is spent even at level 0. Each burst raises the bar by 0.02, so later ones
    // need a higher level or a luckier draw.
    if (Draw() * burstScale > triggerThreshold) {
      triggerThreshold += 0.02;
      jitterCounter = TruncToInt32(Draw() * 16.0);
    }
  }

  FeedbackFilter(frame, picture, level);
}

void ModelLineField::FeedbackFilter(uint32_t* frame, const uint32_t* picture, float filterLevel) {
  const double t = static_cast<double>(filterLevel) * 112.0;
  const int32_t w = width;
  for (int32_t y = 1; y < height - 1; ++y) {
    for (int32_t x = 1; x < w - 1; ++x) {
      // The row above already holds this pass's results and the row below the previous contents,
      // so the scan order matters. The sum wraps modulo 2^32 and is not split by channel, so bits
      // may cross between colours.
      const uint32_t a = (frame[(y - 1) * w + x - 1] + frame[(y - 1) * w + x + 1] +
                          frame[(y + 1) * w + x - 1] + frame[(y + 1) * w + x + 1]) >>
                         2;
      const uint32_t g = picture[y * w + x];
      frame[y * w + x] = static_cast<double>(g) >= t ? g * 0x010101u : (a ^ g) + g;
    }
  }
}

void ModelLineField::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t* frame,
                              const uint32_t* picture) {
  // This test also keeps the indexing in bounds: x and y stay between the end points from here on.
  if (x1 < 0 || x1 >= width || x2 < 0 || x2 >= width) return;
  if (y1 < 0 || y1 >= height || y2 < 0 || y2 >= height) return;

  const uint32_t colour = picture[y1 * width + x1] * 0x010101u;
  const int32_t dx = x2 >= x1 ? x2 - x1 : x1 - x2;
  const int32_t dy = y2 >= y1 ? y2 - y1 : y1 - y2;
  const int32_t sx = x2 >= x1 ? 1 : -1;
  const int32_t sy = y2 >= y1 ? 1 : -1;

  int32_t x = x1;
  int32_t y = y1;
  if (frame[y * width + x] == colour) return;
  frame[y * width + x] = colour;

  if (dx > dy) {
    // Traced from (0, 0) to (7, 5): e starts at 3, so y steps and e becomes 3 - 14 + 10 = -1 at
    // (1, 1); the next step keeps y and reaches (2, 1) with e = 9.
    int32_t e = 2 * dy - dx;
    while (x != x2) {
      if (e >= 0) {
        y += sy;
        e -= 2 * dx;
      }
      x += sx;
      e += 2 * dy;
      if (frame[y * width + x] == colour) return;
      frame[y * width + x] = colour;
    }
  } else {
    // Exact diagonals and single points come here too; for a point the loop does not run.
    int32_t e = 2 * dx - dy;
    while (y != y2) {
      if (e >= 0) {
        x += sx;
        e -= 2 * dy;
      }
      y += sy;
      e += 2 * dx;
      if (frame[y * width + x] == colour) return;
      frame[y * width + x] = colour;
    }
  }
}

void ModelCopyRow32(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    for (int b = 0; b < 4; ++b) destination[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
}

void ModelConvertRow24(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    destination[3 * i + 0] = static_cast<uint8_t>(v);
    destination[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    destination[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  }
}

void ModelConvertRow565(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    // Low bits are cut off, not rounded: 0x808080 gives 0x8000 + 0x400 + 0x10 = 0x8410. The masks
    // do not overlap, so adding equals or-ing.
    Store16(destination + 2 * i, ((v >> 8) & 0xF800u) + ((v >> 5) & 0x7E0u) + ((v >> 3) & 0x1Fu));
  }
}

void ModelConvertRow555(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    // Five bits per channel leave the top bit 0: 0x808080 becomes 0x4210.
    Store16(destination + 2 * i, ((v >> 9) & 0x7C00u) + ((v >> 6) & 0x3E0u) + ((v >> 3) & 0x1Fu));
  }
}
