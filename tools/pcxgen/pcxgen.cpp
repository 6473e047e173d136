// pcxgen: draws the show's thirteen 640x480 grey pictures with cairo and the
// DejaVu fonts, and writes them as picture01.pcx ... picture13.pcx.
//
//   pcxgen OUTPUT_DIR [--preview PNG_DIR]
//
// Prints, for each picture, its file length, black share, mean grey and the
// number of distinct greys. The output depends only on this source, cairo and
// the DejaVu outlines: no clock, no unseeded randomness, and text is drawn as
// unhinted outlines so that font hinting settings do not change it.
//
// The pictures are mostly black with white lettering, drawn for the show's
// filter: it re-imposes greys of 112 and above at every music level and
// garbles darker ones once the level passes grey / 112. So the lettering and
// shapes sit in a glow of dark greys (a halo from the recipe's rim grey up to
// about 100, and in the loud scenes' pictures a wide field of faint dots
// round it): still and soft while the music is quiet, a storm of colour when
// it is loud. Pictures 1, 2, 5, 7 and 9 are then quantised to sixteen greys
// (steps of 17 up to 255). Pictures 3 and 13 are line drawings over the whole
// frame with many small shapes. For the others, the glow is widened until the
// picture has the share of black pixels its recipe asks for, and the
// lettering is sized so that the mean grey comes out as asked.

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pcx_writer.h"
#include "pictures/pictures.h"

