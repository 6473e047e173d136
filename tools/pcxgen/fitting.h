// Fitting a picture to its recipe: the glow's gain that gives the recipe's
// share of black pixels, and the lettering's scale at which the picture, its
// glow so fitted, has the recipe's mean grey. Both are bisections over a
// deterministic drawing, so the same recipe always fits the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "layer.h"
#include "recipes.h"

namespace pcxgen {

// The share of black (0) pixels, in percent; the mean grey; the number of
// distinct greys.
double BlackPercent(const std::vector<uint8_t>& greys);
double MeanGrey(const std::vector<uint8_t>& greys);
int DistinctGreys(const std::vector<uint8_t>& greys);

// The glow's gain at which `picture` finished has the recipe's black share:
// more gain, a wider halo, fewer black pixels. Without a glow, or when the
// drawing alone is already below the share, 0.
double FitGlowGain(const PictureRecipe& recipe, const Picture& picture);

// The lettering's scale at which the picture, its glow fitted to the black
// share, has the recipe's mean grey: larger lettering leaves less of the
// share to the dark glow and raises the mean. Searched from 0.3 to 2.
double FitTextScale(const PictureRecipe& recipe);

}  // namespace pcxgen
