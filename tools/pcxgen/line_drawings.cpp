// The line drawings: picture 3 (a floor in perspective under a setting sun)
// and picture 13 (a wire globe in a ring, with the closing lettering) cover
// the whole frame with lines and many small shapes; picture 6 is a large
// star round one word.

#include <cmath>

#include "picture_drawings.h"
#include "shapes.h"
#include "text.h"

namespace pcxgen {

namespace {

constexpr double kHorizonY = 228, kVanishX = 320;

// The floor: a grid in perspective. Level lines sit on pixel centres so that
// they come out crisp.
void Floor(cairo_t* cr) {
  const double horizonY = kHorizonY, vanishX = kVanishX;
  cairo_set_line_width(cr, 1.0);
  Grey(cr, 255);
  for (int i = -16; i <= 16; ++i) {
    cairo_move_to(cr, vanishX, horizonY);
    cairo_line_to(cr, vanishX + i * 96, kHeight + 2);
  }
  for (int k = 1; k <= 9; ++k) {
    const double t = k / 9.0;
    const double y = std::floor(horizonY + (kHeight - horizonY) * t * t) + 0.5;
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, kWidth, y);
  }
  cairo_stroke(cr);
}

// The sky: a dark sun setting on the horizon, rings rising from it and rays
// between them; then the horizon itself, brighter.
void Sky(cairo_t* cr) {
  const double horizonY = kHorizonY, vanishX = kVanishX;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, kWidth, horizonY);
  cairo_clip(cr);
  cairo_pattern_t* sun = cairo_pattern_create_radial(vanishX, horizonY, 0, vanishX, horizonY, 38);
  cairo_pattern_add_color_stop_rgba(sun, 0, 1, 1, 1, 104 / 255.0);
  cairo_pattern_add_color_stop_rgba(sun, 1, 1, 1, 1, 18 / 255.0);
  cairo_set_source(cr, sun);
  cairo_arc(cr, vanishX, horizonY, 38, kPi, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(sun);
  cairo_set_line_width(cr, 1.2);
  Grey(cr, 255);
  for (int r = 36; r <= 400; r += 46) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, vanishX, horizonY, r, kPi, 2 * kPi);
  }
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.0);
  Grey(cr, 200);
  for (int k = 1; k < 12; k += 2) {
    const double a = kPi + k * kPi / 12;
    cairo_move_to(cr, vanishX + 36 * std::cos(a), horizonY + 36 * std::sin(a));
    cairo_line_to(cr, vanishX + 700 * std::cos(a), horizonY + 700 * std::sin(a));
  }
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_set_line_width(cr, 2.0);
  Grey(cr, 255);
  cairo_move_to(cr, 0, horizonY);
  cairo_line_to(cr, kWidth, horizonY);
  cairo_stroke(cr);
}

// Small shapes scattered over the whole frame.
void ScatteredShapes(cairo_t* cr) {
  Scatter scatter(3);
  const Shape shapes[] = {Shape::kCircle, Shape::kSquare, Shape::kTriangle, Shape::kDiamond,
                          Shape::kCross, Shape::kStar};
  for (int i = 0; i < 80; ++i) {
    const double x = scatter.Uniform(8, kWidth - 8);
    const double y = scatter.Uniform(8, kHeight - 8);
    const double r = scatter.Uniform(3, 7.5);
    const double angle = scatter.Uniform(0, kPi);
    const Shape shape = shapes[scatter.Below(6)];
    DrawShape(cr, shape, x, y, r, angle, 224 + scatter.Below(32), 1.3);
  }
}

}  // namespace

Picture Picture3(double) {  // a line drawing over the whole frame with many small shapes
  Layer text, art;
  Floor(art.cr());
  Sky(art.cr());
  ScatteredShapes(art.cr());
  return Compose(text, &art, false, 72);
}

