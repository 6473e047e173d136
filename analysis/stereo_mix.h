// The half of the Ogg decoder that does not depend on the Vorbis library
// (internal to the audio library): decoded source blocks are mixed down to
// stereo and resampled to kSampleRate. ogg_decoder_vorbisfile.cpp (libvorbisfile) and
// stb/ogg_decoder_stb.cpp (stb_vorbis) feed it; each keeps only its own
// opening, reading and seeking.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/audio_analysis.h"
#include "analysis/resampler.h"

class StereoMix {
 public:
  static constexpr int kOutputRate = kSampleRate;
  // The most source frames one Push takes without growing its buffer.
  static constexpr int kBlockFrames = 1024;
  // Every sample, in and out, is limited to -kSampleLimit..kSampleLimit.
  static constexpr float kSampleLimit = 4.0f;

  // A source the mix takes: 1..255 channels at 1000..384000 Hz.
  static bool Supports(long long rate, int channels);

  // Starts a source (or the same one from the top) with a supported format:
  // the mix-down weights for its channels (in Vorbis's channel order), and
  // the resampler drops what it held.
  void Start(int rate, int channels);
  // The same source, from the top again, in the format it has.
  void Restart();
  // The next chained section of a source: new weights for another channel
  // count; another rate restarts the resampler (what it still held of the
  // previous section is dropped).
  void ChangeFormat(int rate, int channels);

  // Mixes `frames` source frames down to stereo and queues them for the
  // resampler: planar, sample i of channel ch at channels[ch][i], or
  // interleaved, at samples[i * channels() + ch]. A sample that is not
  // finite reads 0.
  void PushPlanar(const float* const* channels, size_t frames);
  void PushInterleaved(const float* samples, size_t frames);

  // Writes up to `frames` stereo frames (interleaved L, R at kOutputRate) and
  // returns how many: fewer only at the end. decodeBlock pushes the next
  // source block and returns false once the source has ended, after which
  // the resampler's tail is let out.
  size_t Read(float* interleaved, size_t frames, const std::function<bool()>& decodeBlock);

  int rate() const { return rate_; }
  int channels() const { return channels_; }

 private:
  template <class Sample>
  void MixAndPush(size_t frames, Sample sample);

  int rate_ = 0;
  int channels_ = 0;
  std::vector<float> weightLeft_, weightRight_;
  std::vector<float> stereo_;
  StereoResampler resampler_;
  bool sourceEnded_ = false;
};
