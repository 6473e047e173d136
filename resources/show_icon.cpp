#include "resources/show_icon.h"

#include <cstddef>

namespace {

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutDword(std::vector<uint8_t>& out, uint32_t v) {
  PutWord(out, static_cast<uint16_t>(v));
  PutWord(out, static_cast<uint16_t>(v >> 16));
}

// The 16 standard colours as blue, green, red, reserved; index 0 is black.
constexpr uint8_t kPalette16[16][3] = {
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

uint32_t RowBytes(uint32_t width, uint32_t bitCount) {
  return ((width * bitCount + 31) / 32) * 4;
}

uint32_t PaletteEntries(const IconDescription& icon) {
  return icon.bitCount <= 8 ? (1u << icon.bitCount) : 0;
}

uint32_t ColourCount(const IconDescription& icon) {
  // The directory's colour count is 0 for 256 colours and more.
  uint32_t entries = PaletteEntries(icon);
  return entries >= 256 ? 0 : entries;
}

bool Supported(const IconDescription& icon) {
  return icon.bitCount == 1 || icon.bitCount == 4 || icon.bitCount == 8;
}

}  // namespace

std::vector<uint8_t> IconImageBytes(const IconDescription& icon) {
  if (!Supported(icon)) return {};
  const uint32_t width = icon.width;
  const uint32_t height = icon.height;
  const uint32_t colourRow = RowBytes(width, icon.bitCount);
  const uint32_t maskRow = RowBytes(width, 1);
  std::vector<uint8_t> out;
  // BITMAPINFOHEADER
  PutDword(out, 40);
  PutDword(out, width);
  PutDword(out, height * 2);  // colour image and mask stacked
  PutWord(out, 1);            // planes
  PutWord(out, icon.bitCount);
  PutDword(out, 0);  // BI_RGB
  PutDword(out, (colourRow + maskRow) * height);
  PutDword(out, 0);
  PutDword(out, 0);
  PutDword(out, 0);  // colours used: all of the depth
  PutDword(out, 0);  // colours important
  // Palettes past 16 entries repeat the standard colours; only the index
  // that fills the icon matters.
  const uint32_t entries = PaletteEntries(icon);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* c = kPalette16[i % 16];
    out.insert(out.end(), {c[0], c[1], c[2], 0});
  }
  // Colour rows: every pixel the fill index, packed to the bit depth.
  std::vector<uint8_t> row(colourRow, 0);
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t bit = x * icon.bitCount;
    const uint32_t value = icon.fillIndex & ((1u << icon.bitCount) - 1);
    // Pixels fill each byte from its high bits down.
    row[bit / 8] |= static_cast<uint8_t>(value << (8 - icon.bitCount - bit % 8));
  }
  for (uint32_t y = 0; y < height; ++y) out.insert(out.end(), row.begin(), row.end());
  // Mask rows: 0 is opaque.
  out.insert(out.end(), static_cast<size_t>(maskRow) * height, 0);
  return out;
}

std::vector<uint8_t> IconGroupBytes(const IconDescription& icon) {
  if (!Supported(icon)) return {};
  std::vector<uint8_t> out;
  PutWord(out, 0);  // reserved
  PutWord(out, 1);  // type: icon
  PutWord(out, 1);  // one image
  out.push_back(icon.width);
  out.push_back(icon.height);
  out.push_back(static_cast<uint8_t>(ColourCount(icon)));
  out.push_back(0);  // reserved
  PutWord(out, 1);   // planes
  PutWord(out, icon.bitCount);
  PutDword(out, static_cast<uint32_t>(IconImageBytes(icon).size()));
  PutWord(out, static_cast<uint16_t>(kIconId));
  return out;
}

std::vector<uint8_t> IconFileBytes(const IconDescription& icon) {
  const std::vector<uint8_t> image = IconImageBytes(icon);
  if (image.empty()) return {};
  std::vector<uint8_t> out;
  PutWord(out, 0);
  PutWord(out, 1);
  PutWord(out, 1);
  out.push_back(icon.width);
  out.push_back(icon.height);
  out.push_back(static_cast<uint8_t>(ColourCount(icon)));
  out.push_back(0);
  PutWord(out, 1);
  PutWord(out, icon.bitCount);
  PutDword(out, static_cast<uint32_t>(image.size()));
  PutDword(out, 6 + 16);  // the image follows the header and its one entry
  out.insert(out.end(), image.begin(), image.end());
  return out;
}
