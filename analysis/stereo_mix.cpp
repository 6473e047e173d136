/*
 * Turns decoded source blocks of differing channel counts into limited stereo at kOutputRate.
 * Start or ChangeFormat sets the weights, and both push forms apply them in MixAndPush, which
 * queues the result in resampler_. Read drives the flow from the other end: it pulls from the
 * resampler and calls decodeBlock for more input only when the queue falls short. Start must come
 * before the first push, as channels_ is 0 and the weights are empty until then.
 */
#include "analysis/stereo_mix.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 255;

// Weights of each source channel in the left and right output, in Vorbis's
// channel order, each side summing to 1.
void DownmixWeights(int channels, std::vector<float>& left, std::vector<float>& right) {
  left.assign(size_t(channels), 0.0f);
  right.assign(size_t(channels), 0.0f);
  const float c = 0.7071068f;  // centre and surrounds at -3 dB
  auto set = [&](int ch, float l, float r) {
    left[size_t(ch)] = l;
    right[size_t(ch)] = r;
  };
  switch (channels) {
    case 1: set(0, 1, 1); break;
    case 2: set(0, 1, 0); set(1, 0, 1); break;
    case 3: set(0, 1, 0); set(1, c, c); set(2, 0, 1); break;                 // L C R
    case 4: set(0, 1, 0); set(1, 0, 1); set(2, c, 0); set(3, 0, c); break;   // FL FR RL RR
    case 5:                                                                   // FL C FR RL RR
    // The LFE channel keeps the zero weight from assign, so it is left out of the mix.
    case 6:                                                                   // ... LFE
      set(0, 1, 0); set(1, c, c); set(2, 0, 1); set(3, c, 0); set(4, 0, c);
      break;
    case 7:  // FL C FR SL SR RC LFE
      set(0, 1, 0); set(1, c, c); set(2, 0, 1); set(3, c, 0); set(4, 0, c); set(5, 0.5f, 0.5f);
      break;
    case 8:  // FL C FR SL SR RL RR LFE
      set(0, 1, 0); set(1, c, c); set(2, 0, 1); set(3, c, 0); set(4, 0, c); set(5, c, 0);
      set(6, 0, c);
      break;
    // With 9 channels, five go left at 0.2 each and four go right at 0.25 each after the scaling
    // below.
    default:  // no defined order: even channels left, odd right
      for (int ch = 0; ch < channels; ++ch) set(ch, ch % 2 == 0 ? 1.0f : 0.0f, ch % 2 ? 1.0f : 0.0f);
      break;
  }
  if (channels <= 2) return;  // exact as they are
  float sl = 0, sr = 0;
  for (int ch = 0; ch < channels; ++ch) {
    sl += left[size_t(ch)];
    sr += right[size_t(ch)];
  }
  // For 5 channels the left side sums to 1 + 0.7071 + 0.7071 = 2.4142, so FL ends at 0.4142 and C
  // and RL at 0.2929 each.
  for (int ch = 0; ch < channels; ++ch) {
    if (sl > 0) left[size_t(ch)] /= sl;
    if (sr > 0) right[size_t(ch)] /= sr;
  }
}

float Clean(float v) {
  // Tested first because std::clamp lets a NaN through; an infinity also becomes 0, not the limit.
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -StereoMix::kSampleLimit, StereoMix::kSampleLimit);
}

}  // namespace

bool StereoMix::Supports(long long rate, int channels) {
  return channels >= 1 && channels <= kMaxChannels && rate >= kMinRate && rate <= kMaxRate;
}

void StereoMix::Start(int rate, int channels) {
  DownmixWeights(channels, weightLeft_, weightRight_);
  stereo_.assign(size_t(kBlockFrames) * 2, 0.0f);
  resampler_.Reset(rate, kOutputRate);
  rate_ = rate;
  channels_ = channels;
  sourceEnded_ = false;
}

void StereoMix::Restart() {
  resampler_.Reset(rate_, kOutputRate);
  sourceEnded_ = false;
}

void StereoMix::ChangeFormat(int rate, int channels) {
  // Both comparisons need the old format, so rate_ and channels_ are updated last.
  if (channels != channels_) DownmixWeights(channels, weightLeft_, weightRight_);
  if (rate != rate_) resampler_.Reset(rate, kOutputRate);
  rate_ = rate;
  channels_ = channels;
}

template <class Sample>
void StereoMix::MixAndPush(size_t frames, Sample sample) {
  // Blocks of up to kBlockFrames fit the storage Start made; a larger one reallocates.
  stereo_.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    float l = 0.0f, r = 0.0f;
    for (int ch = 0; ch < channels_; ++ch) {
      const float v = Clean(sample(ch, i));
      l += weightLeft_[size_t(ch)] * v;
      r += weightRight_[size_t(ch)] * v;
    }
    stereo_[i * 2] = l;
    stereo_[i * 2 + 1] = r;
  }
  resampler_.Push(stereo_.data(), frames);
}

void StereoMix::PushPlanar(const float* const* channels, size_t frames) {
  MixAndPush(frames, [channels](int ch, size_t i) { return channels[ch][i]; });
}

void StereoMix::PushInterleaved(const float* samples, size_t frames) {
  const size_t stride = size_t(channels_);
  MixAndPush(frames, [samples, stride](int ch, size_t i) { return samples[i * stride + size_t(ch)]; });
}

size_t StereoMix::Read(float* interleaved, size_t frames, const std::function<bool()>& decodeBlock) {
  size_t produced = 0;
  while (produced < frames) {
    produced += resampler_.Pull(interleaved + produced * 2, frames - produced);
    if (produced == frames || resampler_.Drained()) break;
    // The flag outlasts this call, so decodeBlock is not called again after the end until Start or
    // Restart clears it.
    if (sourceEnded_) {
      resampler_.Finish();
      continue;
    }
    if (!decodeBlock()) sourceEnded_ = true;
  }
  // The resampler's kernel can overshoot a little on the sharpest input.
  for (size_t i = 0; i < produced * 2; ++i)
    interleaved[i] = std::clamp(interleaved[i], -kSampleLimit, kSampleLimit);
  return produced;
}
