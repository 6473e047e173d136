// Grey layers and their composition (see layer.h).

#include "layer.h"

#include <cstring>

namespace pcxgen {

Layer::Layer() {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
  cr_ = cairo_create(surface_);
  cairo_font_options_t* options = cairo_font_options_create();
  // Cairo copies the options into the context, so they can be destroyed once set. With metrics
  // hinting off, glyph advances are not rounded to whole pixels.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
}

Layer::~Layer() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

std::vector<uint8_t> Layer::Greys() {
  // Cairo may still hold drawing back; the flush brings the pixel memory up to date before it is
  // read directly.
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  std::vector<uint8_t> greys(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    // Rows are copied one at a time because the surface's stride may be wider than the frame; the
    // result has no padding.
    std::memcpy(&greys[static_cast<size_t>(y) * kWidth], data + static_cast<size_t>(y) * stride, kWidth);
  }
  return greys;
}

// The surface stores only alpha, so the grey goes there. Overlapping drawing on one layer builds
// up: grey 200 over 200 gives about 243.
void Grey(cairo_t* cr, int grey) { cairo_set_source_rgba(cr, 1, 1, 1, grey / 255.0); }

namespace {

std::vector<uint8_t> Lighter(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out(a.size());
  // Taking the maximum, not a sum, means 200 and 220 give 220 and nothing can overflow. b must be
  // at least as long as a.
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] > b[i] ? a[i] : b[i];
  return out;
}

}  // namespace

Picture Compose(Layer& lettering, Layer* art, bool quantised, int dpi) {
  std::vector<uint8_t> ink = lettering.Greys();
  if (art != nullptr) ink = Lighter(ink, art->Greys());
  return {ink, quantised, dpi};
}

}  // namespace pcxgen
