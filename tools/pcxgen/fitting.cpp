// The fitting (see fitting.h).

#include "fitting.h"

#include <cmath>

#include "glow.h"

namespace pcxgen {

double BlackPercent(const std::vector<uint8_t>& greys) {
  // The count is exact, and 100.0 makes the division a floating-point one. The vector must not be
  // empty, or the result is 0 / 0, not a number.
  long black = 0;
  for (uint8_t g : greys) black += g == 0;
  return 100.0 * black / greys.size();
}

double MeanGrey(const std::vector<uint8_t>& greys) {
  double sum = 0;
  for (uint8_t g : greys) sum += g;
  return sum / greys.size();
}

int DistinctGreys(const std::vector<uint8_t>& greys) {
  bool seen[256] = {};
  for (uint8_t g : greys) seen[g] = true;
  int distinct = 0;
  for (bool s : seen) distinct += s;
  return distinct;
}

// Bisection on a log scale of the gain.
double FitGlowGain(const PictureRecipe& recipe, const Picture& picture) {
  // Gain 0 tests the ink alone, quantised if the picture asks for it. The glow can only lighten
  // pixels, so a drawing already at or under the wanted share has nothing to gain from the search.
  if (recipe.glow.radius == 0 || BlackPercent(Finish(picture, recipe.glow, 0)) <= recipe.blackPercent) return 0;
  double low = std::log(0.05), high = std::log(2000.0);
  for (int step = 0; step < 24; ++step) {
    const double mid = (low + high) / 2;
    // Still too black means more gain is needed. If even the strongest gain leaves too much black,
    // the search ends just below 2000 and reports nothing.
    if (BlackPercent(Finish(picture, recipe.glow, std::exp(mid))) > recipe.blackPercent) low = mid;
    else high = mid;
  }
  return std::exp((low + high) / 2);
}

double FitTextScale(const PictureRecipe& recipe) {
  double low = 0.3, high = 2.0;
  for (int step = 0; step < 16; ++step) {
    const double scale = (low + high) / 2;
    // Each step redraws the picture and refits its glow, because the gain that suits one size of
    // lettering misses the black share at another.
    const Picture picture = recipe.draw(scale);
    if (MeanGrey(Finish(picture, recipe.glow, FitGlowGain(recipe, picture))) < recipe.meanGrey) low = scale;
    else high = scale;
  }
  return (low + high) / 2;
}

}  // namespace pcxgen
