// The instruments and the arrangement of "st_t1".
//
// The show reads its music level from two bins of a 2048-point spectrum:
// bin 12 (about 248-269 Hz, around middle C) and bin 500 (about 10.77 kHz),
// level = min(1, 3 * S[500] + 4 * S[12]). The piece puts its weight there
// with instruments that live there:
//   * The bass has a body: the one harmonic of each note that falls on middle
//     C (the 4th of C2, the 3rd of F2, the 5th of Ab1 and of G1) is lifted, so
//     a bass line on those roots drives bin 12 note by note. Roots without
//     such a harmonic (Eb, Bb) and the pure-sine sub leave it alone.
//   * The kick is tuned: a short knock on middle C under every accented kick.
//   * Bin 500 only gets what cymbals, hats and noise put there; no oscillator
//     sits near 10.77 kHz, so nothing whistles.
//   * The quiet parts voice every chord from Eb4 upwards over a sine sub, so
//     nothing sounds between about 200 and 300 Hz and the level stays low.
//   * Every oscillator that may sound on middle C starts at the phase a free
//     running oscillator would have at its start time, so the C4 parts of
//     different notes and instruments add up instead of cancelling.

#include "track.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "dsp.h"

namespace music {

namespace {

constexpr double kBin12Hz = 12.0 * kSampleRate / kSpectrumWindow;  // the centre of bin 12

// Gains of the parts that set the show's level, before the mastering gain:
// the level curve is measured after it.
constexpr double kBodyGain = 1.2;   // the bass's middle-C harmonic
constexpr double kKnockGain = 1.0;  // the kick's knock
constexpr double kStabGain = 1.0;

// The harmonic of `hz` that falls on bin 12, or 0 when none comes close
// enough to read there. A note an octave or two above a root with such a
// harmonic takes the root's (a fifth or a third above it, in tune).
double BodyHz(double hz) {
  for (double root = hz; root > 20.0; root /= 2.0) {
    const double h = std::round(kBin12Hz / root);
    if (h >= 1.0 && std::fabs(h * root - kBin12Hz) <= 15.0) return h * root;
  }
  return 0.0;
}

long BeatFrame(double beat) { return std::lround(beat * kFramesPerBeat); }
double BeatSeconds(double beat) { return beat * 60.0 / kBeatsPerMinute; }

// Dead stops, in beats: after the hit (15.64 to 15.81 s), and just before
// each jitter section (its first stab comes a sixteenth late, after it).
struct Stop {
  double from, to;
};
constexpr Stop kStops[5] = {
    {46.92, 47.43}, {59.55, 60.2}, {83.55, 84.2}, {107.55, 108.2}, {131.55, 132.2},
};

enum Note : int {
  F1 = 29, G1 = 31, Ab1 = 32, Bb1 = 34, C2 = 36, Eb2 = 39, F2 = 41, G2 = 43, Ab2 = 44,
  Bb2 = 46, C3 = 48, C4 = 60, D4 = 62, Eb4 = 63, F4 = 65, G4 = 67, Ab4 = 68, Bb4 = 70, B4 = 71,
  C5 = 72, D5 = 74, Eb5 = 75, F5 = 77, G5 = 79, Ab5 = 80, Bb5 = 82, B5 = 83, C6 = 84,
  D6 = 86, Eb6 = 87, F6 = 89, G6 = 91, Ab6 = 92,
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
const Chord kCsus{C2, {F4, G4, Bb4, C5}, {F4, G4, C5}, {C5, F5, G5, Bb5, C6}};
const Chord kEbMaj9{Eb2, {Eb4, G4, Bb4, D5}, {G4, Bb4, D5}, {Bb4, D5, Eb5, G5, Bb5}};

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
  // `knock` > 0 adds the tuned knock on middle C: a few frames of level.
  void Kick(double beat, double vel, double knock = 0.0) {
    long start = BeatFrame(beat);
    double t0 = BeatSeconds(beat);
    const double len = 0.5;
    const double c4 = MidiToHz(C4);
    SineOsc body, tone{ClockPhase(c4, t0)};
    Svf clickFilter;
    Target t{&drums_};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double hz = 44.0 + 110.0 * std::exp(-s / 0.03) + 30.0 * std::exp(-s / 0.005);
      double amp = (1.0 - std::exp(-s / 0.0008)) *
                   (0.7 * std::exp(-s / 0.22) + 0.3 * std::exp(-s / 0.05)) * TailFade(s, len, 0.08);
      double click = clickFilter.High(noise_.Bipolar(), 2500.0) * std::exp(-s / 0.0018) * (1.0 - std::exp(-s / 0.0003));
      double k = knock > 0.0 ? knock * kKnockGain * tone.Next(c4) * (1.0 - std::exp(-s / 0.002)) *
                                   std::exp(-s / 0.07) * TailFade(s, len, 0.1)
                             : 0.0;
      double v = vel * (0.8 * body.Next(hz) * amp + 0.15 * click + k);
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

  // Ride: a washy noise with a few metallic partials, none near 10.77 kHz.
  void Ride(double beat, double vel) {
    long start = BeatFrame(beat);
    const double len = 0.7;
    SineOsc p1, p2, p3, p4;
    Svf hp, lp;
    PanGains p = Pan(0.45);
    Target t{&drums_, 0.1, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double attack = 1.0 - std::exp(-s / 0.0007);
      double env = attack * std::exp(-s / 0.18) * TailFade(s, len, 0.1);
      double metal = 0.2 * p1.Next(3217.0) + 0.15 * p2.Next(5383.0) + 0.1 * p3.Next(7651.0) + 0.06 * p4.Next(9120.0);
      double wash = 0.5 * lp.Low(hp.High(noise_.Bipolar(), 6000.0), 13000.0) * std::exp(-s / 0.12);
      double v = vel * 0.09 * (metal * env + wash * attack);
      Put(t, start + i, v * p.left, v * p.right);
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
  // A sine sub; with growl > 0 a filtered sawtooth on top; with body > 0 the
  // note's harmonic on middle C (if it has one), which is what the show's
  // level hears of the bass. `swell` > 0 fades the body in over that many
  // beats.
  void Bass(double beat, double beats, int note, double vel, double growl, double body = 0.0,
            double swell = 0.0) {
    long start = BeatFrame(beat);
    double t0 = BeatSeconds(beat);
    double hz = MidiToHz(note);
    double bodyHz = body > 0.0 ? BodyHz(hz) : 0.0;
    Adsr env{0.006, 0.25, 0.8, 0.07};
    double gate = BeatSeconds(beats) - 0.02;
    double swellSeconds = BeatSeconds(swell);
    SineOsc sub{ClockPhase(hz, t0)}, partial{ClockPhase(bodyHz, t0)};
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
      if (bodyHz > 0.0) {
        double b = body * kBodyGain;
        if (swellSeconds > 0.0) {
          double x = std::min(1.0, s / swellSeconds);
          b *= x * x;
        }
        v += b * partial.Next(bodyHz);
      }
      v *= vel * a;
      Put(t, start + i, v, v);
    }
  }

  // --- keys -------------------------------------------------------------------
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

  // An accent of the jitter sections: a short, dark chord over a bass hit on
  // C2 (its body on middle C) and a tuned kick. A few frames of level, then
  // gone.
  void Stab(double beat, const Chord& chord, double vel) {
    long start = BeatFrame(beat);
    Adsr env{0.003, 0.12, 0.6, 0.09};
    const double gate = 0.12;
    struct Voice { SawOsc osc; double hz; PanGains pan; };
    std::vector<Voice> voices;
    double pans[3] = {-0.5, 0.1, 0.55};
    for (int k = 0; k < 3; ++k)
      voices.push_back({SawOsc{noise_.Uniform()}, MidiToHz(chord.stab[k]), Pan(pans[k])});
    Svf lpL, lpR;
    Target t{&keys_, 0.18, 0.12};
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
    Bass(beat, 0.25, C2, vel, 0.8, 1.0);
    Kick(beat, vel, 1.0);
  }

  // The last chord of the piece: C minor over the bass's C2, its body on
  // middle C, held for 1.6 s, then dying away; silent 3.7 s after it began.
  void FinalChord(double beat) {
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
    Target bass{&bass_}, keys{&pad_, 0.3, 0.0};
    for (long i = 0; i < static_cast<long>(len * kSampleRate); ++i) {
      double s = i / kSampleRate;
      double attack = 1.0 - std::exp(-s / 0.004);
      double fade = TailFade(s, len, 0.5);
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
  enum class Groove { kDrop, kHalfTime, kFloor, kBreak, kClimax };
  void LoudDrums(double bar, Groove groove, bool fill);
  void JitterDrums(double bar, int variant);
  void LoudBass(double bar, const Chord& chord, Groove groove);
  void Arp(double bar, const Chord& chord, double vel);
  void Arrange();

  // --- bus processing ----------------------------------------------------------
  void ChorusPad();
  Stereo MixDown();

  size_t frames_;
  Stereo drums_, bass_, pad_, keys_, lead_, fx_, reverbSend_, delaySend_;
  Rng noise_;
};

void Track::LoudDrums(double bar, Groove groove, bool fill) {
  double b = bar * 4.0;
  switch (groove) {
    case Groove::kDrop:  // kick on 1 and the and of 3, backbeat, eighth hats, shaker
      Kick(b, 1.0, 1.0);
      Kick(b + 2.5, 0.9, 0.8);
      Snare(b + 1.0, 0.9);
      Snare(b + 3.0, 0.95);
      for (int k = 0; k < 8; ++k) Hat(b + 0.5 * k, k % 2 ? 0.55 : 0.32, k == 7 && fill);
      for (int k = 0; k < 16; ++k) Shaker(b + 0.25 * k, k % 2 ? 0.5 : 0.3);
      break;
    case Groove::kHalfTime:  // one snare on 3, sixteenth hats, a ride on the beat
      Kick(b, 1.0, 1.0);
      Kick(b + 1.75, 0.7, 0.5);
      Kick(b + 3.5, 0.8, 0.7);
      Snare(b + 2.0, 1.0);
      for (int k = 0; k < 16; ++k) Hat(b + 0.25 * k, k % 4 == 2 ? 0.5 : (k % 2 ? 0.22 : 0.34), false);
      for (int k = 0; k < 4; ++k) Ride(b + k, 0.8);
      break;
    case Groove::kFloor:  // four on the floor, open hats on the off-beats
      for (int k = 0; k < 4; ++k) Kick(b + k, 1.0, 1.0);
      Snare(b + 1.0, 0.85);
      Snare(b + 3.0, 0.9);
      for (int k = 0; k < 4; ++k) Hat(b + k + 0.5, 0.5, true);
      for (int k = 0; k < 16; ++k) Shaker(b + 0.25 * k, k % 2 ? 0.45 : 0.25);
      break;
    case Groove::kBreak:  // a broken beat with ghost snares
      Kick(b, 1.0, 1.0);
      Kick(b + 0.75, 0.7, 0.6);
      Kick(b + 2.25, 0.85, 0.9);
      Snare(b + 1.0, 0.9);
      Snare(b + 2.75, 0.25);
      Snare(b + 3.0, 0.95);
      Snare(b + 3.5, 0.2);
      for (int k = 0; k < 8; ++k) Hat(b + 0.5 * k, k % 2 ? 0.3 : 0.5, false);
      for (int k = 0; k < 8; ++k) Ride(b + 0.5 * k, k % 2 ? 0.5 : 0.75);
      break;
    case Groove::kClimax:  // the floor with ghost snares, eighth rides and a crash every bar
      for (int k = 0; k < 4; ++k) Kick(b + k, 1.0, 1.0);
      Snare(b + 1.0, 0.95);
      Snare(b + 3.0, 1.0);
      Snare(b + 1.75, 0.2);
      Snare(b + 3.75, 0.25);
      Crash(b, 0.7);
      for (int k = 0; k < 8; ++k) Ride(b + 0.5 * k, k % 2 ? 0.6 : 0.85);
      for (int k = 0; k < 16; ++k) Shaker(b + 0.25 * k, k % 2 ? 0.5 : 0.3);
      break;
  }
  if (fill)
    for (int k = 0; k < 4; ++k) Snare(b + 3.0 + 0.25 * k, 0.3 + 0.15 * k);
}

// The drums under the stabs: soft kicks without the knock, so that the level
// stays low between the accents, and quiet hats.
void Track::JitterDrums(double bar, int variant) {
  double b = bar * 4.0;
  Kick(b, 0.8);
  Kick(b + (variant % 2 ? 2.0 : 2.5), 0.7);
  Snare(b + 1.0, 0.7);
  Snare(b + 3.0, 0.75);
  for (int k = 0; k < 8; ++k) Hat(b + 0.5 * k, k % 2 ? 0.26 : 0.14, variant == 3 && k == 7);
}

// The bass of the loud parts, with its body on middle C.
void Track::LoudBass(double bar, const Chord& chord, Groove groove) {
  double b = bar * 4.0;
  int root = SubNote(chord.root);
  switch (groove) {
    case Groove::kDrop:  // root, octave up, root, octave up
      Bass(b, 1.5, root, 1.0, 1.0, 1.0);
      Bass(b + 1.5, 0.5, root + 12, 0.8, 1.0, 1.0);
      Bass(b + 2.0, 0.5, root, 0.7, 0.6, 1.0);
      Bass(b + 2.5, 1.0, root, 0.95, 1.0, 1.0);
      Bass(b + 3.5, 0.5, root + 12, 0.8, 1.0, 1.0);
      break;
    case Groove::kHalfTime:  // long notes
      Bass(b, 2.0, root, 1.0, 0.7, 1.0);
      Bass(b + 2.0, 2.0, root, 0.9, 0.9, 1.0);
      break;
    case Groove::kFloor:  // off-beat eighths against the kick
      for (int k = 0; k < 4; ++k) {
        Bass(b + k, 0.5, root, 0.85, 0.6, 1.0);
        Bass(b + k + 0.5, 0.5, root, 1.0, 1.0, 1.0);
      }
      break;
    case Groove::kBreak:  // syncopated
      Bass(b, 0.75, root, 1.0, 1.0, 1.0);
      Bass(b + 0.75, 1.5, root, 0.9, 0.8, 1.0);
      Bass(b + 2.25, 1.0, root, 1.0, 1.0, 1.0);
      Bass(b + 3.25, 0.75, root + 12, 0.8, 1.0, 1.0);
      break;
    case Groove::kClimax:  // driving eighths
      for (int k = 0; k < 8; ++k) Bass(b + 0.5 * k, 0.5, k % 4 == 3 ? root + 12 : root, 1.0, 1.0, 1.0);
      break;
  }
}

void Track::Arp(double bar, const Chord& chord, double vel) {
  static const int kOrder[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  for (int k = 0; k < 8; ++k)
    Pluck(bar * 4.0 + 0.5 * k, chord.arp[kOrder[k]], vel * (k % 2 ? 0.8 : 1.0), k % 2 ? 0.35 : -0.35);
}

void Track::Arrange() {
  // Bars are 4 beats, 1 1/3 s; a scene of the show is 3 bars.
  // Intro, bars 0-6 (0 - 9.33 s): pad, then plucks, then hats and a riser,
  // all above middle C or far below it: the level stays low.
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

  // Drop, bars 7-10 (9.33 - 14.67 s): everything at once, the bass on roots
  // whose body sits on middle C.
  const Chord* drop[4] = {&kCm9, &kAbMaj7, &kFm9, &kCsus};
  Crash(28.0, 1.0);
  Impact(28.0, 1.0);
  for (int k = 0; k < 4; ++k) {
    double bar = 7 + k;
    LoudDrums(bar, Groove::kDrop, k == 3);
    LoudBass(bar, *drop[k], Groove::kDrop);
    Pad(bar * 4.0, 3.9, drop[k]->pad, 1.0);
    Arp(bar, *drop[k], 0.6);
  }

  // The hit, beats 44-47 (14.67 - 15.67 s): one second of C minor at full
  // weight, a kick on every beat, then the floor falls away.
  Crash(44.0, 1.0);
  Impact(44.0, 0.8);
  Bass(44.0, 2.75, C2, 1.0, 1.0, 1.2);
  Pad(44.0, 2.6, kCm9.pad, 1.0);
  for (int k = 0; k < 3; ++k) Kick(44.0 + k, 1.0, 1.0);
  for (int k = 0; k < 6; ++k) Snare(44.0 + 0.5 * k, 0.5 + 0.08 * k);
  Stab(44.0, kCm9, 1.0);

  // Build, beats 47-60 (15.67 - 20 s): after half a beat of nothing at all
  // (the mix is gated to silence there, see MixDown), quiet again, then kicks
  // on the beat, a snare roll that speeds up, a riser, and the bass's body
  // swelling in.
  Pad(47.5, 4.5, kAbMaj7.pad, 0.9);
  Pad(52.0, 4.0, kBbAdd9.pad, 0.9);
  Pad(56.0, 3.6, kG7.pad, 1.0);
  Bass(47.5, 4.5, Ab1, 0.6, 0.0);
  Bass(52.0, 4.0, Bb1, 0.65, 0.0);
  Bass(56.0, 3.6, G1, 1.0, 0.5, 1.6, 3.6);
  for (int k = 0; k < 11; ++k) Kick(48.0 + k, 0.55 + 0.03 * k);
  for (double b = 48.0; b < 59.0; b += (b < 54.0 ? 0.5 : (b < 57.0 ? 0.25 : 0.125)))
    Snare(b, 0.2 + 0.55 * (b - 48.0) / 11.0);
  for (int k = 1; k < 24; ++k) Hat(47.0 + 0.5 * k, k % 2 ? 0.4 : 0.22, false);
  Riser(47.5, 12.1, 1.0, 9000.0);

  // Scenes 5-12 (20 - 52 s): four pairs of a jitter section (stabs over soft
  // drums, pad and sub) and a loud one (the bass with its body, the lead).
  // Each pair has its own chords, stab rhythm, groove and tune.
  struct Pair {
    const Chord* stabChords[3];
    std::vector<double> stabs;  // beats within the section
    const Chord* loudChords[3];
    Groove groove;
  };
  static const Pair kPairs[4] = {
      {{&kCm9, &kAbMaj7, &kFm9}, {0, 1.5, 3, 4, 5.5, 7, 8, 9.5, 11},
       {&kCm9, &kAbMaj7, &kFm9}, Groove::kDrop},
      {{&kFm9, &kEbMaj9, &kAbMaj7}, {0, 1, 2.5, 4, 5, 6.5, 8, 9, 10.5},
       {&kAbMaj7, &kFm9, &kCsus}, Groove::kHalfTime},
      {{&kAbMaj7, &kBbAdd9, &kCm9}, {0, 0.75, 2.5, 4, 4.75, 6.5, 8, 8.75, 10, 10.5},
       {&kFm9, &kCm9, &kAbMaj7}, Groove::kBreak},
      {{&kEbMaj9, &kFm9, &kG7}, {0, 1.5, 3, 4, 5.5, 7, 8, 9, 10, 10.5, 11, 11.5},
       {&kAbMaj7, &kCsus, &kCm9}, Groove::kClimax},
  };
  for (int pair = 0; pair < 4; ++pair) {
    const Pair& p = kPairs[pair];
    double first = 15.0 + 6.0 * pair;  // first bar of the jitter section
    double b0 = first * 4.0;
    for (double at : p.stabs)
      Stab(b0 + (at == 0 ? 0.25 : at), *p.stabChords[static_cast<int>(at / 4.0)], at == 0 ? 1.0 : 0.9);
    for (int k = 0; k < 3; ++k) {
      const Chord& c = *p.stabChords[k];
      JitterDrums(first + k, pair);
      Pad(b0 + 4.0 * k, 3.9, c.pad, 0.85);
      Bass(b0 + 4.0 * k, 3.8, SubNote(c.root), 0.75, 0.0);
      if (pair % 2 == 0) Arp(first + k, c, 0.25);
    }
    double loudFirst = first + 3.0;
    double l0 = loudFirst * 4.0;
    Crash(l0, 1.0);
    for (int k = 0; k < 3; ++k) {
      const Chord& c = *p.loudChords[k];
      LoudDrums(loudFirst + k, p.groove, k == 2);
      LoudBass(loudFirst + k, c, p.groove);
      Pad(l0 + 4.0 * k, 3.9, c.pad, 1.0);
      if (pair == 0 || pair == 2) Arp(loudFirst + k, c, 0.5);
    }
  }

  // The lead in each loud section: (beat, length, note).
  struct Tone { double at, len; int note; };
  static const std::vector<Tone> kMelodies[5] = {
      {{0, 1.5, G5}, {1.5, 0.5, Bb5}, {2, 2, C6}, {4, 1, Bb5}, {5, 1, G5}, {6, 1.5, F5},
       {7.5, 0.5, Eb5}, {8, 2, F5}, {10, 1.75, G5}},
      {{0, 3, C6}, {3, 1, Bb5}, {4, 2, Ab5}, {6, 2, C6}, {8, 1.5, Bb5}, {9.5, 0.5, C6}, {10, 1.9, F6}},
      {{0, 0.5, F5}, {0.5, 0.5, Ab5}, {1, 1, C6}, {2, 0.75, Bb5}, {2.75, 1.25, Ab5}, {4, 0.5, G5},
       {4.5, 0.5, Bb5}, {5, 1, D6}, {6, 2, G6}, {8, 1, Eb6}, {9, 1, D6}, {10, 1.9, C6}},
      {{0, 1, Eb6}, {1, 0.5, F6}, {1.5, 2.5, G6}, {4, 1, F6}, {5, 1, Eb6}, {6, 1, D6},
       {7, 1, C6}, {8, 1.5, Eb6}, {9.5, 0.5, D6}, {10, 1.9, Eb6}},
      {{0, 1.5, G6}, {1.5, 0.5, Ab6}, {2, 2, G6}, {4, 1, F6}, {5, 1, Eb6}, {6, 2, D6},
       {8, 1, Eb6}, {9, 1, D6}, {10, 2, C6}, {12, 4, G5}},
  };
  for (int m = 0; m < 4; ++m) {
    double b0 = (18.0 + 6.0 * m) * 4.0;  // bars 18, 24, 30, 36
    int prev = 0;
    for (const Tone& tone : kMelodies[m]) {
      Lead(b0 + tone.at, tone.len, tone.note, m == 3 ? 1.0 : 0.85, prev);
      prev = tone.note;
    }
  }

  // Finale, from bar 39 (52 s): four loud bars on the floor, then the final
  // chord at 57.33 s, whose body dies away with it, silent by about 61 s.
  const Chord* finale[4] = {&kFm9, &kAbMaj7, &kCsus, &kCsus};
  Crash(156.0, 1.0);
  Impact(156.0, 1.0);
  for (int k = 0; k < 4; ++k) {
    double bar = 39 + k;
    LoudDrums(bar, Groove::kClimax, k == 3);
    LoudBass(bar, *finale[k], k == 3 ? Groove::kDrop : Groove::kClimax);
    Pad(bar * 4.0, 3.9, finale[k]->pad, 1.0);
    Arp(bar, *finale[k], 0.55);
  }
  {
    int prev = 0;
    for (const Tone& tone : kMelodies[4]) {
      Lead(156.0 + tone.at, tone.len, tone.note, 1.0, prev);
      prev = tone.note;
    }
  }
  Crash(172.0, 1.0);
  Impact(172.0, 1.0);
  Kick(172.0, 1.0, 1.0);
  Stab(172.0, kCm9, 1.0);
  FinalChord(172.0);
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
  // Silences. After the hit and before each jitter section the whole mix
  // stops dead for a moment: a spectrum of nothing but zeros puts the level
  // at exactly 0, and the show then draws the bare picture, wiping what the
  // loud part left on the screen. At the end, the tails of the echo and the
  // reverb are faded out, so the file ends in silence a few tenths of a
  // second after the last chord.
  auto gain = [](double s) {
    const double ramp = 0.006;
    for (const Stop& stop : kStops) {
      const double from = BeatSeconds(stop.from), to = BeatSeconds(stop.to);
      if (s > from - ramp && s < to + ramp)
        return std::min(1.0, std::max(0.0, (from - s) / ramp) + std::max(0.0, (s - to) / ramp));
    }
    const double fadeFrom = kFadeOutSeconds - 0.6;
    if (s < fadeFrom) return 1.0;
    double x = std::min(1.0, (s - fadeFrom) / 0.6);
    return 0.5 + 0.5 * std::cos(kPi * x);
  };
  for (size_t i = 0; i < frames_; ++i) {
    float g = static_cast<float>(gain(i / kSampleRate));
    out.left[i] *= g;
    out.right[i] *= g;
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
