// Small shapes for the pictures: circles, squares, triangles, diamonds,
// crosses, stars and dots, stroked (or, for dots, filled) in one grey, and a
// small repeatable generator for scattering them.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace pcxgen {

// A small repeatable generator for scattering shapes.
class Scatter {
 public:
  explicit Scatter(uint32_t seed) : state_(seed) {}
  double Uniform(double low, double high) {
    state_ = state_ * 1664525u + 1013904223u;
    return low + (high - low) * ((state_ >> 8) / 16777216.0);
  }
  int Below(int n) { return static_cast<int>(Uniform(0, n)) % n; }

 private:
  uint32_t state_;
};

enum class Shape { kCircle, kSquare, kTriangle, kDiamond, kCross, kStar, kDot };

// Draws `shape` of radius `r` centred on (x, y), turned by `angle`, its
// outline `width` wide (the width is not turned or scaled).
void DrawShape(cairo_t* cr, Shape shape, double x, double y, double r, double angle, int grey,
               double width = 1.5);

// A row of `count` unturned shapes, `spacing` apart, centred on the frame's
// middle column.
void ShapeRow(cairo_t* cr, Shape shape, int count, double y, double spacing, double r, int grey);

}  // namespace pcxgen
