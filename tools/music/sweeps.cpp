// The two sweeps under the scene changes: the noise riser that leads into a
// drop and the falling sine of an impact, both on the effects bus.

#include <cmath>

#include "instruments.h"

namespace music {

void Band::Riser(double beat, double beats, double vel, double topHz) {
  long start = BeatFrame(beat);
  double len = BeatSeconds(beats);
  Svf bpL, bpR;
  Target t{&buses_.fx, 0.35, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double x = s / len;
    double hz = 300.0 * std::pow(topHz / 300.0, x);
    double a = vel * 0.22 * x * x * TailFade(s, len, 0.03) * (1.0 - std::exp(-s / 0.01));
    Put(t, start + i, a * bpL.Band(noise_.Bipolar(), hz, 3.0), a * bpR.Band(noise_.Bipolar(), hz, 3.0));
  }
}

// A falling sine under the big downbeats, well below middle C.
void Band::Impact(double beat, double vel) {
  long start = BeatFrame(beat);
  const double len = 1.6;
  SineOsc o;
  Target t{&buses_.fx, 0.0, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double hz = 32.0 + 48.0 * std::exp(-s / 0.25);
    double a = vel * 0.2 * (1.0 - std::exp(-s / 0.002)) * std::exp(-s / 0.5) * TailFade(s, len, 0.3);
    double v = a * o.Next(hz);
    Put(t, start + i, v, v);
  }
}

}  // namespace music
