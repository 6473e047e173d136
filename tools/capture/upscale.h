// Frames scaled up pixel by pixel for the outputs larger than 640x480: each
// pixel of a 640x480 frame becomes a block of scale x scale pixels of its
// colour, so lines stay crisp. `out` holds the whole scaled frame, and
// nothing after it is written.
#pragma once

#include <cstdint>

// Frame words to packed RGB bytes (red, green, blue), for ffmpeg's rgb24.
void UpscaleToRgb24(const uint32_t* frame, int scale, uint8_t* rgb);
// Frame words to frame words, top byte cleared, for the PNG frames.
void UpscaleWords(const uint32_t* frame, int scale, uint32_t* out);
