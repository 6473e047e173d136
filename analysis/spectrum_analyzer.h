// The spectrum of 2048 mono samples (library `audio_analysis`), as
// MagnitudeSpectrum2048 computes it: one object per user, holding its FFT
// plan and buffers, so computing allocates nothing. Not for two threads at
// once.
#pragma once

#include <kiss_fftr.h>

#include "analysis/audio_analysis.h"

class SpectrumAnalyzer {
 public:
  static constexpr int kSamples = kSpectrumWindow;
  static constexpr int kBins = kSpectrumWindow / 2;

  SpectrumAnalyzer();
  ~SpectrumAnalyzer();
  SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
  SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

  // False when the FFT plan could not be made; Compute then writes zeros.
  bool ok() const { return plan_ != nullptr; }

  // spectrum[k] = |FFT(hann * mono)[k]| * 2 / 1024, k = 0..1023.
  void Compute(const float* mono, float* spectrum);

 private:
  kiss_fftr_cfg plan_ = nullptr;
  kiss_fft_scalar windowed_[kSamples];
  kiss_fft_cpx bins_[kSamples / 2 + 1];
};
