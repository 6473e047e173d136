// A grey layer of the frame's size: an 8-bit alpha surface on which white is
// drawn with cairo, the alpha of each pixel its grey; and the picture made of
// a lettering layer and an art layer, before its glow. Drawing on a layer uses
// cairo's grey antialiasing, round caps and joins, and unhinted text.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "pictures/pictures.h"

namespace pcxgen {

inline constexpr int kWidth = kFrameWidth;
inline constexpr int kHeight = kFrameHeight;
inline constexpr double kPi = 3.14159265358979323846;

class Layer {
 public:
  Layer();
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  cairo_t* cr() { return cr_; }

  // The layer's greys, row by row from the top.
  std::vector<uint8_t> Greys();

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Sets the source for drawing in `grey` (0..255).
void Grey(cairo_t* cr, int grey);

struct Picture {
  std::vector<uint8_t> ink;  // lettering and drawing, before the glow
  bool quantised = false;    // finished in sixteen greys
  int dpi = 183;
};

// Lettering on its own layer over the drawing of `art` (each pixel the
// lighter of the two; no art: the lettering alone).
Picture Compose(Layer& lettering, Layer* art, bool quantised, int dpi = 183);

}  // namespace pcxgen
