// Frames scaled up pixel by pixel (see upscale.h).

#include "tools/capture/upscale.h"

#include <cstddef>
#include <cstring>

#include "linefield/line_field.h"

// Both functions widen a source row once, pixel by pixel, and then copy the finished row scale - 1
// times below itself, so the colour work is done once per source row.
void UpscaleToRgb24(const uint32_t* frame, int scale, uint8_t* rgb) {
  const size_t outWidth = size_t(kFrameWidth) * scale;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t* src = frame + size_t(y) * kFrameWidth;
    // At scale 2 outWidth is 1280, so source row 1 starts at byte 1 * 2 * 1280 * 3 = 7680.
    uint8_t* row = rgb + size_t(y) * scale * outWidth * 3;
    uint8_t* out = row;
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint32_t v = src[x];
      const uint8_t r = uint8_t(v >> 16), g = uint8_t(v >> 8), b = uint8_t(v);
      for (int k = 0; k < scale; ++k) {
        *out++ = r;
        *out++ = g;
        *out++ = b;
      }
    }
    // Starts at 1 because row 0 is already in place; scale 1 copies nothing.
    for (int k = 1; k < scale; ++k) std::memcpy(row + k * outWidth * 3, row, outWidth * 3);
  }
}

void UpscaleWords(const uint32_t* frame, int scale, uint32_t* out) {
  const size_t outWidth = size_t(kFrameWidth) * scale;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t* src = frame + size_t(y) * kFrameWidth;
    uint32_t* row = out + size_t(y) * scale * outWidth;
    uint32_t* o = row;
    for (int x = 0; x < kFrameWidth; ++x)
      for (int k = 0; k < scale; ++k) *o++ = src[x] & 0x00FFFFFFu;
    // The row offset counts words, but memcpy counts bytes, hence the factor 4 in the length
    // alone.
    for (int k = 1; k < scale; ++k) std::memcpy(row + k * outWidth, row, outWidth * 4);
  }
}
