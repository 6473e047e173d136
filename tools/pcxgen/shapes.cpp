// Drawing the small shapes (see shapes.h).

#include "shapes.h"

#include <cmath>

#include "layer.h"

namespace pcxgen {

// Builds the outline round the origin in coordinates moved to (x, y) and turned by angle, then
// drops that transform before inking, since cairo_restore keeps the path. ShapeRow repeats the
// same call along a line with no turn. The path should be empty on entry, because cairo_arc joins
// on to a current point left by the caller.
void DrawShape(cairo_t* cr, Shape shape, double x, double y, double r, double angle, int grey,
               double width) {
  Grey(cr, grey);
  cairo_set_line_width(cr, width);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  switch (shape) {
    case Shape::kCircle:
      cairo_arc(cr, 0, 0, r, 0, 2 * kPi);
      cairo_restore(cr);
      cairo_stroke(cr);
      return;
    case Shape::kSquare:
      cairo_rectangle(cr, -r, -r, 2 * r, 2 * r);
      break;
    case Shape::kTriangle:
      for (int k = 0; k < 3; ++k) {
        // Starts at the top, as y grows downwards: k = 0 gives (0, -r), k = 1 about (0.87r, 0.5r).
        const double a = -kPi / 2 + k * 2 * kPi / 3;
        if (k == 0) cairo_move_to(cr, r * std::cos(a), r * std::sin(a));
        else cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
      }
      cairo_close_path(cr);
      break;
    case Shape::kDiamond:
      cairo_move_to(cr, 0, -r);
      cairo_line_to(cr, r * 0.7, 0);
      cairo_line_to(cr, 0, r);
      cairo_line_to(cr, -r * 0.7, 0);
      cairo_close_path(cr);
      break;
    case Shape::kCross:
      cairo_move_to(cr, -r, 0);
      cairo_line_to(cr, r, 0);
      cairo_move_to(cr, 0, -r);
      cairo_line_to(cr, 0, r);
      break;
    case Shape::kStar:
      for (int k = 0; k < 10; ++k) {
        const double a = -kPi / 2 + k * kPi / 5;
        // Corners 36 degrees apart alternate between tips at r and notches at 0.45r, making five
        // points.
        const double rr = (k % 2 == 0) ? r : r * 0.45;
        if (k == 0) cairo_move_to(cr, rr * std::cos(a), rr * std::sin(a));
        else cairo_line_to(cr, rr * std::cos(a), rr * std::sin(a));
      }
      cairo_close_path(cr);
      break;
    case Shape::kDot:
      cairo_arc(cr, 0, 0, r, 0, 2 * kPi);
      cairo_restore(cr);
      cairo_fill(cr);
      return;
  }
  cairo_restore(cr);  // stroke in device space, so the rotation keeps widths
  cairo_stroke(cr);
}

void ShapeRow(cairo_t* cr, Shape shape, int count, double y, double spacing, double r, int grey) {
  // Five shapes 40 apart start 80 left of the middle, which puts the third on it.
  const double first = kWidth / 2.0 - spacing * (count - 1) / 2;
  for (int i = 0; i < count; ++i) {
    DrawShape(cr, shape, first + i * spacing, y, r, 0, grey);
  }
}

}  // namespace pcxgen
