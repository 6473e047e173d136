// Lettering: lines of text in the DejaVu faces, each centred on its ink, and
// blocks of lines centred on theirs. Every size, letter spacing and outline
// width is drawn at `scale` times its nominal value: the one scale a picture
// is drawn at, which the fitting chooses (fitting.h).
#pragma once

#include <cairo.h>

#include <utility>
#include <vector>

#include "fonts.h"

namespace pcxgen {

struct TextLine {
  const char* text;
  double size;
  Face face;
  int grey = 255;
  double letterSpacing = 0;  // extra advance after each letter, in pixels
  double weight = 0;         // width of an outline stroked round each letter
};

// Lays the lines out one under the other, `pitch` apart (baseline to
// baseline, as a multiple of each following line's size), each centred
// horizontally, the ink of the whole block centred vertically on centreY.
// Returns the block's ink top and bottom.
std::pair<double, double> DrawBlock(cairo_t* cr, double scale, const std::vector<TextLine>& lines,
                                    double centreY, double pitch = 1.3);

}  // namespace pcxgen
