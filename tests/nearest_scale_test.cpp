// The nearest-neighbour scale against the rule itself, pixel by pixel, for
// growing, shrinking and odd sizes, with each instruction set this machine
// runs: every destination pixel is the source pixel under its centre, and
// nothing outside the destination rectangle is written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "isa/isa.h"
#include "platform/sdl_presenter/nearest_scale.h"

namespace {

TEST(NearestScale, EveryPixelIsTheSourcePixelUnderItsCentre) {
  struct Case {
    int sw, sh, dw, dh;
  } cases[] = {{640, 480, 1440, 1080}, {640, 480, 900, 700}, {640, 480, 640, 480},
               {640, 480, 320, 240},   {7, 5, 23, 11},       {1, 1, 9, 3},
               {33, 17, 34, 18},       {640, 480, 1707, 1280}};
  std::vector<linefield::Isa> sets = {linefield::Isa::kPlain};
  if (linefield::BestIsa() == linefield::Isa::kAvx2) sets.push_back(linefield::Isa::kAvx2);
  constexpr uint8_t kGuard = 0xA5;
  for (linefield::Isa isa : sets) {
    linefield::LimitIsa(isa);
    for (const Case& c : cases) {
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
          const int sx = (2 * x + 1) * c.sw / (2 * c.dw), sy = (2 * y + 1) * c.sh / (2 * c.dh);
          uint32_t got;
          std::memcpy(&got, at + y * pitch + 4 * x, 4);
          if (got != static_cast<uint32_t>((sy << 16) | sx) && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got;
        }
      }
      int guardsWritten = 0;
      for (int y = -1; y <= c.dh; ++y)
        for (long i = -8; i < pitch - 8; ++i) {
          const bool inside = y >= 0 && y < c.dh && i >= 0 && i < 4L * c.dw;
          if (!inside && at[y * pitch + i] != kGuard) ++guardsWritten;
        }
      EXPECT_EQ(guardsWritten, 0) << "bytes written outside the destination";
    }
  }
  linefield::LimitIsa(linefield::BestIsa());
}

}  // namespace
