// The page's conversion into the canvas's bytes against its rule: each
// 0x??RRGGBB word becomes the bytes R, G, B, 255, whatever its top byte, for
// rows that end inside and at the end of a four-pixel step, and nothing is
// written past the row.
#include <gtest/gtest.h>

#include <vector>

#include "platform/web_presenter/canvas_row.h"

namespace {

TEST(CanvasRow, EachWordBecomesRedGreenBlueOpaque) {
  const uint32_t words[] = {0x00000000, 0xFF123456, 0x00FF0000, 0x0000FF00, 0x000000FF,
                            0x80FFFFFF, 0x00010203, 0x7FA0B0C0, 0x00FEDCBA};
  for (int width = 0; width <= 9; ++width) {
    std::vector<uint8_t> out(4 * 10, 0xEE);
    pagepresenter::ToCanvasRow(reinterpret_cast<const uint8_t*>(words), width, out.data());
    for (int i = 0; i < width; ++i) {
      const uint32_t w = words[i];
      EXPECT_EQ(out[4 * i + 0], (w >> 16) & 0xFF) << "red of " << i << " in " << width;
      EXPECT_EQ(out[4 * i + 1], (w >> 8) & 0xFF) << "green of " << i << " in " << width;
      EXPECT_EQ(out[4 * i + 2], w & 0xFF) << "blue of " << i << " in " << width;
      EXPECT_EQ(out[4 * i + 3], 0xFF) << "alpha of " << i << " in " << width;
    }
    for (size_t b = 4 * width; b < out.size(); ++b) EXPECT_EQ(out[b], 0xEE) << "past " << width;
  }
}

}  // namespace
