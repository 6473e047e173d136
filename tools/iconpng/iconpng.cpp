// iconpng: draws the program's icon, as the Windows build embeds it, into a
// PNG of SIZE x SIZE pixels (nearest neighbour, so the icon's pixels stay
// sharp at every size).
//
//   iconpng SIZE OUT.png
//
// The picture is read back from the icon's own resource bytes (header,
// palette, colour rows bottom-up, transparency mask), not from its
// description, so the PNG shows what Windows shows. Exit codes: 0 done,
// 1 the file cannot be written, 2 bad arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/show_icon.h"
#include "tools/pngwriter/png_writer.h"

namespace {

uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}

// The icon image as 0x00RRGGBB words, top row first; false when the bytes
// are not an image this reader knows (palettised, 1 to 8 bits, opaque).
bool DecodeIcon(const std::vector<uint8_t>& b, int* width, int* height,
                std::vector<uint32_t>* pixels, std::string* why) {
  if (b.size() < 40 || Dword(b, 0) != 40) return *why = "no BITMAPINFOHEADER", false;
  const uint32_t w = Dword(b, 4), h = Dword(b, 8) / 2, bits = Word(b, 14);
  if (w == 0 || h == 0 || w > 256 || h > 256 || (bits != 1 && bits != 4 && bits != 8))
    return *why = "an image of a size or depth this reader does not know", false;
  const uint32_t colours = 1u << bits;
  const size_t palette = 40, rows = palette + 4 * colours;
  const uint32_t colourRow = (w * bits + 31) / 32 * 4, maskRow = (w + 31) / 32 * 4;
  if (b.size() < rows + size_t(colourRow + maskRow) * h) return *why = "the image is cut short", false;
  const size_t mask = rows + size_t(colourRow) * h;
  pixels->assign(size_t(w) * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t stored = h - 1 - y;  // rows are stored bottom-up
    for (uint32_t x = 0; x < w; ++x) {
      if (b[mask + stored * maskRow + x / 8] & (0x80 >> (x % 8)))
        return *why = "the icon has transparent pixels, which a PNG here cannot carry", false;
      const uint32_t bit = x * bits;
      const uint8_t byte = b[rows + stored * colourRow + bit / 8];
      const uint32_t index = (byte >> (8 - bits - bit % 8)) & (colours - 1);
      const size_t entry = palette + 4 * index;  // blue, green, red, reserved
      (*pixels)[size_t(y) * w + x] =
          uint32_t(b[entry + 2]) << 16 | uint32_t(b[entry + 1]) << 8 | b[entry];
    }
  }
  *width = int(w);
  *height = int(h);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: iconpng SIZE OUT.png\n");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || size < 1 || size > 1024) {
    std::fprintf(stderr, "iconpng: SIZE is a number of pixels, 1..1024, not '%s'\n", argv[1]);
    return 2;
  }
  int w = 0, h = 0;
  std::vector<uint32_t> icon;
  std::string why;
  if (!DecodeIcon(IconImageBytes(kShowIcon), &w, &h, &icon, &why)) {
    std::fprintf(stderr, "iconpng: cannot read the icon: %s\n", why.c_str());
    return 1;
  }
  std::vector<uint32_t> out(size_t(size) * size);
  for (long y = 0; y < size; ++y)
    for (long x = 0; x < size; ++x) out[size_t(y * size + x)] = icon[size_t(y * h / size * w + x * w / size)];
  std::string error;
  if (!WritePngRgb(argv[2], out.data(), int(size), int(size), &error)) {
    std::fprintf(stderr, "iconpng: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
