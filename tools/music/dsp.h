// Building blocks of the track's synthesizer: a seeded noise source, band-limited
// oscillators, envelopes, filters, delay lines and a small reverb.
//
// Everything here is deterministic: no clocks, no threads, no library random
// numbers. Given the same calls, every run produces the same samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/audio_analysis.h"

namespace music {

// The track is rendered at the rate the show plays and analyses it.
inline constexpr double kSampleRate = ::kSampleRate;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// Equal-tempered pitch, A4 = 440 Hz = MIDI note 69.
inline double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// xorshift64* noise: the same seed gives the same sequence on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint32_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 2685821657736338717ull) >> 32);
  }
  double Uniform() { return Next() * (1.0 / 4294967296.0); }  // [0, 1)
  double Bipolar() { return 2.0 * Uniform() - 1.0; }          // [-1, 1)

 private:
  uint64_t state_;
};

// Correction that removes the aliasing step of a naive sawtooth or square.
inline double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Phase in cycles, [0, 1). Oscillators that should sum coherently start from
// the phase that a free-running oscillator of their frequency would have at
// their start time, so equal frequencies never cancel each other.
inline double ClockPhase(double hz, double startSeconds) {
  double cycles = hz * startSeconds;
  return cycles - std::floor(cycles);
}

// Rising sawtooth with its harmonics in phase with sin(2*pi*n*phase):
// 1 - 2*phase = (2/pi) * sum sin(2*pi*n*phase)/n.
struct SawOsc {
  double phase = 0.0;
  double Next(double hz) {
    double dt = hz / kSampleRate;
    double v = 1.0 - 2.0 * phase + PolyBlep(phase, dt);
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    return v;
  }
};

struct SquareOsc {
  double phase = 0.0;
  double Next(double hz, double width = 0.5) {
    double dt = hz / kSampleRate;
    double v = phase < width ? 1.0 : -1.0;
    v += PolyBlep(phase, dt);
    double shifted = phase - width;
    if (shifted < 0.0) shifted += 1.0;
    v -= PolyBlep(shifted, dt);
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    return v;
  }
};

struct SineOsc {
  double phase = 0.0;
  double Next(double hz) {
    double v = std::sin(kTwoPi * phase);
    phase += hz / kSampleRate;
    if (phase >= 1.0) phase -= std::floor(phase);
    return v;
  }
};

// Attack / decay / sustain / release over a gate of `gate` seconds. The
// attack is a raised-cosine rise, decay and release are exponential, and the
// release is bent so that it reaches exactly zero at gate + release: a voice
// never starts or stops with a step.
struct Adsr {
  double attack = 0.005, decay = 0.1, sustain = 1.0, release = 0.05;

  double Length(double gate) const { return gate + release; }

  double HeldValue(double t) const {
    if (t <= 0.0) return 0.0;
    if (t < attack) return 0.5 - 0.5 * std::cos(kPi * t / attack);
    double d = t - attack;
    return sustain + (1.0 - sustain) * std::exp(-4.0 * d / std::max(decay, 1e-6));
  }

  double Value(double t, double gate) const {
    if (t < gate) return HeldValue(t);
    double x = (t - gate) / std::max(release, 1e-6);
    if (x >= 1.0) return 0.0;
    const double k = 5.0;
    double fall = (std::exp(-k * x) - std::exp(-k)) / (1.0 - std::exp(-k));
    return HeldValue(gate) * fall;
  }
};

// Fade that is 1 inside [0, length - fade] and falls to 0 with a half cosine
// at the end; used to end percussive tails cleanly.
inline double TailFade(double t, double length, double fade) {
  if (t >= length) return 0.0;
  double start = length - fade;
  if (t <= start) return 1.0;
  return 0.5 + 0.5 * std::cos(kPi * (t - start) / fade);
}

// Trapezoidal state-variable filter (zero-delay feedback); stable when its
// cutoff moves every sample.
struct Svf {
  double ic1 = 0.0, ic2 = 0.0;
  double low = 0.0, band = 0.0, high = 0.0;
  void Process(double in, double hz, double q) {
    hz = std::clamp(hz, 10.0, 0.45 * kSampleRate);
    double g = std::tan(kPi * hz / kSampleRate);
    double k = 1.0 / q;
    double a1 = 1.0 / (1.0 + g * (g + k));
    double a2 = g * a1;
    double a3 = g * a2;
    double v3 = in - ic2;
    double v1 = a1 * ic1 + a2 * v3;
    double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    low = v2;
    band = v1;
    high = in - k * v1 - v2;
  }
  double Low(double in, double hz, double q = 0.7071) { Process(in, hz, q); return low; }
  double High(double in, double hz, double q = 0.7071) { Process(in, hz, q); return high; }
  double Band(double in, double hz, double q) { Process(in, hz, q); return band; }
};

