// Frames to the YUV 4:2:0 that the MP4's video carries, made by capture so
// that ffmpeg hands them to the encoder untouched: BT.709 colours, limited
// ("TV") range, planar Y, then Cb, then Cr, with one Cb and one Cr for each
// 2x2 block of pixels, from the block's mean colour (centre-sited).
//
// For each pixel, from its red, green and blue (0..255):
//   Y  = 16 + ((2992 R + 10064 G + 1016 B + 8192) >> 14)
// and for each 2x2 block, from the sums SR, SG, SB of its four pixels:
//   Cb = 128 + ((-1649 SR - 5547 SG + 7196 SB + 32768) >> 16)
//   Cr = 128 + (( 7196 SR - 6537 SG -  659 SB + 32768) >> 16)
// (>> rounds toward minus infinity). These are BT.709's
// Y = 0.2126 R + 0.7152 G + 0.0722 B, Cb = (B - Y) / 1.8556,
// Cr = (R - Y) / 1.5748, scaled to 219 (Y) and 224 (Cb, Cr) steps of 255
// and rounded to 14 bits: black is (16, 128, 128), white (235, 128, 128),
// every grey has Cb = Cr = 128, and no value leaves 16..235 (Y) or 16..240.
// The frame's top byte is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one frame of 640*scale x 480*scale pixels in this form.
size_t Yuv420Bytes(int scale);

// One 640x480 frame, each pixel repeated scale x scale times, into `out`
// (Yuv420Bytes(scale) bytes).
void ConvertToYuv420(const uint32_t* frame, int scale, uint8_t* out);

// The same for scale 1 without the vector code: the yardstick for tests and
// benchmarks.
void ConvertToYuv420Plain(const uint32_t* frame, int scale, uint8_t* out);
