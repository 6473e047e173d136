// The mixdown (see mixdown.h).

#include "mixdown.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsp.h"
#include "effects.h"
#include "tempo.h"

namespace music {

namespace {

// The gain of the mix at `s` seconds: 0 in a stop and after the end, 1
// elsewhere, with short ramps into and out of each stop and a cosine fade
// before the end.
double SilenceGain(double s, std::span<const Stop> stops) {
  const double ramp = 0.006;
  for (const Stop& stop : stops) {
    const double from = BeatSeconds(stop.from), to = BeatSeconds(stop.to);
    if (s > from - ramp && s < to + ramp)
      return std::min(1.0, std::max(0.0, (from - s) / ramp) + std::max(0.0, (s - to) / ramp));
  }
  const double fadeFrom = kFadeOutSeconds - 0.6;
  if (s < fadeFrom) return 1.0;
  double x = std::min(1.0, (s - fadeFrom) / 0.6);
  return 0.5 + 0.5 * std::cos(kPi * x);
}

}  // namespace

Stereo MixDown(Buses& buses, std::span<const Stop> stops) {
  ChorusInPlace(buses.pad);
  const size_t frames = buses.drums.Frames();
  Stereo out(frames);
  AddPingPongEcho(buses.delaySend, out, buses.reverbSend);
  AddBandReverb(buses.reverbSend, out);
  for (const Stereo* bus : {&buses.drums, &buses.bass, &buses.pad, &buses.keys, &buses.lead, &buses.fx}) {
    for (size_t i = 0; i < frames; ++i) {
      out.left[i] += bus->left[i];
      out.right[i] += bus->right[i];
    }
  }
  // A spectrum of nothing but zeros puts the show's level at exactly 0, and
  // the show then draws the bare picture, wiping what the loud part left on
  // the screen.
  for (size_t i = 0; i < frames; ++i) {
    float g = static_cast<float>(SilenceGain(i / kSampleRate, stops));
    out.left[i] *= g;
    out.right[i] *= g;
  }
  return out;
}

}  // namespace music
