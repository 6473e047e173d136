// The glow and the quantising (see glow.h).

#include "glow.h"

#include <cmath>
#include <utility>

namespace pcxgen {

namespace {

// Sixteen evenly spaced greys: 0, 17, ..., 255.
void Quantise(std::vector<uint8_t>& greys) {
  // Rounds to the nearest multiple of 17: 25 gives 33 / 17 = 1, so 17, while 26 gives 34 / 17 = 2,
  // so 34. 255 stays 255, so the cast cannot overflow.
  for (uint8_t& g : greys) g = static_cast<uint8_t>((g + 8) / 17 * 17);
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
      // The window for the first pixel: itself and the radius pixels after it. Those before the
      // line count as zero, yet norm still divides by the full width, so ink fades towards the
      // frame's edge.
      for (int k = 0; k <= radius && k < length; ++k) sum += a[base + static_cast<size_t>(k) * step];
      for (int i = 0; i < length; ++i) {
        b[base + static_cast<size_t>(i) * step] = static_cast<float>(sum * norm);
        // Slides the window on to pixel i + 1. With radius 2 at i = 0, pixel 3 enters and -2 is
        // skipped, leaving 0 to 3, the part of -1 to 3 inside the frame.
        const int in = i + radius + 1, out = i - radius;
        if (in < length) sum += a[base + static_cast<size_t>(in) * step];
        if (out >= 0) sum -= a[base + static_cast<size_t>(out) * step];
      }
    }
    // The next pass reads what this one wrote; after the last swap the result is in a.
    std::swap(a, b);
  }
  return a;
}

}  // namespace

std::vector<uint8_t> Finish(const Picture& picture, const Glow& glow, double gain) {
  std::vector<uint8_t> greys = picture.ink;
  if (glow.radius > 0) {
    const std::vector<float> blur = Blur(picture.ink, glow.radius);
    std::vector<float> wide;
    if (glow.pitch > 0) wide = Blur(picture.ink, glow.reach);
    for (size_t i = 0; i < greys.size(); ++i) {
      // The cap at 1 keeps the halo from passing peak, and the power lifts its faint parts: with
      // peak 100, gain 2 and blur 63.75 the base is 0.5, and the halo about 62.
      double halo = glow.peak * std::pow(std::fmin(1.0, gain * blur[i] / 255), 0.7);
      if (glow.pitch > 0) {
        const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
        // With pitch 8, row 0 has dots at x = 0, 8, 16 and row 8 at x = 4, 12, 20.
        const int shift = (y / glow.pitch) % 2 == 0 ? 0 : glow.pitch / 2;  // rows of dots offset
        if (y % glow.pitch == 0 && (x + shift) % glow.pitch == 0)
          halo = std::fmax(halo, glow.peak * std::pow(std::fmin(1.0, 4 * gain * wide[i] / 255), 0.7));
      }
      const int g = static_cast<int>(std::lround(halo));
      if (g >= glow.rim && g > greys[i]) greys[i] = static_cast<uint8_t>(g);
    }
  }
  // Must come last, so that the halo is quantised too. A halo pixel at the default rim of 16
  // becomes 17 and so does not fall back to black.
  if (picture.quantised) Quantise(greys);
  return greys;
}

}  // namespace pcxgen
