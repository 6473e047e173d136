// The executable's icon, as data: icon group 102 holding icon 1, one 32 x 32
// image in 16 colours with every pixel black and opaque, language 0x0816 (the
// same as the start dialog). Nothing in the show loads it; a Windows build
// embeds the bytes made here (the .ico file for windres, or the two resource
// blocks directly).
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kIconGroupId = 102;
inline constexpr int kIconId = 1;

// What the icon looks like: a size, a colour depth and one palette index that
// fills every pixel, all of them opaque.
struct IconDescription {
  uint8_t width;
  uint8_t height;
  uint16_t bitCount;  // 1, 4 or 8; 4: 16 colours
  uint8_t fillIndex;  // palette index of every pixel
};

inline constexpr IconDescription kShowIcon{32, 32, 4, 0};  // index 0 is black

// The RT_ICON block: BITMAPINFOHEADER (height doubled for the two masks), the
// 16-entry palette, the colour rows bottom-up, then the 1-bit transparency
// mask (all zero: opaque). Rows are padded to 4 bytes.
std::vector<uint8_t> IconImageBytes(const IconDescription& icon);

// The RT_GROUP_ICON block: the icon directory with one entry naming icon kIconId.
std::vector<uint8_t> IconGroupBytes(const IconDescription& icon);

// A complete .ico file holding the one image.
std::vector<uint8_t> IconFileBytes(const IconDescription& icon);
