// Lettering (see text.h). Each letter is drawn on its own, as an outline
// path, so that letter spacing and the outline stroke apply letter by letter.

#include "text.h"

#include <cmath>

#include "layer.h"

namespace pcxgen {

namespace {

// The ink box of a line of text, letter spacing and outline stroke included.
struct LineBox {
  double left, right, top, bottom;  // relative to the pen at (0, baseline)
};

LineBox MeasureLine(cairo_t* cr, const TextLine& line, double scale) {
  cairo_set_font_face(cr, FontFace(line.face));
  cairo_set_font_size(cr, line.size * scale);
  LineBox box{1e9, -1e9, 1e9, -1e9};
  double pen = 0;
  char one[2] = {0, 0};
  for (const char* c = line.text; *c != '\0'; ++c) {
    one[0] = *c;
    cairo_text_extents_t e;
    cairo_text_extents(cr, one, &e);
    if (e.width > 0) {
      const double half = line.weight * scale / 2;
      box.left = std::fmin(box.left, pen + e.x_bearing - half);
      box.right = std::fmax(box.right, pen + e.x_bearing + e.width + half);
      box.top = std::fmin(box.top, e.y_bearing - half);
      box.bottom = std::fmax(box.bottom, e.y_bearing + e.height + half);
    }
    pen += e.x_advance + line.letterSpacing * scale;
  }
  return box;
}

// Draws the line with its ink centred on x = centreX and its baseline at y.
void DrawLine(cairo_t* cr, const TextLine& line, double scale, double centreX, double baseline) {
  const LineBox box = MeasureLine(cr, line, scale);
  double pen = centreX - (box.left + box.right) / 2;
  char one[2] = {0, 0};
  Grey(cr, line.grey);
  for (const char* c = line.text; *c != '\0'; ++c) {
    one[0] = *c;
    cairo_text_extents_t e;
    cairo_text_extents(cr, one, &e);
    cairo_move_to(cr, pen, baseline);
    cairo_text_path(cr, one);
    if (line.weight > 0) {
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, line.weight * scale);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
    pen += e.x_advance + line.letterSpacing * scale;
  }
}

}  // namespace

std::pair<double, double> DrawBlock(cairo_t* cr, double scale, const std::vector<TextLine>& lines,
                                    double centreY, double pitch) {
  std::vector<double> baselines(lines.size());
  double top = 1e9, bottom = -1e9, y = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) y += lines[i].size * scale * pitch;
    baselines[i] = y;
    const LineBox box = MeasureLine(cr, lines[i], scale);
    top = std::fmin(top, y + box.top);
    bottom = std::fmax(bottom, y + box.bottom);
  }
  const double shift = std::round(centreY - (top + bottom) / 2);
  for (size_t i = 0; i < lines.size(); ++i) {
    DrawLine(cr, lines[i], scale, kWidth / 2.0, baselines[i] + shift);
  }
  return {top + shift, bottom + shift};
}

}  // namespace pcxgen
