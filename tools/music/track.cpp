// The instruments and the arrangement of "st_t1".
//
// The show reads its music level from two bins of a 2048-point spectrum:
// bin 12 (about 248-269 Hz, where middle C sits) and bin 500 (about
// 10.77 kHz). The piece is written around them:
//   * Middle C is the level's low carrier. The loud sections hold a C pedal
//     (an organ on C4 over a bass whose C, F and Ab notes have harmonics on
//     C4); the quiet ones voice every chord from Eb4 upwards over a pure-sine
//     sub bass, so nothing sounds between about 200 and 300 Hz.
//   * A bell partial tuned to the centre of bin 500 is the high carrier: the
//     ride plays it in the loud sections, the chord stabs of the jitter
//     sections strike it once per accent. Hats, shaker and crashes are
//     broadband noise, which reads almost nothing in a single bin.
//   * Every oscillator that may sound at 261.6 Hz starts at the phase a free
//     running oscillator would have at its start time, so the C4 parts of
//     different instruments add up instead of cancelling.

#include "track.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "dsp.h"

namespace music {

namespace {

constexpr double kBellHz = 500.0 * 44100.0 / 2048.0;  // the centre of bin 500

// Gains of the parts that set the show's level, before the mastering gain
// (about -8.5 dB for this mix): the level curve is measured after it.
constexpr double kOrganGain = 0.55;
constexpr double kRideBellGain = 0.09;
constexpr double kStabGain = 1.25;

long BeatFrame(double beat) { return std::lround(beat * kFramesPerBeat); }
double BeatSeconds(double beat) { return beat * 60.0 / kBeatsPerMinute; }

enum Note : int {
  F1 = 29, G1 = 31, Ab1 = 32, Bb1 = 34, C2 = 36, Eb2 = 39, F2 = 41, G2 = 43, Ab2 = 44,
  Bb2 = 46, C3 = 48, C4 = 60, Eb4 = 63, F4 = 65, G4 = 67, Ab4 = 68, Bb4 = 70, B4 = 71,
  C5 = 72, D5 = 74, Eb5 = 75, F5 = 77, G5 = 79, Ab5 = 80, Bb5 = 82, B5 = 83, C6 = 84,
  D6 = 86, Eb6 = 87, F6 = 89, G6 = 91,
};

// The octave in which the bass plays a chord root: F1 is lifted to F2.
int SubNote(int root) { return root < G1 ? root + 12 : root; }

struct Chord {
  int root;                   // bass note, octave 1 or 2
  std::array<int, 4> pad;     // voiced from Eb4 up: no energy near bin 12
  std::array<int, 3> stab;    // over C3 + C4 in the stabs
  std::array<int, 5> arp;     // pluck notes, octave 5 and up
};

const Chord kCm9{C2, {Eb4, G4, Bb4, D5}, {Eb4, G4, Bb4}, {C5, Eb5, G5, Bb5, D6}};
const Chord kAbMaj7{Ab1, {Eb4, G4, Ab4, C5}, {Eb4, Ab4, C5}, {C5, Eb5, G5, Ab5, C6}};
const Chord kFm9{F1, {F4, Ab4, C5, Eb5}, {F4, Ab4, C5}, {C5, F5, Ab5, C6, Eb6}};
const Chord kBbAdd9{Bb1, {F4, Bb4, C5, D5}, {F4, Bb4, D5}, {D5, F5, Bb5, C6, D6}};
const Chord kG7{G1, {F4, G4, B4, D5}, {F4, G4, B4}, {D5, F5, G5, B5, D6}};

// Where a voice goes: its bus and how much of it is sent to the effects.
struct Target {
  Stereo* bus;
  double reverb = 0.0;
  double delay = 0.0;
};

class Track {
 public:
  explicit Track(size_t frames)
      : frames_(frames), drums_(frames), bass_(frames), pad_(frames), keys_(frames),
        lead_(frames), fx_(frames), reverbSend_(frames), delaySend_(frames), noise_(0x5371ull) {}

  Stereo Render();

 private:
  // --- mixing ---------------------------------------------------------------
  void Put(const Target& t, long frame, double l, double r) {
    if (frame < 0 || static_cast<size_t>(frame) >= frames_) return;
    size_t i = static_cast<size_t>(frame);
    t.bus->left[i] += static_cast<float>(l);
    t.bus->right[i] += static_cast<float>(r);
    if (t.reverb != 0.0) {
      reverbSend_.left[i] += static_cast<float>(l * t.reverb);
      reverbSend_.right[i] += static_cast<float>(r * t.reverb);
    }
    if (t.delay != 0.0) {
      delaySend_.left[i] += static_cast<float>(l * t.delay);
      delaySend_.right[i] += static_cast<float>(r * t.delay);
    }
  }