// Fixed biquad, coefficients after the well-known audio-EQ cookbook.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;

  double Process(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }

  static Biquad Make(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0 = b0 / a0; f.b1 = b1 / a0; f.b2 = b2 / a0;
    f.a1 = a1 / a0; f.a2 = a2 / a0;
    return f;
  }
  static Biquad LowPass(double hz, double q) {
    double w = kTwoPi * hz / kSampleRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return Make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
  }
  static Biquad HighPass(double hz, double q) {
    double w = kTwoPi * hz / kSampleRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return Make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
  }
  static Biquad Peak(double hz, double q, double gainDb) {
    double A = std::pow(10.0, gainDb / 40.0);
    double w = kTwoPi * hz / kSampleRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return Make(1 + al * A, -2 * c, 1 - al * A, 1 + al / A, -2 * c, 1 - al / A);
  }
  static Biquad HighShelf(double hz, double q, double gainDb) {
    double A = std::pow(10.0, gainDb / 40.0);
    double w = kTwoPi * hz / kSampleRate, c = std::cos(w), s = std::sin(w);
    double al = s / (2 * q), sq = 2 * std::sqrt(A) * al;
    return Make(A * ((A + 1) + (A - 1) * c + sq), -2 * A * ((A - 1) + (A + 1) * c),
                A * ((A + 1) + (A - 1) * c - sq), (A + 1) - (A - 1) * c + sq,
                2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sq);
  }
};

// Equal-power pan with unity gain in the middle: pan -1 is hard left, +1 hard
// right, and a centred voice reaches both channels at full level.
struct PanGains {
  double left, right;
};
inline PanGains Pan(double pan) {
  double a = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  return {std::cos(a) * std::sqrt(2.0), std::sin(a) * std::sqrt(2.0)};
}

// A delay line read with linear interpolation at a fractional distance.
class DelayLine {
 public:
  explicit DelayLine(size_t capacity) : buffer_(capacity + 2, 0.0) {}
  void Write(double x) {
    buffer_[pos_] = x;
    pos_ = (pos_ + 1) % buffer_.size();
  }
  // Distance in samples back from the most recent write (1 = that sample).
  double Read(double distance) const {
    double p = static_cast<double>(pos_) - distance;
    double n = static_cast<double>(buffer_.size());
    while (p < 0.0) p += n;
    size_t i0 = static_cast<size_t>(p);
    double frac = p - static_cast<double>(i0);
    size_t i1 = (i0 + 1) % buffer_.size();
    i0 %= buffer_.size();
    return buffer_[i0] * (1.0 - frac) + buffer_[i1] * frac;
  }

 private:
  std::vector<double> buffer_;
  size_t pos_ = 0;
};

// Eight-line feedback delay network with a Householder mix and damping in
// each line; stereo in, stereo out.
class Reverb {
 public:
  Reverb(double decaySeconds, double dampHz) {
    static const int kLengths[8] = {1117, 1277, 1423, 1559, 1699, 1861, 2003, 2179};
    for (int i = 0; i < 8; ++i) {
      lines_.emplace_back(static_cast<size_t>(kLengths[i]) + 8);
      lengths_[i] = kLengths[i];
      // Gain per pass so that each line falls by 60 dB in decaySeconds.
      gains_[i] = std::pow(10.0, -3.0 * kLengths[i] / (decaySeconds * kSampleRate));
    }
    damp_ = std::exp(-kTwoPi * dampHz / kSampleRate);
  }

  void Process(double inL, double inR, double* outL, double* outR) {
    double v[8];
    for (int i = 0; i < 8; ++i) {
      double x = lines_[i].Read(lengths_[i]);
      lp_[i] = x * (1.0 - damp_) + lp_[i] * damp_;
      v[i] = lp_[i] * gains_[i];
    }
    double sum = 0.0;
    for (double x : v) sum += x;
    sum *= 2.0 / 8.0;
    for (int i = 0; i < 8; ++i) {
      double in = (i % 2 == 0) ? inL : inR;
      lines_[i].Write(v[i] - sum + in);
    }
    *outL = (v[0] - v[2] + v[4] - v[6] + 0.5 * (v[1] + v[5])) * 0.5;
    *outR = (v[1] - v[3] + v[5] - v[7] + 0.5 * (v[2] + v[6])) * 0.5;
  }

 private:
  std::vector<DelayLine> lines_;
  double lengths_[8] = {};
  double gains_[8] = {};
  double lp_[8] = {};
  double damp_ = 0.0;
};

}  // namespace music
