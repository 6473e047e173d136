// The mastering stage: DC removal, loudness measurement after ITU-R BS.1770
// (K-weighting, 400 ms blocks, absolute and relative gates), a true-peak
// estimate by 4x interpolation and a look-ahead limiter that keeps it under a
// ceiling.
#pragma once

#include <cstddef>
#include <vector>

namespace music {

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
  size_t Frames() const { return left.size(); }
};

// Removes DC and sub-sonic rumble (second-order high-pass at `hz`).
void HighPassInPlace(Stereo& audio, double hz);

// Integrated loudness in LUFS; -inf when everything is gated away.
double IntegratedLoudness(const Stereo& audio);

// Largest magnitude of the signal between samples, estimated on a 4x
// interpolated version of each channel, as a linear value.
double TruePeak(const Stereo& audio);
double SamplePeak(const Stereo& audio);

// Scales by `gain` and limits so that the true-peak estimate stays at or
// below `ceiling` (linear). The gain reduction starts ahead of each peak and
// recovers over `releaseSeconds`, so the limiter neither clicks nor distorts
// hard.
Stereo GainAndLimit(const Stereo& audio, double gain, double ceiling, double releaseSeconds);

}  // namespace music
