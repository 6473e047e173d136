// The PCX encoder (see pcx_writer.h): the 128-byte header, each line's
// runs of at most 63 bytes, and the trailer with its grey ramp.

#include "pcx_writer.h"

#include <cstddef>

namespace {

// Stores the low byte first and overwrites in place, so the vector must already reach offset + 1.
void Put16(std::vector<uint8_t>& out, size_t offset, int value) {
  out[offset] = static_cast<uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The count shares its byte with the two 0xC0 flag bits, which leaves six bits.
constexpr int kMaxRun = 63;

}  // namespace

std::vector<uint8_t> EncodePcx(const std::vector<uint8_t>& greys, int width, int height, int dpi) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;  // manufacturer
  out[1] = 5;     // version
  out[2] = 1;     // run-length encoding
  out[3] = 8;     // bits per pixel
  Put16(out, 4, 0);
  Put16(out, 6, 0);
  Put16(out, 8, width - 1);
  Put16(out, 10, height - 1);
  Put16(out, 12, dpi);
  Put16(out, 14, dpi);
  for (int i = 0; i < 16; ++i) {  // 16 greys from (15,15,15) down to black
    const uint8_t level = static_cast<uint8_t>(15 - i);
    out[16 + 3 * i] = out[17 + 3 * i] = out[18 + 3 * i] = level;
  }
  out[64] = 0;  // reserved
  out[65] = 1;  // planes
  Put16(out, 66, width);  // bytes per line
  Put16(out, 68, 2);      // palette info: grey scale
  Put16(out, 70, 0);
  Put16(out, 72, 0);

  for (int y = 0; y < height; ++y) {
    const uint8_t* line = greys.data() + static_cast<size_t>(y) * width;
    int x = 0;
    while (x < width) {
      const uint8_t v = line[x];
      int run = 1;
      while (x + run < width && run < kMaxRun && line[x + run] == v) {
        ++run;
      }
      // A lone 200 would read as a run count, so it becomes 0xC1 0xC8; a lone 100 stays one byte.
      if (run == 1 && v < 0xC0) {
        out.push_back(v);
      } else {
        out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(v);
      }
      x += run;
    }
  }

  // Readers look for this marker 769 bytes from the end, so nothing may follow the palette.
  out.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    out.push_back(static_cast<uint8_t>(i));
    out.push_back(static_cast<uint8_t>(i));
    out.push_back(static_cast<uint8_t>(i));
  }
  return out;
}
