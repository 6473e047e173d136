#include "analysis/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Taps on each side of the kernel at the lower rate, the Kaiser window's
// shape (about 90 dB of stop-band rejection) and where the pass band ends,
// as a fraction of the lower Nyquist frequency.
constexpr int kZeroCrossings = 16;
constexpr double kKaiserBeta = 8.6;
constexpr double kPassFraction = 0.94;
constexpr int kPhases = 512;
constexpr int kMaxHalf = 512;
// Consumed input is dropped from the front of the buffer in blocks this big.
constexpr size_t kCompactFrames = 8192;

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 200; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

void StereoResampler::Reset(int inRate, int outRate) {
  inRate_ = std::max(inRate, 1);
  outRate_ = std::max(outRate, 1);
  const uint64_t g = std::gcd(uint64_t(inRate_), uint64_t(outRate_));
  step_ = uint64_t(inRate_) / g;
  den_ = uint64_t(outRate_) / g;
  buffer_.clear();
  bufferFrames_ = 0;
  base_ = 0;
  inputFrames_ = 0;
  outputFrames_ = 0;
  outputLimit_ = 0;
  finished_ = false;
  kernel_.clear();
  half_ = 0;
  phases_ = 0;
  if (passthrough()) return;

  // The cut-off, in cycles per input sample (0.5 = the input's Nyquist).
  const double lower = std::min(1.0, double(outRate_) / double(inRate_));
  const double cutoff = 0.5 * lower * kPassFraction;
  half_ = std::min(kMaxHalf, int(std::ceil(kZeroCrossings / lower)));
  phases_ = kPhases;
  const int taps = 2 * half_;
  kernel_.assign(size_t(phases_ + 1) * size_t(taps), 0.0f);
  const double i0Beta = BesselI0(kKaiserBeta);
  std::vector<double> row(static_cast<size_t>(taps));
  for (int p = 0; p <= phases_; ++p) {
    const double frac = double(p) / phases_;
    double sum = 0.0;
    for (int j = 0; j < taps; ++j) {
      // Tap j weighs input frame i - half_ + 1 + j for an output at i + frac.
      const double x = double(j - half_ + 1) - frac;
      const double r = x / half_;
      double w = 0.0;
      if (r > -1.0 && r < 1.0) w = BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / i0Beta;
      const double arg = 2.0 * cutoff * x;
      const double sinc = (std::fabs(arg) < 1e-12) ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
      row[size_t(j)] = 2.0 * cutoff * sinc * w;
      sum += row[size_t(j)];
    }
    // Each row passes a constant unchanged.
    for (int j = 0; j < taps; ++j)
      kernel_[size_t(p) * size_t(taps) + size_t(j)] = float(row[size_t(j)] / sum);
  }
  // The zeros before the first input frame.
  buffer_.assign(size_t(half_ - 1) * 2, 0.0f);
  bufferFrames_ = size_t(half_ - 1);
}

void StereoResampler::Push(const float* interleaved, size_t frames) {
  if (finished_ || frames == 0) return;
  inputFrames_ += frames;
  buffer_.resize((bufferFrames_ + frames) * 2);
  std::memcpy(buffer_.data() + bufferFrames_ * 2, interleaved, frames * 2 * sizeof(float));
  bufferFrames_ += frames;
}

void StereoResampler::Finish() {
  if (finished_) return;
  finished_ = true;
  if (passthrough()) {
    outputLimit_ = inputFrames_;
    return;
  }
  outputLimit_ = (inputFrames_ * den_ + step_ - 1) / step_;
  // Zeros after the last input frame, for the kernel's right half.
  const size_t tail = size_t(half_) + 1;
  buffer_.resize((bufferFrames_ + tail) * 2, 0.0f);
  bufferFrames_ += tail;
}

bool StereoResampler::Drained() const { return finished_ && outputFrames_ >= outputLimit_; }

size_t StereoResampler::Pull(float* out, size_t maxFrames) {
  size_t written = 0;
  if (passthrough()) {
    const size_t local = size_t(outputFrames_ - base_);
    written = std::min(maxFrames, bufferFrames_ - local);
    if (written > 0)
      std::memcpy(out, buffer_.data() + local * 2, written * 2 * sizeof(float));
    outputFrames_ += written;
    Compact();
    return written;
  }
  const int taps = 2 * half_;
  while (written < maxFrames) {
    if (finished_ && outputFrames_ >= outputLimit_) break;
    const uint64_t pos = outputFrames_ * step_;
    const uint64_t i = pos / den_;  // never below base_: only consumed frames are dropped
    const size_t local = size_t(i - base_);
    if (local + size_t(taps) > bufferFrames_) break;  // needs more input
    const double phase = double(pos % den_) / double(den_) * phases_;
    int p = int(phase);
    if (p >= phases_) p = phases_ - 1;
    const float a = float(phase - p);
    const float* r0 = kernel_.data() + size_t(p) * size_t(taps);
    const float* r1 = r0 + taps;
    const float* x = buffer_.data() + local * 2;
    float l = 0.0f, r = 0.0f;
    for (int j = 0; j < taps; ++j) {
      const float c = r0[j] + a * (r1[j] - r0[j]);
      l += c * x[2 * j];
      r += c * x[2 * j + 1];
    }
    out[written * 2] = l;
    out[written * 2 + 1] = r;
    ++written;
    ++outputFrames_;
  }
  Compact();
  return written;
}

void StereoResampler::Compact() {
  // Frames before the next output's first tap are not needed any more.
  const uint64_t keepFrom = passthrough() ? outputFrames_ : (outputFrames_ * step_) / den_;
  const size_t consumed = size_t(std::min<uint64_t>(keepFrom - base_, bufferFrames_));
  if (consumed == 0 || (consumed < kCompactFrames && consumed < bufferFrames_)) return;
  buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(consumed * 2));
  bufferFrames_ -= consumed;
  base_ += consumed;
}
