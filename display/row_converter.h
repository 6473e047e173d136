// Row converters: write one row of frame pixels (0x00RRGGBB words) into a
// locked surface row in the display's pixel format. Each converts exactly
// `count` pixels, reads the source forward and writes nothing before the
// destination or after the last converted pixel. The choice is made once,
// when the display opens, from the surface's bit count alone.
#pragma once

#include <cstdint>

using RowConverter = void (*)(uint8_t* destination, const uint32_t* source, uint32_t count);

// 32 bits: the source words unchanged, top byte included.
void CopyRow32(uint8_t* destination, const uint32_t* source, uint32_t count);
// 24 bits: bytes blue, green, red; the top byte is dropped.
void ConvertRow24(uint8_t* destination, const uint32_t* source, uint32_t count);
// 16 bits, 5-6-5: the top 5, 6 and 5 bits of red, green and blue, truncated.
void ConvertRow565(uint8_t* destination, const uint32_t* source, uint32_t count);
// 15 bits, 5-5-5: the top 5 bits of each channel, bit 15 zero.
void ConvertRow555(uint8_t* destination, const uint32_t* source, uint32_t count);

// 32, 24, 16 and 15 bits give the converters above; any other count gives
// nullptr. The masks are not consulted: a 16-bit format is always 5-6-5.
RowConverter SelectRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask);