Picture Picture6(double scale) {  // a large outline drawing, one word, small shapes
  Layer text, art;
  cairo_t* cr = art.cr();
  const double cx = 320, cy = 240;
  // A seven-pointed star drawn in one stroke, with a ring inside it.
  cairo_set_line_width(cr, 1.0);
  Grey(cr, 230);
  for (int k = 0; k <= 7; ++k) {
    const double a = -kPi / 2 + (k * 3 % 7) * 2 * kPi / 7;
    const double x = cx + 222 * std::cos(a), y = cy + 222 * std::sin(a);
    if (k == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
  cairo_stroke(cr);
  DrawBlock(text.cr(), scale, {{"ECHO", 44, Face::kBold, 255, 6, 2}}, cy);
  for (int k = 0; k < 7; ++k) {
    const double a = -kPi / 2 + k * 2 * kPi / 7;
    DrawShape(cr, Shape::kDot, cx + 234 * std::cos(a), cy + 234 * std::sin(a), 3, 0, 255);
    DrawShape(cr, Shape::kCircle, cx + 104 * std::cos(a + kPi / 7), cy + 104 * std::sin(a + kPi / 7), 4, 0,
              200);
  }
  return Compose(text, &art, false);
}


namespace {

constexpr double kGlobeX = 320, kGlobeY = 292, kGlobeR = 160;

// A wire globe: meridians as ellipses, parallels as flattened ellipses; and
// a ring around it.
void Globe(cairo_t* cr) {
  const double cx = kGlobeX, cy = kGlobeY, r = kGlobeR;
  cairo_set_line_width(cr, 1.2);
  Grey(cr, 235);
  for (int k = 0; k < 6; ++k) {
    const double squeeze = std::cos(k * kPi / 6);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, std::fabs(squeeze) < 0.02 ? 0.02 : std::fabs(squeeze), 1);
    cairo_arc(cr, 0, 0, r, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_stroke(cr);
  }
  for (int k = -3; k <= 3; ++k) {
    const double lat = k * kPi / 8;
    const double y = cy + r * std::sin(lat);
    const double rx = r * std::cos(lat);
    cairo_save(cr);
    cairo_translate(cr, cx, y);
    cairo_scale(cr, 1, 0.18);
    cairo_arc(cr, 0, 0, rx, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, 1.8);
  Grey(cr, 255);
  for (int k = 0; k < 3; ++k) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, -0.28);
    cairo_scale(cr, 1, 0.26);
    cairo_arc(cr, 0, 0, 236 + k * 14, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_stroke(cr);
  }
}

// Waves along the bottom and across the top corners.
void Waves(cairo_t* cr) {
  cairo_set_line_width(cr, 1.0);
  Grey(cr, 190);
  for (int w = 0; w < 5; ++w) {
    const double base = 398 + w * 17;
    for (int x = 0; x <= kWidth; x += 4) {
      const double y = base + 7 * std::sin(x * 0.024 + w * 0.7);
      if (x == 0) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
    }
  }
  for (int w = 0; w < 5; ++w) {
    for (int side = 0; side < 2; ++side) {
      const double x0 = side == 0 ? 0 : kWidth;
      const double dir = side == 0 ? 1 : -1;
      cairo_move_to(cr, x0, 110 + w * 14);
      cairo_curve_to(cr, x0 + dir * 60, 90 + w * 14, x0 + dir * 110, 150 + w * 16, x0 + dir * 150,
                     120 + w * 18);
    }
  }
  cairo_stroke(cr);
}

// Small stars and circles over the frame, below the lettering.
void ScatteredStars(cairo_t* cr) {
  Scatter scatter(13);
  for (int i = 0; i < 36; ++i) {
    const double x = scatter.Uniform(8, kWidth - 8);
    const double y = scatter.Uniform(96, kHeight - 8);
    const Shape shape = scatter.Below(3) == 0 ? Shape::kCircle : Shape::kStar;
    DrawShape(cr, shape, x, y, scatter.Uniform(3, 7), scatter.Uniform(0, kPi), 190 + scatter.Below(66),
              1.2);
  }
}

}  // namespace

Picture Picture13(double scale) {  // a line drawing, lettering at the top, small shapes
  Layer text, art;
  DrawBlock(text.cr(), scale, {{"THANK YOU FOR WATCHING", 34, Face::kBold, 255, 2},
                        {"line field  -  made by us", 20, Face::kBook, 230, 1}},
            54, 1.7);
  Globe(art.cr());
  Waves(art.cr());
  ScatteredStars(art.cr());
  return Compose(text, &art, false, 72);
}

}  // namespace pcxgen
