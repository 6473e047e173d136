/*
 * Weights a block of mono samples, runs a real FFT and scales the magnitudes. The weight table is
 * shared by all analyzers; the plan and work buffers belong to one.
 */
#include <cmath>

#include "analysis/audio_analysis.h"
#include "analysis/spectrum_analyzer.h"

namespace {

// The periodic Hann window: its 2048 weights sum to exactly 1024, the
// divisor that makes a full-scale sine read 1.0 (|X| = amplitude * sum / 2).
struct HannWindow {
  float weight[SpectrumAnalyzer::kSamples];
  HannWindow() {
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < SpectrumAnalyzer::kSamples; ++n)
      weight[n] = float(0.5 - 0.5 * std::cos(2.0 * pi * n / SpectrumAnalyzer::kSamples));
  }
};

const HannWindow& Hann() {
  // Built on the first call; other threads calling meanwhile wait for it.
  static const HannWindow window;
  return window;
}

// A full-scale, bin-centred sine gives |X| = 512, and 512 * 2 / 1024 = 1.0.
constexpr double kScale = 2.0 / 1024.0;

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer() {
  Hann();
  plan_ = kiss_fftr_alloc(kSamples, 0, nullptr, nullptr);
}

SpectrumAnalyzer::~SpectrumAnalyzer() { kiss_fftr_free(plan_); }

void SpectrumAnalyzer::Compute(const float* mono, float* spectrum) {
  if (!plan_) {
    for (int k = 0; k < kBins; ++k) spectrum[k] = 0.0f;
    return;
  }
  const HannWindow& hann = Hann();
  for (int n = 0; n < kSamples; ++n) windowed_[n] = hann.weight[n] * mono[n];
  kiss_fftr(plan_, windowed_, bins_);
  // The FFT also yields a Nyquist bin, which is left out.
  for (int k = 0; k < kBins; ++k) {
    const double re = bins_[k].r, im = bins_[k].i;
    spectrum[k] = float(std::sqrt(re * re + im * im) * kScale);
  }
}

void MagnitudeSpectrum2048(const float* mono2048, float* spectrum1024) {
  // Compute overwrites its analyzer's buffers, so each thread keeps its own.
  thread_local SpectrumAnalyzer analyzer;
  analyzer.Compute(mono2048, spectrum1024);
}
