// The show's canvas, 640 x 480: the frame the line field draws, each of the
// thirteen pictures it draws from, the display mode the show asks for and
// the unit capture scales by whole factors. The frame is 32-bit words
// 0x00RRGGBB (the filter may set the top byte), a picture 32-bit greys
// 0..255, both row-major, top row first.
#pragma once

#include <cstdint>

inline constexpr int32_t kFrameWidth = 640;
inline constexpr int32_t kFrameHeight = 480;
inline constexpr int32_t kFramePixels = kFrameWidth * kFrameHeight;
