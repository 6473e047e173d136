// The four row converters and their selection, on pixels whose channels
// differ, rows of odd length and a canary after every row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/row_converter.h"

namespace {

constexpr uint8_t kCanary = 0xA7;

struct Format {
  const char* name;
  // Called with the destination, the source pixels and the number of pixels. It is told nothing of
  // the destination's size, so the caller must provide count * bytesPerPixel bytes.
  RowConverter convert;
  int bytesPerPixel;
};

// The order matters: the known-colours test picks the formats by index, 0 to 3.
const Format kFormats[] = {
    {"CopyRow32", CopyRow32, 4},
    {"ConvertRow24", ConvertRow24, 3},
    {"ConvertRow565", ConvertRow565, 2},
    {"ConvertRow555", ConvertRow555, 2},
};

std::vector<uint8_t> Convert(const Format& f, const std::vector<uint32_t>& source) {
  // The 16 extra canary bytes catch writes past the row while keeping them inside the vector.
  std::vector<uint8_t> out(source.size() * f.bytesPerPixel + 16, kCanary);
  f.convert(out.data(), source.data(), static_cast<uint32_t>(source.size()));
  return out;
}

// Puts the low byte first, whatever the host's byte order: the bytes 0x47, 0xF4 read as 0xF447.
uint32_t Read16(const std::vector<uint8_t>& bytes, size_t pixel) { return bytes[2 * pixel] | bytes[2 * pixel + 1] << 8; }

TEST(RowConverters, KnownColoursInEveryFormat) {
  const struct {
    const char* name;
    uint32_t pixel;
    // Each channel drops its low bits without rounding. For 0x00F0883C, 5-6-5 takes 0xF0 >> 3 =
    // 30, 0x88 >> 2 = 34 and 0x3C >> 3 = 7, packed as 0xF000 + 0x0440 + 7 = 0xF447. In 5-5-5 green
    // becomes 0x88 >> 3 = 17, which gives 0x7800 + 0x0220 + 7 = 0x7A27.
    uint16_t w565, w555;
  } cases[] = {
      {"white", 0x00FFFFFF, 0xFFFF, 0x7FFF},
      {"red", 0x00FF0000, 0xF800, 0x7C00},
      {"green", 0x0000FF00, 0x07E0, 0x03E0},
      {"blue", 0x000000FF, 0x001F, 0x001F},
      {"mid grey", 0x00808080, 0x8410, 0x4210},
      {"dark pixel truncates to black", 0x00070307, 0x0000, 0x0000},
      {"distinct channels", 0x00F0883C, 0xF447, 0x7A27},
      {"top byte ignored", 0xFF808080, 0x8410, 0x4210},
      {"filter carry in top byte", 0x01000000, 0x0000, 0x0000},
  };
  for (const auto& c : cases) {
    const std::vector<uint32_t> src{c.pixel};
    const auto b32 = Convert(kFormats[0], src);
    const auto b24 = Convert(kFormats[1], src);
    const auto b565 = Convert(kFormats[2], src);
    const auto b555 = Convert(kFormats[3], src);
    uint32_t copied;
    std::memcpy(&copied, b32.data(), 4);
    EXPECT_EQ(copied, c.pixel) << c.name << ": 32-bit copies the word, top byte included";
    // The 24-bit row stores blue, green, red in rising addresses, and the source's top byte is
    // dropped.
    EXPECT_EQ(b24[0], c.pixel & 0xFF) << c.name << ": 24-bit blue";
    EXPECT_EQ(b24[1], (c.pixel >> 8) & 0xFF) << c.name << ": 24-bit green";
    EXPECT_EQ(b24[2], (c.pixel >> 16) & 0xFF) << c.name << ": 24-bit red";
    EXPECT_EQ(Read16(b565, 0), c.w565) << c.name << std::hex << ": 5-6-5";
    EXPECT_EQ(Read16(b555, 0), c.w555) << c.name << std::hex << ": 5-5-5";
  }
}

TEST(RowConverters, WriteExactlyCountPixelsInOrder) {
  for (const Format& f : kFormats) {
    // Odd and even lengths, so a converter that handles pixels in groups must also get the
    // leftovers right. With count 0 the whole buffer has to remain canary.
    for (uint32_t count : {0u, 1u, 7u, 8u, 13u, 640u, 641u}) {
      std::vector<uint32_t> src(count);
      // The top byte carries the low 8 bits of the index, which only the 32-bit copy keeps.
      for (uint32_t i = 0; i < count; ++i) src[i] = 0x00010203u * (i + 1) ^ (i << 24);
      const auto out = Convert(f, src);
      const size_t end = count * f.bytesPerPixel;
      for (size_t i = end; i < out.size(); ++i)
        ASSERT_EQ(out[i], kCanary) << f.name << " count " << count << ": byte " << i << " after the row";
      for (uint32_t i = 0; i < count; ++i) {
        // The reference is the same pixel converted as a row of one, so a pixel's result may not
        // depend on its place in the row or on its neighbours. Whether the colours themselves are
        // right is left to the known-colours test.
        std::vector<uint8_t> one = Convert(f, {src[i]});
        ASSERT_EQ(std::memcmp(out.data() + i * f.bytesPerPixel, one.data(), f.bytesPerPixel), 0)
            << f.name << " count " << count << ": pixel " << i << " out of order";
      }
    }
  }
}

TEST(SelectRowConverter, TheBitCountAloneChooses) {
  const struct {
    uint32_t bits, r, g, b;
    // Null stands for a bit count without a converter; the caller has to check for it before
    // calling.
    RowConverter want;
  } cases[] = {
      {32, 0xFF0000, 0xFF00, 0xFF, CopyRow32},
      {24, 0xFF0000, 0xFF00, 0xFF, ConvertRow24},
      {16, 0xF800, 0x7E0, 0x1F, ConvertRow565},
      {16, 0x7C00, 0x3E0, 0x1F, ConvertRow565},  // 5-5-5 masks on a 16-bit count: still 5-6-5
      {15, 0x7C00, 0x3E0, 0x1F, ConvertRow555},
      {8, 0, 0, 0, nullptr},
      {0, 0, 0, 0, nullptr},
      {31, 0xFF0000, 0xFF00, 0xFF, nullptr},
      {64, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SelectRowConverter(c.bits, c.r, c.g, c.b), c.want) << c.bits << " bits per pixel";
}

}  // namespace