  // --- drums ------------------------------------------------------------------
  void Kick(double beat, double vel) {
    long start = BeatFrame(beat);
    const double len = 0.5;
    SineOsc body;
    Svf clickFilter;
    Target t{&drums_};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double hz = 44.0 + 110.0 * std::exp(-s / 0.03) + 30.0 * std::exp(-s / 0.005);
      double amp = (1.0 - std::exp(-s / 0.0008)) *
                   (0.7 * std::exp(-s / 0.22) + 0.3 * std::exp(-s / 0.05)) * TailFade(s, len, 0.08);
      double click = clickFilter.High(noise_.Bipolar(), 2500.0) * std::exp(-s / 0.0018) * (1.0 - std::exp(-s / 0.0003));
      double v = vel * (0.8 * body.Next(hz) * amp + 0.15 * click);
      Put(t, start + i, v, v);
    }
  }

  void Snare(double beat, double vel) {
    long start = BeatFrame(beat);
    const double len = 0.4;
    SineOsc body;
    Svf hpL, hpR, lpL, lpR;
    Target t{&drums_, 0.22, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double attack = 1.0 - std::exp(-s / 0.0006);
      double hz = 178.0 + 22.0 * std::exp(-s / 0.012);
      double b = body.Next(hz) * std::exp(-s / 0.055);
      double common = noise_.Bipolar();
      double nl = lpL.Low(hpL.High(0.8 * common + 0.2 * noise_.Bipolar(), 1400.0), 12000.0);
      double nr = lpR.Low(hpR.High(0.8 * common + 0.2 * noise_.Bipolar(), 1400.0), 12000.0);
      double namp = (0.75 * std::exp(-s / 0.09) + 0.25 * std::exp(-s / 0.02)) * TailFade(s, len, 0.06);
      double g = vel * attack;
      Put(t, start + i, g * (0.42 * b + 0.7 * nl * namp), g * (0.42 * b + 0.7 * nr * namp));
    }
  }

  void Hat(double beat, double vel, bool open) {
    long start = BeatFrame(beat);
    const double len = open ? 0.55 : 0.12;
    const double tau = open ? 0.14 : 0.022;
    Svf hp1, hp2;
    SineOsc m1, m2, m3;
    PanGains p = Pan(0.3);
    Target t{&drums_, 0.08, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double env = (1.0 - std::exp(-s / 0.0004)) * std::exp(-s / tau) * TailFade(s, len, 0.03);
      double n = hp2.High(hp1.High(noise_.Bipolar(), 7000.0), 7000.0);
      // A little metal, kept well away from 10.77 kHz.
      double metal = 0.05 * (m1.Next(6340.0) + m2.Next(8270.0) + m3.Next(12590.0));
      double v = vel * env * (0.5 * n + metal);
      Put(t, start + i, v * p.left, v * p.right);
    }
  }

  void Shaker(double beat, double vel) {
    long start = BeatFrame(beat);
    const double len = 0.09;
    Svf bp;
    PanGains p = Pan(-0.45);
    Target t{&drums_, 0.1, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double env = (1.0 - std::exp(-s / 0.006)) * std::exp(-s / 0.025) * TailFade(s, len, 0.02);
      double v = vel * env * bp.Band(noise_.Bipolar(), 6500.0, 0.9) * 0.45;
      Put(t, start + i, v * p.left, v * p.right);
    }
  }

  // Ride bell: its main partial is the level's high carrier, so it is mono.
  void Ride(double beat, double vel) {
    long start = BeatFrame(beat);
    double t0 = BeatSeconds(beat);
    const double len = 0.7;
    SineOsc bell{ClockPhase(kBellHz, t0)}, p2, p3, p4;
    Svf hp;
    Target t{&drums_, 0.0, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double attack = 1.0 - std::exp(-s / 0.0007);
      double env = attack * std::exp(-s / 0.16) * TailFade(s, len, 0.1);
      double shimmer = 0.25 * p2.Next(5383.0) + 0.18 * p3.Next(7651.0) + 0.12 * p4.Next(13290.0);
      double wash = 0.25 * hp.High(noise_.Bipolar(), 8000.0) * std::exp(-s / 0.08);
      double v = vel * (kRideBellGain * bell.Next(kBellHz) * env + kRideBellGain * (shimmer * env + wash * attack));
      Put(t, start + i, v, v);
    }
  }

