// Nearest-neighbour scaling of 32-bit pixels, for showing a picture at
// another size with its pixels kept crisp: into 32-bit memory as they are,
// or into 16-bit (5-6-5) memory converted on the way.
//
// Destination pixel (x, y) of a width x height picture takes the source
// pixel under its centre, the centre at (x + 1/2) * sourceWidth / width
// across and (y + 1/2) * sourceHeight / height down; a centre on the edge
// between two source pixels takes the one before it (left, above), as the X
// server's nearest filter does and SDL's scaled blit, so that a picture
// scaled here is the same pixels as one they scale. Reads only the source
// rectangle's pixels and writes only the destination's.
#pragma once

#include <cstdint>

namespace sdlshow {

void ScaleNearest32(const uint8_t* source, long sourcePitch, int sourceWidth, int sourceHeight,
                    uint8_t* destination, long destinationPitch, int width, int height);

// The same pixels as ScaleNearest32 takes, each 0x??RRGGBB word written as
// the 16-bit 5-6-5 word of the top 5, 6 and 5 bits of its red, green and
// blue (truncated, as the display's 16-bit row converter writes them).
void ScaleNearest32To565(const uint8_t* source, long sourcePitch, int sourceWidth, int sourceHeight,
                         uint8_t* destination, long destinationPitch, int width, int height);

}  // namespace sdlshow
