// The pitched instruments: the bass with its body on middle C, the pad, the
// pluck, the lead, the stab and the final chord. Each note is rendered whole
// into its bus (and its sends) from the beat it starts on.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "instruments.h"

namespace music {

// Renders each note in a loop over its frames: oscillators feed a low-pass filter, an envelope
// scales the result, and Put adds it to a bus, so overlapping notes mix. Oscillators and filters
// are locals that begin afresh with every note. Beyond the buses, notes share noise_, from which
// the pad, pluck, lead and both chords draw start phases, so adding or reordering a draw changes
// the notes played later. Bass takes its phases from the clock instead, and Stab calls Bass and
// Kick for its low end.
void Band::Bass(double beat, double beats, int note, double vel, double growl, double body,
                double swell) {
  long start = BeatFrame(beat);
  double t0 = BeatSeconds(beat);
  double hz = MidiToHz(note);
  double bodyHz = body > 0.0 ? BodyHz(hz) : 0.0;
  Adsr env{0.006, 0.25, 0.8, 0.07};
  // The gate closes 0.02 s early, but the 0.07 s release carries the sound 0.05 s past the written
  // length, into a note that follows directly. If BeatSeconds(beats) is 0.02 or less, the envelope
  // stays at zero.
  double gate = BeatSeconds(beats) - 0.02;
  double swellSeconds = BeatSeconds(swell);
  SineOsc sub{ClockPhase(hz, t0)}, partial{ClockPhase(bodyHz, t0)};
  SawOsc saw{ClockPhase(hz, t0)};
  Svf lp;
  Target t{&buses_.bass};
  for (long i = 0; i < static_cast<long>(env.Length(gate) * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double a = env.Value(s, gate);
    double v = 0.42 * sub.Next(hz);
    if (growl > 0.0) {
      double cutoff = 420.0 + 900.0 * std::exp(-s / 0.12);
      v += growl * 0.4 * lp.Low(saw.Next(hz), cutoff, 0.9);
    }
    if (bodyHz > 0.0) {
      double b = body * kBodyGain;
      if (swellSeconds > 0.0) {
        double x = std::min(1.0, s / swellSeconds);
        // Squared, so the body enters late: a quarter of its level halfway through the swell, all
        // of it at the end.
        b *= x * x;
      }
      v += b * partial.Next(bodyHz);
    }
    v *= vel * a;
    Put(t, start + i, v, v);
  }
}

void Band::Pad(double beat, double beats, const std::array<int, 4>& notes, double vel) {
  long start = BeatFrame(beat);
  Adsr env{0.45, 0.8, 0.8, 1.1};
  double gate = BeatSeconds(beats);
  static const double kDetune[3] = {-0.08, 0.0, 0.08};  // semitones
  static const double kPans[3] = {-0.7, 0.0, 0.7};
  struct Voice { SawOsc osc; double hz; PanGains pan; };
  std::vector<Voice> voices;
  // Four notes of three saws make 12 draws from noise_, and the sweep of the cutoff below takes a
  // 13th.
  for (int n : notes)
    for (int k = 0; k < 3; ++k)
      voices.push_back({SawOsc{noise_.Uniform()}, MidiToHz(n + kDetune[k]), Pan(kPans[k])});
  Svf lpL, lpR;
  SineOsc lfo{noise_.Uniform()};
  Target t{&buses_.pad, 0.35, 0.0};
  for (long i = 0; i < static_cast<long>(env.Length(gate) * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double l = 0.0, r = 0.0;
    for (Voice& v : voices) {
      double x = v.osc.Next(v.hz);
      l += x * v.pan.left;
      r += x * v.pan.right;
    }
    double cutoff = 2200.0 + 700.0 * lfo.Next(0.23);
    double a = vel * 0.13 * env.Value(s, gate);
    Put(t, start + i, a * lpL.Low(l, cutoff, 0.8), a * lpR.Low(r, cutoff, 0.8));
  }
}

void Band::Pluck(double beat, int note, double vel, double pan) {
  long start = BeatFrame(beat);
  const double len = 0.9;
  double hz = MidiToHz(note);
  SawOsc saw{noise_.Uniform()};
  SquareOsc sq{noise_.Uniform()};
  Svf lp;
  PanGains p = Pan(pan);
  Target t{&buses_.keys, 0.3, 0.45};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    // The exponential alone would still be at 1.7 % when the note stops at 0.9 s, and the cut
    // would be a step; TailFade brings it to zero over the last 0.15 s.
    double env = (1.0 - std::exp(-s / 0.0015)) * std::exp(-s / 0.22) * TailFade(s, len, 0.15);
    double cutoff = 800.0 + 5000.0 * std::exp(-s / 0.08);
    double v = vel * 0.3 * env * lp.Low(0.6 * saw.Next(hz) + 0.4 * sq.Next(hz, 0.3), cutoff, 1.3);
    Put(t, start + i, v * p.left, v * p.right);
  }
}

void Band::Lead(double beat, double beats, int note, double vel, int fromNote) {
  long start = BeatFrame(beat);
  Adsr env{0.012, 0.3, 0.75, 0.18};
  double gate = BeatSeconds(beats) - 0.02;
  SawOsc a{noise_.Uniform()}, b{noise_.Uniform()};
  SquareOsc c{noise_.Uniform()};
  SineOsc vib;
  Svf lp;
  PanGains pa = Pan(-0.35), pb = Pan(0.35);
  Target t{&buses_.lead, 0.3, 0.35};
  for (long i = 0; i < static_cast<long>(env.Length(gate) * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double pitch = note;
    // Starts on fromNote and closes the distance exponentially: gliding from 60 to 72, the pitch
    // is about 67.6 after 25 ms.
    if (fromNote != 0) pitch += (fromNote - note) * std::exp(-s / 0.025);
    // No vibrato for the first 0.15 s, then it grows to 0.18 semitones at 0.35 s, so short notes
    // stay straight.
    double depth = std::min(1.0, std::max(0.0, (s - 0.15) / 0.2)) * 0.18;
    pitch += depth * vib.Next(5.6);
    double hz = MidiToHz(pitch);
    double va = a.Next(hz * 1.0035), vb = b.Next(hz / 1.0035), vc = c.Next(hz, 0.5);
    double e = env.Value(s, gate);
    double cutoff = 1800.0 + 2600.0 * e;
    double l = lp.Low(0.5 * (va + vb) + 0.25 * vc, cutoff, 1.0);
    double g = vel * 0.36 * e;
    // The pans mirror each other, so pa.left equals pb.right and the filtered sum sits in the
    // centre. Width comes only from this unfiltered difference of the detuned saws, which cancels
    // when the sides are summed to mono.
    double spread = 0.12 * (va - vb);
    Put(t, start + i, g * (l * pa.left + spread), g * (l * pb.right - spread));
  }
}

void Band::Stab(double beat, const Chord& chord, double vel) {
  long start = BeatFrame(beat);
  Adsr env{0.003, 0.12, 0.6, 0.09};
  const double gate = 0.12;
  struct Voice { SawOsc osc; double hz; PanGains pan; };
  std::vector<Voice> voices;
  double pans[3] = {-0.5, 0.1, 0.55};
  for (int k = 0; k < 3; ++k)
    voices.push_back({SawOsc{noise_.Uniform()}, MidiToHz(chord.stab[k]), Pan(pans[k])});
  Svf lpL, lpR;
  Target t{&buses_.keys, 0.18, 0.12};
  const double len = env.Length(gate) + 0.05;
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double e = env.Value(s, gate) * TailFade(s, len, 0.04);
    double cutoff = 700.0 + 2200.0 * std::exp(-s / 0.04);
    double l = 0.0, r = 0.0;
    for (Voice& v : voices) {
      double x = v.osc.Next(v.hz);
      l += x * v.pan.left;
      r += x * v.pan.right;
    }
    double g = vel * kStabGain * 0.16 * e;
    Put(t, start + i, g * lpL.Low(l, cutoff, 0.9), g * lpR.Low(r, cutoff, 0.9));
  }
  // The chord above goes only to the keys bus and its sends; the weight on middle C comes from the
  // fourth harmonic of this C2, 4 * 65.4 = 261.6 Hz, and from the kick's knock.
  Bass(beat, 0.25, C2, vel, 0.8, 1.0);
  Kick(beat, vel, 1.0);
}

void Band::FinalChord(double beat) {
  long start = BeatFrame(beat);
  double t0 = BeatSeconds(beat);
  const double len = 3.7;
  const double c2 = MidiToHz(C2), body = BodyHz(c2);
  SineOsc sub{ClockPhase(c2, t0)}, partial{ClockPhase(body, t0)};
  SawOsc saw{ClockPhase(c2, t0)};
  Svf bassLp;
  static const int kNotes[5] = {Eb4, G4, Bb4, C5, D5};
  static const double kPans[5] = {-0.6, -0.2, 0.2, 0.5, 0.7};
  struct Voice { SawOsc osc; double hz; PanGains pan; };
  std::vector<Voice> voices;
  for (int k = 0; k < 5; ++k) voices.push_back({SawOsc{noise_.Uniform()}, MidiToHz(kNotes[k]), Pan(kPans[k])});
  Svf lpL, lpR;
  Target bass{&buses_.bass}, keys{&buses_.pad, 0.3, 0.0};
  for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
    double s = i / kSampleRate;
    double attack = 1.0 - std::exp(-s / 0.004);
    double fade = TailFade(s, len, 0.5);
    // Falls from 1 to 0.9 over 1.6 s, then decays from that same 0.9, so the two parts join
    // without a step. By 3.2 s, where the fade begins, it is down to about 0.05.
    double low = attack * (s < 1.6 ? 1.0 - 0.1 * s / 1.6 : 0.9 * std::exp(-(s - 1.6) / 0.55)) * fade;
    double v = low * (0.42 * sub.Next(c2) + 0.35 * bassLp.Low(saw.Next(c2), 300.0 + 600.0 * std::exp(-s / 0.3), 0.8) +
                      1.2 * kBodyGain * partial.Next(body));
    Put(bass, start + i, v, v);
    double l = 0.0, r = 0.0;
    for (Voice& vc : voices) {
      double x = vc.osc.Next(vc.hz);
      l += x * vc.pan.left;
      r += x * vc.pan.right;
    }
    double cutoff = 600.0 + 2400.0 * std::exp(-s / 0.6);
    double a = 0.12 * attack * (s < 1.6 ? 1.0 : std::exp(-(s - 1.6) / 0.7)) * fade;
    Put(keys, start + i, a * lpL.Low(l, cutoff, 0.8), a * lpR.Low(r, cutoff, 0.8));
  }
}

}  // namespace music
