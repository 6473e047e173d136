// Nearest-neighbour scaling of 32-bit pixels, for showing a picture at
// another size with its pixels kept crisp.
//
// Destination pixel (x, y) of a width x height picture takes the source
// pixel under its centre: column (2x + 1) * sourceWidth / (2 width) and row
// (2y + 1) * sourceHeight / (2 height), rounded down. Reads only the source
// rectangle's pixels and writes only the destination's.
#pragma once

#include <cstdint>

namespace sdlshow {

void ScaleNearest32(const uint8_t* source, long sourcePitch, int sourceWidth, int sourceHeight,
                    uint8_t* destination, long destinationPitch, int width, int height);

}  // namespace sdlshow
