// The nearest-neighbour scale against the rule itself, pixel by pixel, for
// growing, shrinking and odd sizes, with each instruction set this machine
// runs: every destination pixel is the source pixel under its centre (one
// on the edge between two: the one before it, as the X server's nearest
// filter takes it; 640 to 1440 and 900 have such centres), and nothing
// outside the destination rectangle is written. The 16-bit form
// takes the same pixels, each as the display's 16-bit row converter writes it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/row_converter.h"
#include "isa/isa.h"
#include "platform/sdl_presenter/nearest_scale.h"

namespace {

struct Case {
  int sw, sh, dw, dh;
};
constexpr Case kCases[] = {{640, 480, 1440, 1080}, {640, 480, 900, 700}, {640, 480, 640, 480},
                           {640, 480, 320, 240},   {7, 5, 23, 11},       {1, 1, 9, 3},
                           {33, 17, 34, 18},       {640, 480, 1707, 1280}, {640, 480, 2880, 2160},
                           {640, 480, 1280, 960},  {17, 3, 47, 5}};

// The source pixel under the centre of pixel `at` of `size` scaled from
// `source`: the centre lies at (2 at + 1) source / (2 size), in the span
// (k, k + 1] of pixel k.
int Under(int at, int source, int size) {
  const int64_t centre = (2 * static_cast<int64_t>(at) + 1) * source, unit = 2 * static_cast<int64_t>(size);
  const int64_t k = centre / unit;
  return static_cast<int>(k * unit == centre ? k - 1 : k);
}

// Bytes other than `guard` around the destination of `rows` rows of `bytes`
// at `at` (`before` bytes into rows of `pitch`, a guard row above and below).
int GuardsWritten(const uint8_t* at, long pitch, long before, long bytes, int rows, uint8_t guard) {
  int written = 0;
  for (int y = -1; y <= rows; ++y)
    for (long i = -before; i < pitch - before; ++i) {
      const bool inside = y >= 0 && y < rows && i >= 0 && i < bytes;
      if (!inside && at[y * pitch + i] != guard) ++written;
    }
  return written;
}

std::vector<linefield::Isa> InstructionSets() {
  std::vector<linefield::Isa> sets = {linefield::Isa::kPlain};
  if (linefield::BestIsa() == linefield::Isa::kAvx2) sets.push_back(linefield::Isa::kAvx2);
  return sets;
}

TEST(NearestScale, EveryPixelIsTheSourcePixelUnderItsCentre) {
  const std::vector<linefield::Isa> sets = InstructionSets();
  constexpr uint8_t kGuard = 0xA5;
  for (linefield::Isa isa : sets) {
    linefield::LimitIsa(isa);
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh
                                        << " isa " << static_cast<int>(isa));
      // Source rows padded with pixels that must never be taken.
      const long sourcePitch = (c.sw + 3) * 4;
      std::vector<uint32_t> source(static_cast<size_t>(sourcePitch / 4) * c.sh, 0xDEADBEEF);
      for (int y = 0; y < c.sh; ++y)
        for (int x = 0; x < c.sw; ++x) source[static_cast<size_t>(y) * (sourcePitch / 4) + x] = (y << 16) | x;
      // The destination sits 2 pixels in from the left of a wider row, with a
      // guard row above and below.
      const long pitch = (c.dw + 5) * 4;
      std::vector<uint8_t> out(static_cast<size_t>(pitch) * (c.dh + 2), kGuard);
      uint8_t* at = out.data() + pitch + 8;
      sdlshow::ScaleNearest32(reinterpret_cast<const uint8_t*>(source.data()), sourcePitch, c.sw,
                              c.sh, at, pitch, c.dw, c.dh);
      int wrong = 0;
      for (int y = 0; y < c.dh && wrong < 5; ++y) {
        for (int x = 0; x < c.dw; ++x) {
          const int sx = Under(x, c.sw, c.dw), sy = Under(y, c.sh, c.dh);
          uint32_t got;
          std::memcpy(&got, at + y * pitch + 4 * x, 4);
          if (got != static_cast<uint32_t>((sy << 16) | sx) && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got;
        }
      }
      EXPECT_EQ(GuardsWritten(at, pitch, 8, 4L * c.dw, c.dh, kGuard), 0) << "bytes written outside the destination";
    }
  }
  linefield::LimitIsa(linefield::BestIsa());
}

// Into 16-bit memory: every destination pixel is the display's 5-6-5 word of
// the source pixel under its centre (source words that differ in every
// channel's bits, the low ones the conversion drops included), at an odd
// place in a padded row, and nothing outside the rectangle is written.
TEST(NearestScale, The16BitFormWritesTheConvertedSourcePixelUnderItsCentre) {
  constexpr uint8_t kGuard = 0x5A;
  for (linefield::Isa isa : InstructionSets()) {
    linefield::LimitIsa(isa);
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh
                                        << " isa " << static_cast<int>(isa));
      const long sourcePitch = (c.sw + 3) * 4;
      std::vector<uint32_t> source(static_cast<size_t>(sourcePitch / 4) * c.sh, 0xFFFFFFFF);
      for (int y = 0; y < c.sh; ++y)
        for (int x = 0; x < c.sw; ++x)
          source[static_cast<size_t>(y) * (sourcePitch / 4) + x] =
              static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u * 65537u)) | 0xFF000000u;
      // One pixel in from the left (rows of 16-bit pixels start at any even
      // address), a guard row above and below.
      const long pitch = (c.dw + 7) * 2;
      std::vector<uint8_t> out(static_cast<size_t>(pitch) * (c.dh + 2), kGuard);
      uint8_t* at = out.data() + pitch + 2;
      sdlshow::ScaleNearest32To565(reinterpret_cast<const uint8_t*>(source.data()), sourcePitch,
                                   c.sw, c.sh, at, pitch, c.dw, c.dh);
      std::vector<uint32_t> taken(static_cast<size_t>(c.dw));
      std::vector<uint16_t> expected(static_cast<size_t>(c.dw));
      int wrong = 0;
      for (int y = 0; y < c.dh && wrong < 5; ++y) {
        const int sy = Under(y, c.sh, c.dh);
        for (int x = 0; x < c.dw; ++x)
          taken[x] = source[static_cast<size_t>(sy) * (sourcePitch / 4) + Under(x, c.sw, c.dw)];
        ConvertRow565(reinterpret_cast<uint8_t*>(expected.data()), taken.data(), static_cast<uint32_t>(c.dw));
        for (int x = 0; x < c.dw; ++x) {
          uint16_t got;
          std::memcpy(&got, at + y * pitch + 2 * x, 2);
          if (got != expected[x] && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " for " << taken[x];
        }
      }
      EXPECT_EQ(GuardsWritten(at, pitch, 2, 2L * c.dw, c.dh, kGuard), 0) << "bytes written outside the destination";
    }
  }
  linefield::LimitIsa(linefield::BestIsa());
}

}  // namespace