namespace {

constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Fonts

enum class Face { kBold, kBook };

const char* FacePattern(Face face) {
  switch (face) {
    case Face::kBold: return "DejaVu Sans:style=Bold";
    case Face::kBook: return "DejaVu Sans:style=Book";
  }
  return "DejaVu Sans";
}

// Cairo font faces, looked up once through fontconfig. A match outside the
// DejaVu families would draw other pictures, so it ends the program.
cairo_font_face_t* FontFace(Face face) {
  static cairo_font_face_t* faces[2] = {};
  const int index = static_cast<int>(face);
  if (faces[index] != nullptr) {
    return faces[index];
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(FacePattern(face)));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  if (match == nullptr || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strncmp(reinterpret_cast<const char*>(family), "DejaVu", 6) != 0) {
    std::fprintf(stderr, "pcxgen: no DejaVu font for \"%s\" (install fonts-dejavu-core)\n",
                 FacePattern(face));
    std::exit(1);
  }
  // Unhinted outlines: the glyph shapes do not depend on hinting settings.
  FcPatternDel(match, FC_HINTING);
  FcPatternAddBool(match, FC_HINTING, FcFalse);
  faces[index] = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return faces[index];
}

// ---------------------------------------------------------------------------
// Drawing

// A grey layer: an 8-bit alpha surface on which white is drawn; the alpha of
// each pixel is its grey.
class Layer {
 public:
  Layer() {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
    cr_ = cairo_create(surface_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }
  ~Layer() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  cairo_t* cr() { return cr_; }

  std::vector<uint8_t> Greys() {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::vector<uint8_t> greys(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      std::memcpy(&greys[static_cast<size_t>(y) * kWidth], data + static_cast<size_t>(y) * stride, kWidth);
    }
    return greys;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

void Grey(cairo_t* cr, int grey) { cairo_set_source_rgba(cr, 1, 1, 1, grey / 255.0); }

struct TextLine {
  const char* text;
  double size;
  Face face;
  int grey = 255;
  double letterSpacing = 0;  // extra advance after each letter, in pixels
  double weight = 0;         // width of an outline stroked round each letter
};

// All lettering is drawn at this multiple of its nominal size; main() fits it
// per picture so that the picture's black share comes out as wanted.
double textScale = 1;

// The ink box of a line of text, letter spacing and outline stroke included.
struct LineBox {
  double left, right, top, bottom;  // relative to the pen at (0, baseline)
};

LineBox MeasureLine(cairo_t* cr, const TextLine& line) {
  cairo_set_font_face(cr, FontFace(line.face));
  cairo_set_font_size(cr, line.size * textScale);
  LineBox box{1e9, -1e9, 1e9, -1e9};
  double pen = 0;
  char one[2] = {0, 0};
  for (const char* c = line.text; *c != '\0'; ++c) {
    one[0] = *c;
    cairo_text_extents_t e;
    cairo_text_extents(cr, one, &e);
    if (e.width > 0) {
      const double half = line.weight * textScale / 2;
      box.left = std::fmin(box.left, pen + e.x_bearing - half);
      box.right = std::fmax(box.right, pen + e.x_bearing + e.width + half);
      box.top = std::fmin(box.top, e.y_bearing - half);
      box.bottom = std::fmax(box.bottom, e.y_bearing + e.height + half);
    }
    pen += e.x_advance + line.letterSpacing * textScale;
  }
  return box;
}

// Draws the line with its ink centred on x = centreX and its baseline at y.
void DrawLine(cairo_t* cr, const TextLine& line, double centreX, double baseline) {
  const LineBox box = MeasureLine(cr, line);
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
      cairo_set_line_width(cr, line.weight * textScale);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
    pen += e.x_advance + line.letterSpacing * textScale;
  }
}

// Lays the lines out one under the other, `pitch` apart (baseline to
// baseline, as a multiple of each following line's size), each centred
// horizontally, the ink of the whole block centred vertically on centreY.
// Returns the block's ink top and bottom.
std::pair<double, double> DrawBlock(cairo_t* cr, const std::vector<TextLine>& lines, double centreY,
                                    double pitch = 1.3) {
  std::vector<double> baselines(lines.size());
  double top = 1e9, bottom = -1e9, y = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) y += lines[i].size * textScale * pitch;
    baselines[i] = y;
    const LineBox box = MeasureLine(cr, lines[i]);
    top = std::fmin(top, y + box.top);
    bottom = std::fmax(bottom, y + box.bottom);
  }
  const double shift = std::round(centreY - (top + bottom) / 2);
  for (size_t i = 0; i < lines.size(); ++i) {
    DrawLine(cr, lines[i], kWidth / 2.0, baselines[i] + shift);
  }
  return {top + shift, bottom + shift};
}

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

void DrawShape(cairo_t* cr, Shape shape, double x, double y, double r, double angle, int grey,
               double width = 1.5) {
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

// A row of shapes centred on the frame's middle column.
void ShapeRow(cairo_t* cr, Shape shape, int count, double y, double spacing, double r, int grey) {
  const double first = kWidth / 2.0 - spacing * (count - 1) / 2;
  for (int i = 0; i < count; ++i) {
    DrawShape(cr, shape, first + i * spacing, y, r, 0, grey);
  }
}

// ---------------------------------------------------------------------------
// Finishing

std::vector<uint8_t> Lighter(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] > b[i] ? a[i] : b[i];
  return out;
}

// Sixteen evenly spaced greys: 0, 17, ..., 255.
void Quantise(std::vector<uint8_t>& greys) {
  for (uint8_t& g : greys) g = static_cast<uint8_t>((g + 8) / 17 * 17);
}

struct Picture {
  std::vector<uint8_t> ink;  // lettering and drawing, before the glow
  bool quantised = false;
  int dpi = 183;
};

// Lettering on its own layer over the drawing of `art`.
Picture Compose(Layer& lettering, Layer* art, bool quantised, int dpi = 183) {
  std::vector<uint8_t> ink = lettering.Greys();
  if (art != nullptr) ink = Lighter(ink, art->Greys());
  return {ink, quantised, dpi};
}

// Three box passes across and three down: close to a Gaussian of standard
// deviation about radius * 1.0, zero beyond the frame.
std::vector<float> Blur(const std::vector<uint8_t>& greys, int radius) {
  std::vector<float> a(greys.begin(), greys.end()), b(a.size());
  const double norm = 1.0 / (2 * radius + 1);
  for (int pass = 0; pass < 6; ++pass) {
    const bool across = pass % 2 == 0;
    const int lines = across ? kHeight : kWidth, length = across ? kWidth : kHeight;
    const int step = across ? 1 : kWidth, lineStep = across ? kWidth : 1;
    for (int l = 0; l < lines; ++l) {
      const size_t base = static_cast<size_t>(l) * lineStep;
      double sum = 0;
      for (int k = 0; k <= radius && k < length; ++k) sum += a[base + static_cast<size_t>(k) * step];
      for (int i = 0; i < length; ++i) {
        b[base + static_cast<size_t>(i) * step] = static_cast<float>(sum * norm);
        const int in = i + radius + 1, out = i - radius;
        if (in < length) sum += a[base + static_cast<size_t>(in) * step];
        if (out >= 0) sum -= a[base + static_cast<size_t>(out) * step];
      }
    }
    std::swap(a, b);
  }
  return a;
}

// The glow: a dark-grey halo round everything drawn, from its rim grey
// up to `peak` where the ink is dense. The filter garbles greys below
// level * 112 and re-imposes the rest, so a halo of greys 16 to about 100 is
// still when the music is quiet and a storm of colour when it is loud.
struct Glow {
  int radius = 0;  // 0: no glow
  int peak = 0;
  int rim = 16;    // the darkest grey of the halo; below it, black
  int pitch = 0;   // > 0: beyond the halo, a field of single-pixel dots this far apart
  int reach = 0;   // how far the dots spread (the radius of their blur)
};

std::vector<uint8_t> Finish(const Picture& picture, const Glow& glow, double gain) {
  std::vector<uint8_t> greys = picture.ink;
  if (glow.radius > 0) {
    const std::vector<float> blur = Blur(picture.ink, glow.radius);
    std::vector<float> wide;
    if (glow.pitch > 0) wide = Blur(picture.ink, glow.reach);
    for (size_t i = 0; i < greys.size(); ++i) {
      double halo = glow.peak * std::pow(std::fmin(1.0, gain * blur[i] / 255), 0.7);
      if (glow.pitch > 0) {
        const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
        const int shift = (y / glow.pitch) % 2 == 0 ? 0 : glow.pitch / 2;  // rows of dots offset
        if (y % glow.pitch == 0 && (x + shift) % glow.pitch == 0)
          halo = std::fmax(halo, glow.peak * std::pow(std::fmin(1.0, 4 * gain * wide[i] / 255), 0.7));
      }
      const int g = static_cast<int>(std::lround(halo));
      if (g >= glow.rim && g > greys[i]) greys[i] = static_cast<uint8_t>(g);
    }
  }
  if (picture.quantised) Quantise(greys);
  return greys;
}

// ---------------------------------------------------------------------------
// The thirteen pictures

Picture Picture1() {  // the title: two lines, centred
  Layer text;
  DrawBlock(text.cr(), {{"LINE FIELD", 50, Face::kBold, 255, 5, 2.5},
                        {"a show in light and sound", 20, Face::kBook, 238, 1, 0.8}},
            240, 1.9);
  return Compose(text, nullptr, true);
}

Picture Picture2() {  // credits: two lines, centred
  Layer text;
  DrawBlock(text.cr(), {{"CODE   MUSIC   PICTURES", 27, Face::kBold, 255, 3, 3},
                        {"made by us, for you, tonight", 19, Face::kBook, 238, 1, 0.8}},
            240, 1.9);
  return Compose(text, nullptr, true);
}

Picture Picture3() {  // a line drawing over the whole frame with many small shapes
  Layer text, art;
  cairo_t* cr = art.cr();
  const double horizonY = 228, vanishX = 320;
  // Level lines sit on pixel centres so that they come out crisp.
  // The floor: a grid in perspective.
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
  // The sky: a dark sun setting on the horizon, rings rising from it and
  // rays between them.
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
  // The horizon itself, brighter.
  cairo_set_line_width(cr, 2.0);
  Grey(cr, 255);
  cairo_move_to(cr, 0, horizonY);
  cairo_line_to(cr, kWidth, horizonY);
  cairo_stroke(cr);
  // Small shapes scattered over the whole frame.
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
  return Compose(text, &art, false, 72);
}

Picture Picture4() {  // one line of lettering and a few small shapes
  Layer text, art;
  DrawBlock(text.cr(), {{"HERE IT COMES", 34, Face::kBold, 255, 3, 3}}, 232);
  ShapeRow(art.cr(), Shape::kDiamond, 5, 292, 34, 7, 220);
  ShapeRow(art.cr(), Shape::kDot, 2, 178, 300, 3, 200);
  return Compose(text, &art, false);
}

Picture Picture5() {  // three lines, centred, large
  Layer text;
  DrawBlock(text.cr(), {{"LIGHT", 51, Face::kBold, 255, 3, 1},
                        {"MEETS", 51, Face::kBold, 255, 3, 1},
                        {"SOUND", 51, Face::kBold, 255, 3, 1}},
            240, 1.25);
  return Compose(text, nullptr, true);
}

Picture Picture6() {  // a large outline drawing, one word, small shapes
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
  DrawBlock(text.cr(), {{"ECHO", 44, Face::kBold, 255, 6, 2}}, cy);
  for (int k = 0; k < 7; ++k) {
    const double a = -kPi / 2 + k * 2 * kPi / 7;
    DrawShape(cr, Shape::kDot, cx + 234 * std::cos(a), cy + 234 * std::sin(a), 3, 0, 255);
    DrawShape(cr, Shape::kCircle, cx + 104 * std::cos(a + kPi / 7), cy + 104 * std::sin(a + kPi / 7), 4, 0,
              200);
  }
  return Compose(text, &art, false);
}

Picture Picture7() {  // one word, centred
  Layer text;
  DrawBlock(text.cr(), {{"drift", 34, Face::kBold, 255, 2, 2.5}}, 240);
  return Compose(text, nullptr, true);
}

Picture Picture8() {  // three lines and small shapes
  Layer text, art;
  DrawBlock(text.cr(), {{"LOUDER", 30, Face::kBold, 255, 2, 3.5},
                        {"BRIGHTER", 30, Face::kBold, 255, 2, 3.5},
                        {"FASTER", 30, Face::kBold, 255, 2, 3.5}},
            240, 1.45);
  ShapeRow(art.cr(), Shape::kTriangle, 7, 170, 36, 6, 230);
  ShapeRow(art.cr(), Shape::kTriangle, 7, 312, 36, 6, 230);
  return Compose(text, &art, false);
}

Picture Picture9() {  // seven lines in the upper middle
  Layer text;
  DrawBlock(text.cr(), {{"somewhere a chord", 23, Face::kBold, 255, 1, 1.2},
                        {"holds the whole room", 23, Face::kBold, 255, 1, 1.2},
                        {"a thousand threads", 23, Face::kBold, 255, 1, 1.2},
                        {"pulled into light", 23, Face::kBold, 255, 1, 1.2},
                        {"and let go", 23, Face::kBold, 255, 1, 1.2},
                        {"and pulled", 23, Face::kBold, 255, 1, 1.2},
                        {"again", 23, Face::kBold, 255, 1, 1.2}},
            186, 1.38);
  return Compose(text, nullptr, true);
}

Picture Picture10() {  // three lines, centred
  Layer text;
  DrawBlock(text.cr(), {{"ONE", 31, Face::kBold, 255, 4, 3},
                        {"MORE", 31, Face::kBold, 255, 4, 3},
                        {"TIME", 31, Face::kBold, 255, 4, 3}},
            240, 1.4);
  return Compose(text, nullptr, false);
}

Picture Picture11() {  // two lines and small shapes
  Layer text, art;
  DrawBlock(text.cr(), {{"FALLING APART", 25, Face::kBold, 255, 1, 3},
                        {"COMING TOGETHER", 25, Face::kBold, 255, 1, 3}},
            240, 1.6);
  for (int i = 0; i < 9; ++i) {
    DrawShape(art.cr(), Shape::kSquare, 160 + i * 40, 180, 5, kPi / 4 * (i % 2), 220);
    DrawShape(art.cr(), Shape::kSquare, 160 + i * 40, 300, 5, kPi / 4 * ((i + 1) % 2), 220);
  }
  return Compose(text, &art, false);
}

Picture Picture12() {  // three lines and small shapes
  Layer text, art;
  DrawBlock(text.cr(), {{"THIRTEEN PICTURES", 28, Face::kBold, 255, 2, 3},
                        {"THREE THOUSAND LINES", 28, Face::kBold, 255, 2, 3},
                        {"ONE TRACK", 28, Face::kBold, 255, 2, 3}},
            240, 1.45);
  for (int i = 0; i < 6; ++i) {
    DrawShape(art.cr(), Shape::kCircle, 40, 140 + i * 40, 7, 0, 220);
    DrawShape(art.cr(), Shape::kCircle, kWidth - 40, 140 + i * 40, 7, 0, 220);
  }
  return Compose(text, &art, false);
}

Picture Picture13() {  // a line drawing, lettering at the top, small shapes
  Layer text, art;
  DrawBlock(text.cr(), {{"THANK YOU FOR WATCHING", 34, Face::kBold, 255, 2},
                        {"line field  -  made by us", 20, Face::kBook, 230, 1}},
            54, 1.7);
  cairo_t* cr = art.cr();
  const double cx = 320, cy = 292, r = 160;
  // A wire globe: meridians as ellipses, parallels as flattened ellipses.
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
  // A ring around it.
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
  // Waves along the bottom and across the top corners.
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
  // Small stars and circles over the frame.
  Scatter scatter(13);
  for (int i = 0; i < 36; ++i) {
    const double x = scatter.Uniform(8, kWidth - 8);
    const double y = scatter.Uniform(96, kHeight - 8);
    const Shape shape = scatter.Below(3) == 0 ? Shape::kCircle : Shape::kStar;
    DrawShape(cr, shape, x, y, scatter.Uniform(3, 7), scatter.Uniform(0, kPi), 190 + scatter.Below(66),
              1.2);
  }
  return Compose(text, &art, false, 72);
}

// ---------------------------------------------------------------------------

struct PictureRecipe {
  Picture (*draw)();
  double blackPercent;  // the share of black pixels the picture should have
  double meanGrey;      // and its mean grey, which the lettering's size sets
  bool fitLettering;    // scale the lettering to meet meanGrey
  Glow glow;            // the halo, widened until blackPercent is met
};

// Within a point and a half of black and a fifth of the mean grey of the set's
// own numbers: the pictures of the loud scenes (2, 3, 6, 8, 10, 12, 13) spend
// a little more of the frame on glow. Pictures 9 and 11 already ink more than
// their share at the size their mean grey asks for, and get no glow.
const PictureRecipe kRecipes[kPictureCount] = {
    {Picture1, 97.4, 3.70, true, {12, 102, 34}},
    {Picture2, 96.2, 4.00, true, {8, 102, 17, 5, 70}},
    {Picture3, 85.1, 23.23, false, {6, 96, 16}},
    {Picture4, 97.0, 4.00, true, {14, 100, 34}},
    {Picture5, 94.5, 11.80, true, {10, 102, 34}},
    {Picture6, 96.0, 3.30, true, {16, 100, 16}},
    {Picture7, 99.5, 0.75, true, {10, 102, 34}},
    {Picture8, 95.0, 6.50, true, {8, 100, 16, 5, 70}},
    {Picture9, 97.2, 7.30, true, {10, 102, 34}},
    {Picture10, 96.2, 4.40, true, {8, 100, 16, 5, 70}},
    {Picture11, 97.6, 5.80, true, {10, 100, 34}},
    {Picture12, 94.0, 7.80, true, {8, 100, 16, 5, 70}},
    {Picture13, 85.5, 21.03, false, {6, 96, 16}},
};

double BlackPercent(const std::vector<uint8_t>& greys) {
  long black = 0;
  for (uint8_t g : greys) black += g == 0;
  return 100.0 * black / greys.size();
}

// Bisection (on a log scale) for the glow's gain at which the picture's black
// share meets the recipe's: more gain, a wider halo, fewer black pixels.
// Without a glow, or when the drawing alone is already below the share, the
// gain is 0.
double FitGlowGain(const PictureRecipe& recipe, const Picture& picture) {
  if (recipe.glow.radius == 0 || BlackPercent(Finish(picture, recipe.glow, 0)) <= recipe.blackPercent) return 0;
  double low = std::log(0.05), high = std::log(2000.0);
  for (int step = 0; step < 24; ++step) {
    const double mid = (low + high) / 2;
    if (BlackPercent(Finish(picture, recipe.glow, std::exp(mid))) > recipe.blackPercent) low = mid;
    else high = mid;
  }
  return std::exp((low + high) / 2);
}

double MeanGrey(const std::vector<uint8_t>& greys) {
  double sum = 0;
  for (uint8_t g : greys) sum += g;
  return sum / greys.size();
}

// Bisection for the lettering's size at which the picture, its glow fitted to
// the black share, has the recipe's mean grey: larger lettering leaves less
// of the share to the dark glow and raises the mean.
double FitTextScale(const PictureRecipe& recipe) {
  double low = 0.3, high = 2.0;
  for (int step = 0; step < 16; ++step) {
    textScale = (low + high) / 2;
    const Picture picture = recipe.draw();
    if (MeanGrey(Finish(picture, recipe.glow, FitGlowGain(recipe, picture))) < recipe.meanGrey) low = textScale;
    else high = textScale;
  }
  return (low + high) / 2;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WritePreview(const std::string& path, const std::vector<uint8_t>& greys) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t g = greys[static_cast<size_t>(y) * kWidth + x];
      row[x] = (g << 16) | (g << 8) | g;
    }
  }
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--preview") == 0)) {
    std::fprintf(stderr, "usage: pcxgen OUTPUT_DIR [--preview PNG_DIR]\n");
    return 2;
  }
  const std::string outDir = argv[1];
  const std::string previewDir = argc == 4 ? argv[3] : "";
  std::printf("picture  bytes  dpi  black%%   mean  greys   scale    gain   (wanted: black%%  mean)\n");
  int number = 1;
  for (const PictureRecipe& recipe : kRecipes) {
    textScale = recipe.fitLettering ? FitTextScale(recipe) : 1.0;
    const Picture picture = recipe.draw();
    const double gain = FitGlowGain(recipe, picture);
    const std::vector<uint8_t> greys = Finish(picture, recipe.glow, gain);
    const std::vector<uint8_t> file = EncodePcx(greys, kWidth, kHeight, picture.dpi);
    char name[32];
    std::snprintf(name, sizeof name, "picture%02d", number);
    if (!WriteFile(outDir + "/" + name + ".pcx", file)) {
      std::fprintf(stderr, "pcxgen: cannot write %s/%s.pcx\n", outDir.c_str(), name);
      return 1;
    }
    if (!previewDir.empty() && !WritePreview(previewDir + "/" + name + ".png", greys)) {
      std::fprintf(stderr, "pcxgen: cannot write %s/%s.png\n", previewDir.c_str(), name);
      return 1;
    }
    long black = 0, sum = 0;
    bool seen[256] = {};
    for (uint8_t g : greys) {
      black += g == 0;
      sum += g;
      seen[g] = true;
    }
    int distinct = 0;
    for (bool s : seen) distinct += s;
    std::printf("%7d %6zu %4d %7.2f %6.2f %6d %7.4f %7.3f          %5.1f %6.2f\n", number, file.size(), picture.dpi,
                100.0 * black / greys.size(), static_cast<double>(sum) / greys.size(), distinct, textScale, gain,
                recipe.blackPercent, recipe.meanGrey);
    ++number;
  }
  return 0;
}
