// The thirteen pictures' recipes: how each is drawn and what it should come
// to once finished, its share of black pixels and its mean grey, and its glow.
#pragma once

#include <span>

#include "glow.h"
#include "layer.h"

namespace pcxgen {

struct PictureRecipe {
  Picture (*draw)(double textScale);  // the lettering at textScale times its size
  double blackPercent;  // the share of black pixels the picture should have
  double meanGrey;      // and its mean grey, which the lettering's size sets
  bool fitLettering;    // scale the lettering to meet meanGrey
  Glow glow;            // the halo, widened until blackPercent is met
};

// picture01 to picture13, in order.
std::span<const PictureRecipe> Recipes();

}  // namespace pcxgen
