// What every instrument shares: the mixing step that adds a voice's frame to
// its bus and sends, and the middle-C harmonic of a bass note.

#include <cmath>

#include "instruments.h"

namespace music {

double BodyHz(double hz) {
  constexpr double kBin12Hz = 12.0 * kSampleRate / kSpectrumWindow;  // the centre of bin 12
  for (double root = hz; root > 20.0; root /= 2.0) {
    const double h = std::round(kBin12Hz / root);
    if (h >= 1.0 && std::fabs(h * root - kBin12Hz) <= 15.0) return h * root;
  }
  return 0.0;
}

void Band::Put(const Target& t, long frame, double l, double r) {
  if (frame < 0 || static_cast<size_t>(frame) >= buses_.drums.Frames()) return;
  size_t i = static_cast<size_t>(frame);
  t.bus->left[i] += static_cast<float>(l);
  t.bus->right[i] += static_cast<float>(r);
  if (t.reverb != 0.0) {
    buses_.reverbSend.left[i] += static_cast<float>(l * t.reverb);
    buses_.reverbSend.right[i] += static_cast<float>(r * t.reverb);
  }
  if (t.delay != 0.0) {
    buses_.delaySend.left[i] += static_cast<float>(l * t.delay);
    buses_.delaySend.right[i] += static_cast<float>(r * t.delay);
  }
}

}  // namespace music