  void Crash(double beat, double vel) {
    long start = BeatFrame(beat);
    const double len = 2.4;
    Svf hpL, hpR, lpL, lpR;
    Target t{&drums_, 0.25, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double env = (1.0 - std::exp(-s / 0.001)) * (0.6 * std::exp(-s / 0.7) + 0.4 * std::exp(-s / 0.12)) *
                   TailFade(s, len, 0.4);
      double l = lpL.Low(hpL.High(noise_.Bipolar(), 3500.0), 14000.0);
      double r = lpR.Low(hpR.High(noise_.Bipolar(), 3500.0), 14000.0);
      Put(t, start + i, vel * env * 0.42 * l, vel * env * 0.42 * r);
    }
  }

  // --- bass -------------------------------------------------------------------
  // A sine sub; with growl > 0 a filtered sawtooth on top whose low harmonics
  // reach middle C for the roots C, F and Ab.
  void Bass(double beat, double beats, int note, double vel, double growl) {
    long start = BeatFrame(beat);
    double t0 = BeatSeconds(beat);
    double hz = MidiToHz(note);
    Adsr env{0.006, 0.25, 0.8, 0.07};
    double gate = BeatSeconds(beats) - 0.02;
    SineOsc sub{ClockPhase(hz, t0)};
    SawOsc saw{ClockPhase(hz, t0)};
    Svf lp;
    Target t{&bass_};
    for (long i = 0; i < static_cast<long>(env.Length(gate) * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double a = env.Value(s, gate);
      double v = 0.42 * sub.Next(hz);
      if (growl > 0.0) {
        double cutoff = 420.0 + 900.0 * std::exp(-s / 0.12);
        v += growl * 0.4 * lp.Low(saw.Next(hz), cutoff, 0.9);
      }
      v *= vel * a;
      Put(t, start + i, v, v);
    }
  }

  // --- keys -------------------------------------------------------------------
  // The C pedal: sines on C4, C5 and G5. The upper partials sway between the
  // channels while their sum stays constant, so the mono mix (and the level)
  // does not waver. `swell` > 0 fades it in over that many beats.
  void Organ(double beat, double beats, double vel, double swell = 0.0) {
    long start = BeatFrame(beat);
    double t0 = BeatSeconds(beat);
    double c4 = MidiToHz(C4), c5 = MidiToHz(C5), g5 = MidiToHz(G5);
    Adsr env{0.04, 0.1, 1.0, 0.12};
    double gate = BeatSeconds(beats);
    double swellSeconds = BeatSeconds(swell);
    SineOsc o1{ClockPhase(c4, t0)}, o2{ClockPhase(c5, t0)}, o3{ClockPhase(g5, t0)};
    SineOsc sway;
    Target t{&keys_, 0.0, 0.0};
    for (long i = 0; i < static_cast<long>(env.Length(gate) * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double a = env.Value(s, gate) * vel * kOrganGain;
      if (swellSeconds > 0.0) {
        double x = std::min(1.0, s / swellSeconds);
        a *= x * x;
      }
      double base = o1.Next(c4);
      double upper = 0.35 * o2.Next(c5) + 0.1 * o3.Next(g5);
      double w = 0.35 * sway.Next(0.9);
      Put(t, start + i, a * (base + upper * (1.0 + w)), a * (base + upper * (1.0 - w)));
    }
  }

  void Pad(double beat, double beats, const std::array<int, 4>& notes, double vel) {
    long start = BeatFrame(beat);
    Adsr env{0.45, 0.8, 0.8, 1.1};
    double gate = BeatSeconds(beats);
    static const double kDetune[3] = {-0.08, 0.0, 0.08};  // semitones
    static const double kPans[3] = {-0.7, 0.0, 0.7};
    struct Voice { SawOsc osc; double hz; PanGains pan; };
    std::vector<Voice> voices;
    for (int n : notes)
      for (int k = 0; k < 3; ++k)
        voices.push_back({SawOsc{noise_.Uniform()}, MidiToHz(n + kDetune[k]), Pan(kPans[k])});
    Svf lpL, lpR;
    SineOsc lfo{noise_.Uniform()};
    Target t{&pad_, 0.35, 0.0};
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

  void Pluck(double beat, int note, double vel, double pan) {
    long start = BeatFrame(beat);
    const double len = 0.9;
    double hz = MidiToHz(note);
    SawOsc saw{noise_.Uniform()};
    SquareOsc sq{noise_.Uniform()};
    Svf lp;
    PanGains p = Pan(pan);
    Target t{&keys_, 0.3, 0.45};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double env = (1.0 - std::exp(-s / 0.0015)) * std::exp(-s / 0.22) * TailFade(s, len, 0.15);
      double cutoff = 800.0 + 5000.0 * std::exp(-s / 0.08);
      double v = vel * 0.3 * env * lp.Low(0.6 * saw.Next(hz) + 0.4 * sq.Next(hz, 0.3), cutoff, 1.3);
      Put(t, start + i, v * p.left, v * p.right);
    }
  }

  void Lead(double beat, double beats, int note, double vel, int fromNote = 0) {
    long start = BeatFrame(beat);
    Adsr env{0.012, 0.3, 0.75, 0.18};
    double gate = BeatSeconds(beats) - 0.02;
    SawOsc a{noise_.Uniform()}, b{noise_.Uniform()};
    SquareOsc c{noise_.Uniform()};
    SineOsc vib;
    Svf lp;
    PanGains pa = Pan(-0.35), pb = Pan(0.35);
    Target t{&lead_, 0.3, 0.35};
    for (long i = 0; i < static_cast<long>(env.Length(gate) * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double pitch = note;
      if (fromNote != 0) pitch += (fromNote - note) * std::exp(-s / 0.025);
      double depth = std::min(1.0, std::max(0.0, (s - 0.15) / 0.2)) * 0.18;
      pitch += depth * vib.Next(5.6);
      double hz = MidiToHz(pitch);
      double va = a.Next(hz * 1.0035), vb = b.Next(hz / 1.0035), vc = c.Next(hz, 0.5);
      double e = env.Value(s, gate);
      double cutoff = 1800.0 + 2600.0 * e;
      double l = lp.Low(0.5 * (va + vb) + 0.25 * vc, cutoff, 1.0);
      double g = vel * 0.36 * e;
      double spread = 0.12 * (va - vb);
      Put(t, start + i, g * (l * pa.left + spread), g * (l * pb.right - spread));
    }
  }

  // An accent of the jitter sections: a short chord over C3 + C4 with a
  // struck bell on the bin-500 tone. Both carriers at once, for a few
  // frames, then gone.
  void Stab(double beat, const Chord& chord, double vel) {
    long start = BeatFrame(beat);
    double t0 = BeatSeconds(beat);
    Adsr env{0.002, 0.09, 0.75, 0.07};
    const double gate = 0.11;
    double c3 = MidiToHz(C3), c4 = MidiToHz(C4);
    SawOsc low{ClockPhase(c3, t0)}, mid{ClockPhase(c4, t0)};
    SineOsc core{ClockPhase(c4, t0)}, bell{ClockPhase(kBellHz, t0)}, bell2;
    struct Voice { SawOsc osc; double hz; PanGains pan; };
    std::vector<Voice> voices;
    double pans[3] = {-0.5, 0.1, 0.55};
    for (int k = 0; k < 3; ++k)
      voices.push_back({SawOsc{noise_.Uniform()}, MidiToHz(chord.stab[k]), Pan(pans[k])});
    Svf lpL, lpR, lpC, hp;
    Target t{&keys_, 0.12, 0.0};
    const double len = env.Length(gate) + 0.3;
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double e = env.Value(s, gate);
      double cutoff = 900.0 + 3500.0 * std::exp(-s / 0.05);
      double l = 0.0, r = 0.0;
      for (Voice& v : voices) {
        double x = v.osc.Next(v.hz);
        l += x * v.pan.left;
        r += x * v.pan.right;
      }
      double centre = lpC.Low(0.5 * low.Next(c3) + 0.35 * mid.Next(c4), 1400.0, 0.7) + 1.4 * core.Next(c4);
      double ring = std::exp(-s / 0.085) * TailFade(s, len, 0.1) * (1.0 - std::exp(-s / 0.0005));
      double air = 0.5 * bell.Next(kBellHz) * ring + 0.06 * bell2.Next(5383.3) * ring +
                   0.08 * hp.High(noise_.Bipolar(), 3000.0) * std::exp(-s / 0.02) * (1.0 - std::exp(-s / 0.0005));
      double g = vel * kStabGain;
      double cl = e * (0.22 * centre + 0.12 * lpL.Low(l, cutoff, 0.9));
      double cr = e * (0.22 * centre + 0.12 * lpR.Low(r, cutoff, 0.9));
      Put(t, start + i, g * (cl + air), g * (cr + air));
    }
  }

  // --- effects ------------------------------------------------------------------
  void Riser(double beat, double beats, double vel, double topHz) {
    long start = BeatFrame(beat);
    double len = BeatSeconds(beats);
    Svf bpL, bpR;
    Target t{&fx_, 0.35, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double x = s / len;
      double hz = 300.0 * std::pow(topHz / 300.0, x);
      double a = vel * 0.22 * x * x * TailFade(s, len, 0.03) * (1.0 - std::exp(-s / 0.01));
      Put(t, start + i, a * bpL.Band(noise_.Bipolar(), hz, 3.0), a * bpR.Band(noise_.Bipolar(), hz, 3.0));
    }
  }

  // A falling sine under the big downbeats, well below middle C.
  void Impact(double beat, double vel) {
    long start = BeatFrame(beat);
    const double len = 1.6;
    SineOsc o;
    Target t{&fx_, 0.0, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double hz = 32.0 + 48.0 * std::exp(-s / 0.25);
      double a = vel * 0.2 * (1.0 - std::exp(-s / 0.002)) * std::exp(-s / 0.5) * TailFade(s, len, 0.3);
      double v = a * o.Next(hz);
      Put(t, start + i, v, v);
    }
  }

  // --- arrangement -------------------------------------------------------------
  void LoudDrums(double bar, bool busy);
  void JitterDrums(double bar);
  void LoudBass(double bar, const Chord& chord);
  void Arp(double bar, const Chord& chord, double vel);
  void Arrange();

  // --- bus processing ----------------------------------------------------------
  void ChorusPad();
  Stereo MixDown();

  size_t frames_;
  Stereo drums_, bass_, pad_, keys_, lead_, fx_, reverbSend_, delaySend_;
  Rng noise_;
};

void Track::LoudDrums(double bar, bool busy) {
  double b = bar * 4.0;
  Kick(b, 1.0);
  Kick(b + 2.5, 0.9);
  Snare(b + 1.0, 0.9);
  Snare(b + 3.0, 0.95);
  Snare(b + 3.75, 0.22);
  if (busy) Snare(b + 1.75, 0.18);
  for (int k = 0; k < 8; ++k) {
    double at = b + 0.5 * k;
    bool off = k % 2 == 1;
    if (k == 3 && busy) Hat(at, 0.55, true);
    else Hat(at, off ? 0.55 : 0.32, false);
    Ride(at, off ? 0.8 : 1.0);
  }
  for (int k = 0; k < 16; ++k) Shaker(b + 0.25 * k, k % 2 ? 0.5 : 0.3);
}

void Track::JitterDrums(double bar) {
  double b = bar * 4.0;
  Kick(b, 0.95);
  Kick(b + 2.5, 0.85);
  Snare(b + 1.0, 0.85);
  Snare(b + 3.0, 0.9);
  for (int k = 0; k < 8; ++k) Hat(b + 0.5 * k, k % 2 ? 0.45 : 0.25, false);
  for (int k = 0; k < 16; ++k) Shaker(b + 0.25 * k, k % 2 ? 0.4 : 0.22);
}

// The two-step line: root, octave up, root, octave up, all with growl.
void Track::LoudBass(double bar, const Chord& chord) {
  double b = bar * 4.0;
  int root = SubNote(chord.root);
  Bass(b, 1.5, root, 1.0, 1.0);
  Bass(b + 1.5, 0.5, root + 12, 0.8, 1.0);
  Bass(b + 2.5, 1.0, root, 0.95, 1.0);
  Bass(b + 3.5, 0.5, root + 12, 0.8, 1.0);
}

void Track::Arp(double bar, const Chord& chord, double vel) {
  static const int kOrder[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  for (int k = 0; k < 8; ++k)
    Pluck(bar * 4.0 + 0.5 * k, chord.arp[kOrder[k]], vel * (k % 2 ? 0.8 : 1.0), k % 2 ? 0.35 : -0.35);
}

void Track::Arrange() {
  // Bars are 4 beats, 1 1/3 s; a scene of the show is 3 bars.
  // Intro, bars 0-6 (0 - 9.33 s): pad, then plucks, then hats and a riser.
  const Chord* intro[7] = {&kCm9, &kCm9, &kAbMaj7, &kAbMaj7, &kFm9, &kBbAdd9, &kG7};
  for (int bar = 0; bar < 7; ++bar) {
    const Chord& c = *intro[bar];
    if (bar == 0 || intro[bar] != intro[bar - 1]) {
      int span = (bar + 1 < 7 && intro[bar + 1] == intro[bar]) ? 8 : 4;
      Pad(bar * 4.0, span - 0.2, c.pad, bar == 0 ? 0.7 : 1.0);
    }
    if (bar >= 2) Bass(bar * 4.0, 3.8, SubNote(c.root), 0.55 + 0.08 * bar, 0.0);
    if (bar >= 2) Arp(bar, c, 0.45 + 0.1 * (bar - 2));
    if (bar >= 4)
      for (int k = 0; k < 8; ++k) Hat(bar * 4.0 + 0.5 * k, (k % 2 ? 0.35 : 0.18) * (bar - 3) / 3.0, false);
    if (bar >= 5)
      for (int k = 0; k < 16; ++k) Shaker(bar * 4.0 + 0.25 * k, 0.25 + 0.02 * k);
  }
  Kick(16.0, 0.6);
  Kick(20.0, 0.7);
  for (int k = 0; k < 8; ++k) Snare(24.0 + 0.5 * k, 0.15 + 0.08 * k);
  Riser(16.0, 12.0, 0.9, 12500.0);
  Organ(24.0, 4.0, 0.9, 4.0);  // the C pedal swells in and hands over to the drop's

  // Drop, bars 7-10 (9.33 - 14.67 s): everything, on the C pedal.
  const Chord* drop[4] = {&kCm9, &kAbMaj7, &kFm9, &kBbAdd9};
  Crash(28.0, 1.0);
  Impact(28.0, 1.0);
  Organ(28.0, 15.85, 1.0);
  for (int k = 0; k < 4; ++k) {
    double bar = 7 + k;
    LoudDrums(bar, k == 3);
    LoudBass(bar, *drop[k]);
    Pad(bar * 4.0, 3.9, drop[k]->pad, 1.0);
    Arp(bar, *drop[k], 0.6);
  }

  // Break, beats 44-47 (14.67 - 15.67 s): the floor drops out, the pad stays.
  Pad(44.0, 3.0, kAbMaj7.pad, 0.9);
  Pluck(44.0, Eb6, 0.7, 0.2);
  Pluck(45.0, C6, 0.6, -0.2);
  Pluck(46.0, G5, 0.5, 0.2);

  // Build, beats 47-60 (15.67 - 20 s): kicks on the beat, a snare roll that
  // speeds up, a riser, and the C pedal swelling to full; one beat of air.
  Pad(47.0, 5.0, kAbMaj7.pad, 0.9);
  Pad(52.0, 4.0, kBbAdd9.pad, 0.9);
  Pad(56.0, 3.6, kG7.pad, 1.0);
  Bass(47.0, 5.0, Ab1, 0.6, 0.0);
  Bass(52.0, 4.0, Bb1, 0.65, 0.0);
  Bass(56.0, 3.6, G1, 0.7, 0.0);
  for (int k = 0; k < 12; ++k) Kick(47.0 + k, 0.55 + 0.03 * k);
  for (double b = 48.0; b < 59.0; b += (b < 54.0 ? 0.5 : (b < 57.0 ? 0.25 : 0.125)))
    Snare(b, 0.2 + 0.55 * (b - 48.0) / 11.0);
  for (int k = 0; k < 24; ++k) Hat(47.0 + 0.5 * k, k % 2 ? 0.4 : 0.22, false);
  Riser(47.0, 12.6, 1.0, 9000.0);
  Organ(47.0, 12.5, 1.0, 12.5);

  // Scenes 5-12 (20 - 52 s): three-bar sections, alternating jitter sections
  // (stabs over drums, pad and sub) and loud ones (the C pedal, growl bass and
  // ride bell).
  const Chord* jitter[3] = {&kCm9, &kAbMaj7, &kFm9};
  const Chord* loud[3] = {&kCm9, &kAbMaj7, &kBbAdd9};
  static const std::vector<double> kStabs[4] = {
      {0, 1.5, 3, 4, 5.5, 7, 8, 9.5, 11},
      {0, 1, 2.5, 4, 5, 6.5, 8, 9, 10.5},
      {0, 1.5, 2.5, 4, 5.5, 6.5, 8, 9.5, 10.5},
      {0, 1.5, 3, 4, 5.5, 7, 8, 9, 10, 10.5, 11, 11.5},
  };
  for (int section = 0; section < 8; ++section) {
    double first = 15.0 + 3.0 * section;  // first bar
    double b0 = first * 4.0;
    bool isJitter = section % 2 == 0;
    if (isJitter) {
      const std::vector<double>& stabs = kStabs[section / 2];
      for (double at : stabs) Stab(b0 + at, *jitter[static_cast<int>(at / 4.0)], at == 0 ? 1.0 : 0.9);
      for (int k = 0; k < 3; ++k) {
        JitterDrums(first + k);
        Pad(b0 + 4.0 * k, 3.9, jitter[k]->pad, 0.85);
        Bass(b0 + 4.0 * k, 3.8, SubNote(jitter[k]->root), 0.75, 0.0);
        if (section != 6) Arp(first + k, *jitter[k], 0.35);
      }
    } else {
      bool climax = section == 7;
      const Chord* const* chords = loud;
      static const Chord* const kClimax[3] = {&kFm9, &kAbMaj7, &kBbAdd9};
      if (climax) chords = kClimax;
      Crash(b0, 1.0);
      Organ(b0, 11.85, 1.0);
      for (int k = 0; k < 3; ++k) {
        LoudDrums(first + k, climax || k == 2);
        LoudBass(first + k, *chords[k]);
        Pad(b0 + 4.0 * k, 3.9, chords[k]->pad, 1.0);
        if (section == 1) Arp(first + k, *chords[k], 0.5);
      }
    }
  }

  // The lead in the loud sections from 32 s on: (beat, length, note).
  struct Tone { double at, len; int note; };
  static const std::vector<Tone> kMelodies[3] = {
      {{0, 1.5, G5}, {1.5, 0.5, Bb5}, {2, 2, C6}, {4, 1, Bb5}, {5, 1, G5}, {6, 1.5, F5},
       {7.5, 0.5, Eb5}, {8, 2, F5}, {10, 1.75, G5}},
      {{0, 1, C6}, {1, 0.5, D6}, {1.5, 1.5, Eb6}, {3, 1, D6}, {4, 1.5, C6}, {5.5, 0.5, Bb5},
       {6, 2, Ab5}, {8, 1, G5}, {9, 1, Bb5}, {10, 1.75, C6}},
      {{0, 1, Eb6}, {1, 0.5, F6}, {1.5, 2.5, G6}, {4, 1, F6}, {5, 1, Eb6}, {6, 1, D6},
       {7, 1, C6}, {8, 1.5, D6}, {9.5, 0.5, Eb6}, {10, 1.9, C6}},
  };
  for (int m = 0; m < 3; ++m) {
    double b0 = (18.0 + 6.0 * (m + 1)) * 4.0;  // bars 24, 30, 36
    int prev = 0;
    for (const Tone& tone : kMelodies[m]) {
      Lead(b0 + tone.at, tone.len, tone.note, m == 2 ? 1.0 : 0.85, prev);
      prev = tone.note;
    }
  }

  // Ending, from bar 39 (52 s): one last hit on C minor, then the pad, the
  // plucks and the sub alone, thinning out until the final chord dies away.
  Stab(156.0, kCm9, 1.0);
  Crash(156.0, 1.0);
  Impact(156.0, 1.0);
  Kick(156.0, 1.0);
  const Chord* outro[9] = {&kCm9, &kCm9, &kCm9, &kAbMaj7, &kAbMaj7, &kAbMaj7, &kFm9, &kFm9, &kFm9};
  for (int k = 0; k < 9; ++k) {
    double bar = 39 + k;
    double fade = 1.0 - 0.075 * k;
    const Chord& c = *outro[k];
    if (k % 3 == 0) Pad(bar * 4.0, 11.8, c.pad, 0.95 * fade);
    Bass(bar * 4.0, 3.8, SubNote(c.root), 0.6 * fade, 0.0);
    Arp(bar, c, 0.5 * fade * fade);
    if (k < 3)
      for (int j = 0; j < 8; ++j) Hat(bar * 4.0 + 0.5 * j, (j % 2 ? 0.3 : 0.15) * (1.0 - k / 3.0), false);
  }
  // Final chord from bar 48 (64 s), held, then released to silence by ~73 s.
  Pad(192.0, 18.0, kCm9.pad, 0.8);
  Bass(192.0, 12.0, C2, 0.45, 0.0);
  Pluck(192.0, C6, 0.5, 0.0);
  Pluck(194.0, G5, 0.35, -0.3);
  Pluck(196.0, Eb5, 0.25, 0.3);
  Pluck(200.0, D6, 0.2, 0.0);
}

void Track::ChorusPad() {
  DelayLine dl(2048), dr(2048);
  SineOsc lfoL, lfoR{0.25};
  for (size_t i = 0; i < frames_; ++i) {
    double l = pad_.left[i], r = pad_.right[i];
    dl.Write(l);
    dr.Write(r);
    double wl = dl.Read(0.011 * kSampleRate + 0.0025 * kSampleRate * lfoL.Next(0.31));
    double wr = dr.Read(0.013 * kSampleRate + 0.0025 * kSampleRate * lfoR.Next(0.37));
    pad_.left[i] = static_cast<float>(0.7 * l + 0.5 * wr);
    pad_.right[i] = static_cast<float>(0.7 * r + 0.5 * wl);
  }
}

Stereo Track::MixDown() {
  ChorusPad();
  Stereo out(frames_);
  // Dotted-eighth ping-pong echo (0.25 s), darkened and thinned on every
  // pass; its return is high-passed so that it never carries middle C.
  {
    const double delay = 0.75 * kFramesPerBeat;
    DelayLine dl(static_cast<size_t>(delay) + 4), dr(static_cast<size_t>(delay) + 4);
    Svf lpL, lpR, hpL, hpR;
    double fbL = 0.0, fbR = 0.0;
    for (size_t i = 0; i < frames_; ++i) {
      double inL = delaySend_.left[i], inR = delaySend_.right[i];
      dl.Write(inR + 0.42 * fbR);  // cross-fed: echoes alternate sides
      dr.Write(inL + 0.42 * fbL);
      double l = dl.Read(delay), r = dr.Read(delay);
      fbL = hpL.High(lpL.Low(l, 4500.0), 450.0);
      fbR = hpR.High(lpR.Low(r, 4500.0), 450.0);
      out.left[i] += static_cast<float>(0.5 * fbL);
      out.right[i] += static_cast<float>(0.5 * fbR);
      reverbSend_.left[i] += static_cast<float>(0.2 * fbL);
      reverbSend_.right[i] += static_cast<float>(0.2 * fbR);
    }
  }
  // Reverb, fed through a band from 400 Hz to 7 kHz: the tail keeps away from
  // both of the level's bins.
  {
    Reverb reverb(2.4, 6000.0);
    Biquad h1 = Biquad::HighPass(400.0, 0.54), h2 = Biquad::HighPass(400.0, 1.31);
    Biquad h3 = Biquad::HighPass(400.0, 0.54), h4 = Biquad::HighPass(400.0, 1.31);
    Biquad l1 = Biquad::LowPass(7000.0, 0.54), l2 = Biquad::LowPass(7000.0, 1.31);
    Biquad l3 = Biquad::LowPass(7000.0, 0.54), l4 = Biquad::LowPass(7000.0, 1.31);
    for (size_t i = 0; i < frames_; ++i) {
      double inL = l2.Process(l1.Process(h2.Process(h1.Process(reverbSend_.left[i]))));
      double inR = l4.Process(l3.Process(h4.Process(h3.Process(reverbSend_.right[i]))));
      double wl, wr;
      reverb.Process(inL, inR, &wl, &wr);
      out.left[i] += static_cast<float>(0.55 * wl);
      out.right[i] += static_cast<float>(0.55 * wr);
    }
  }
  for (const Stereo* bus : {&drums_, &bass_, &pad_, &keys_, &lead_, &fx_}) {
    for (size_t i = 0; i < frames_; ++i) {
      out.left[i] += bus->left[i];
      out.right[i] += bus->right[i];
    }
  }
  return out;
}

Stereo Track::Render() {
  Arrange();
  return MixDown();
}

}  // namespace

Stereo RenderTrack() {
  Track track(static_cast<size_t>(kTrackBeats * kFramesPerBeat));
  return track.Render();
}

}  // namespace music
