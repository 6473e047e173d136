// The drums: a kick with a tuned knock, a snare, hats, a shaker, a ride and a
// crash. Each strike is rendered whole into the drum bus (and its sends) from
// the beat it falls on; cymbals keep their partials away from 10.77 kHz.

#include <cmath>

#include "instruments.h"

namespace music {

// Synthesises the drum strikes sample by sample from sines and filtered noise. Each method turns
// its beat into a start frame, shapes the sound with exponential envelopes over a fixed length,
// and hands every sample to Put for the drum bus. Oscillators and filters are local, so strikes
// overlap without disturbing each other, but all draw on the one noise_ member, so the order of
// calls decides which noise a strike gets.
void Band::Kick(double beat, double vel, double knock) {
  long start = BeatFrame(beat);
  double t0 = BeatSeconds(beat);
  const double len = 0.5;
  const double c4 = MidiToHz(C4);
  // The knock's phase comes from the beat's time, while the body starts afresh on each strike.
  SineOsc body, tone{ClockPhase(c4, t0)};
  Svf clickFilter;
  Target t{&buses_.drums};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    // The pitch falls from 184 Hz at the start (44 + 110 + 30) towards 44 Hz; the 5 ms term gives
    // the first snap, the 30 ms term the longer drop.
    double hz = 44.0 + 110.0 * std::exp(-s / 0.03) + 30.0 * std::exp(-s / 0.005);
    // The attack factor is 0 at s = 0, so the body starts without a step; a fast and a slow decay
    // are blended after it.
    double amp = (1.0 - std::exp(-s / 0.0008)) *
                 (0.7 * std::exp(-s / 0.22) + 0.3 * std::exp(-s / 0.05)) * TailFade(s, len, 0.08);
    double click = clickFilter.High(noise_.Bipolar(), 2500.0) * std::exp(-s / 0.0018) * (1.0 - std::exp(-s / 0.0003));
    // With knock at 0 the tone is skipped altogether and the kick is body and click only.
    double k = knock > 0.0 ? knock * kKnockGain * tone.Next(c4) * (1.0 - std::exp(-s / 0.002)) *
                                 std::exp(-s / 0.07) * TailFade(s, len, 0.1)
                           : 0.0;
    double v = vel * (0.8 * body.Next(hz) * amp + 0.15 * click + k);
    Put(t, start + i, v, v);
  }
}

void Band::Snare(double beat, double vel) {
  long start = BeatFrame(beat);
  const double len = 0.4;
  SineOsc body;
  // A filter carries state from sample to sample, so each channel and stage needs its own.
  Svf hpL, hpR, lpL, lpR;
  Target t{&buses_.drums, 0.22, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double attack = 1.0 - std::exp(-s / 0.0006);
    double hz = 178.0 + 22.0 * std::exp(-s / 0.012);
    double b = body.Next(hz) * std::exp(-s / 0.055);
    double common = noise_.Bipolar();
    // Both channels share the common noise and add a little of their own, so the snare stays near
    // the centre with some width; this takes three noise draws per sample.
    double nl = lpL.Low(hpL.High(0.8 * common + 0.2 * noise_.Bipolar(), 1400.0), 12000.0);
    double nr = lpR.Low(hpR.High(0.8 * common + 0.2 * noise_.Bipolar(), 1400.0), 12000.0);
    double namp = (0.75 * std::exp(-s / 0.09) + 0.25 * std::exp(-s / 0.02)) * TailFade(s, len, 0.06);
    double g = vel * attack;
    Put(t, start + i, g * (0.42 * b + 0.7 * nl * namp), g * (0.42 * b + 0.7 * nr * namp));
  }
}

void Band::Hat(double beat, double vel, bool open) {
  long start = BeatFrame(beat);
  // Only length and decay tell an open hat from a closed one. An open hat rings for its full 0.55
  // s, even if another strike follows sooner.
  const double len = open ? 0.55 : 0.12;
  const double tau = open ? 0.14 : 0.022;
  Svf hp1, hp2;
  SineOsc m1, m2, m3;
  PanGains p = Pan(0.3);
  Target t{&buses_.drums, 0.08, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double env = (1.0 - std::exp(-s / 0.0004)) * std::exp(-s / tau) * TailFade(s, len, 0.03);
    // Two high-passes in series cut the lows more steeply than one would.
    double n = hp2.High(hp1.High(noise_.Bipolar(), 7000.0), 7000.0);
    // A little metal, kept well away from 10.77 kHz.
    double metal = 0.05 * (m1.Next(6340.0) + m2.Next(8270.0) + m3.Next(12590.0));
    double v = vel * env * (0.5 * n + metal);
    Put(t, start + i, v * p.left, v * p.right);
  }
}

void Band::Shaker(double beat, double vel) {
  long start = BeatFrame(beat);
  const double len = 0.09;
  Svf bp;
  PanGains p = Pan(-0.45);
  Target t{&buses_.drums, 0.1, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    // The 6 ms attack is far slower than the hat's 0.4 ms, so the shaker swells to its peak about
    // 10 ms after the beat.
    double env = (1.0 - std::exp(-s / 0.006)) * std::exp(-s / 0.025) * TailFade(s, len, 0.02);
    double v = vel * env * bp.Band(noise_.Bipolar(), 6500.0, 0.9) * 0.45;
    Put(t, start + i, v * p.left, v * p.right);
  }
}

// Ride: a washy noise with a few metallic partials, none near 10.77 kHz.
void Band::Ride(double beat, double vel) {
  long start = BeatFrame(beat);
  const double len = 0.7;
  SineOsc p1, p2, p3, p4;
  Svf hp, lp;
  PanGains p = Pan(0.45);
  Target t{&buses_.drums, 0.1, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    // Kept apart from env because metal and wash share the onset but decay at their own rates,
    // 0.18 s and 0.12 s.
    double attack = 1.0 - std::exp(-s / 0.0007);
    double env = attack * std::exp(-s / 0.18) * TailFade(s, len, 0.1);
    double metal = 0.2 * p1.Next(3217.0) + 0.15 * p2.Next(5383.0) + 0.1 * p3.Next(7651.0) + 0.06 * p4.Next(9120.0);
    double wash = 0.5 * lp.Low(hp.High(noise_.Bipolar(), 6000.0), 13000.0) * std::exp(-s / 0.12);
    double v = vel * 0.09 * (metal * env + wash * attack);
    Put(t, start + i, v * p.left, v * p.right);
  }
}

void Band::Crash(double beat, double vel) {
  long start = BeatFrame(beat);
  const double len = 2.4;
  Svf hpL, hpR, lpL, lpR;
  Target t{&buses_.drums, 0.25, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    // The 0.12 s part gives the initial burst, the 0.7 s part the long wash.
    double env = (1.0 - std::exp(-s / 0.001)) * (0.6 * std::exp(-s / 0.7) + 0.4 * std::exp(-s / 0.12)) *
                 TailFade(s, len, 0.4);
    // Unlike the snare, left and right use separate noise draws with nothing in common, which
    // makes the crash wide.
    double l = lpL.Low(hpL.High(noise_.Bipolar(), 3500.0), 14000.0);
    double r = lpR.Low(hpR.High(noise_.Bipolar(), 3500.0), 14000.0);
    Put(t, start + i, vel * env * 0.42 * l, vel * env * 0.42 * r);
  }
}

}  // namespace music
