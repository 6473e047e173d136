// The picture of the line field's scripted conformance run: a diagonal band
// of greys 0..255 and four flat rectangles, each later rule overriding the
// earlier ones (rectangles half-open). Shared by the conformance test and the
// benchmarks, which draw on the same picture.
#pragma once

#include <cstdint>

#include "linefield/line_field.h"

inline void DrawConformancePicture(uint32_t* picture) {
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      uint32_t g = 0;
      const int d = x + y;
      if (d >= 200 && d < 712) g = (d - 200) / 2;
      if (x >= 32 && x < 192 && y >= 32 && y < 152) g = 255;
      if (x >= 400 && x < 600 && y >= 280 && y < 440) g = 180;
      if (x >= 240 && x < 360 && y >= 360 && y < 470) g = 96;
      if (x >= 480 && x < 620 && y >= 24 && y < 120) g = 40;
      picture[y * kFrameWidth + x] = g;
    }
  }
}
