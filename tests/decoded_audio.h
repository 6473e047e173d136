// What the Ogg decoder tests read back, shared by the Linux suite and the
// Windows one under Wine (header only: the Windows test program has none of
// test_tracks.cpp's encoders).
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/audio_analysis.h"

namespace audiotest {

// Everything the decoder still gives, as interleaved stereo.
inline std::vector<float> ReadAll(OggDecoder& decoder) {
  std::vector<float> all;
  std::vector<float> block(4096 * 2);
  for (;;) {
    const size_t n = decoder.Read(block.data(), 4096);
    all.insert(all.end(), block.begin(), block.begin() + ptrdiff_t(n * 2));
    if (n < 4096) break;
  }
  return all;
}

// The spectrum of one side (0 left, 1 right) of 2048 frames from `frame` on.
inline std::vector<float> SideSpectrum(const std::vector<float>& stereo, size_t frame, int side) {
  std::vector<float> mono(2048), spectrum(1024);
  for (size_t i = 0; i < 2048; ++i) mono[i] = stereo[(frame + i) * 2 + size_t(side)];
  MagnitudeSpectrum2048(mono.data(), spectrum.data());
  return spectrum;
}

}  // namespace audiotest
