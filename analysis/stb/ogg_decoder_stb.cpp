// The streaming Ogg Vorbis decoder (audio_analysis.h) over stb_vorbis
// (Debian's libstb-dev, public domain, compiled from its source here), for
// systems without libvorbisfile (Windows): a range of a file (opened by
// file_section.h) or a memory block, feeding the same mix-down to stereo and
// resampler to the analysis's rate as the libvorbisfile decoder (stereo_mix.h).
//
// Where it differs from the libvorbisfile decoder: stb_vorbis plays
// the first logical stream of a chained file only, and it ends the stream at
// the first stretch of data it cannot decode instead of skipping it.
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "analysis/audio_analysis.h"
#include "analysis/file_section.h"
#include "analysis/stereo_mix.h"

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string VorbisError(int code) {
  switch (code) {
    case VORBIS_file_open_failure: return "cannot read the file";
    case VORBIS_outofmem: return "out of memory";
    case VORBIS_invalid_first_page:
    case VORBIS_missing_capture_pattern: return "not an Ogg Vorbis file";
    case VORBIS_ogg_skeleton_not_supported: return "an Ogg file without Vorbis";
    default: return "not an Ogg Vorbis file";
  }
}

}  // namespace

struct OggDecoder::Impl {
  stb_vorbis* vorbis = nullptr;
  StereoMix mix;
  std::vector<float> source;  // StereoMix::kBlockFrames interleaved source frames

  bool Start(int error, std::string* message);
  bool Decode();
  void Reset();
};

void OggDecoder::Impl::Reset() {
  if (vorbis) stb_vorbis_close(vorbis);  // closes the file it was given, too
  vorbis = nullptr;
}

bool OggDecoder::Impl::Start(int error, std::string* message) {
  if (!vorbis) {
    SetError(message, VorbisError(error));
    return false;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
  if (!StereoMix::Supports(info.sample_rate, info.channels)) {
    SetError(message, "unsupported sample rate or channel count");
    Reset();
    return false;
  }
  try {
    mix.Start(int(info.sample_rate), info.channels);
    source.assign(size_t(StereoMix::kBlockFrames) * size_t(info.channels), 0.0f);
  } catch (...) {
    SetError(message, "out of memory");
    Reset();
    return false;
  }
  return true;
}

// Decodes one block into the resampler; false once the source has ended.
bool OggDecoder::Impl::Decode() {
  const int channels = mix.channels();
  const int frames = stb_vorbis_get_samples_float_interleaved(
      vorbis, channels, source.data(), StereoMix::kBlockFrames * channels);
  if (frames <= 0) return false;
  mix.PushInterleaved(source.data(), size_t(frames));
  return true;
}

OggDecoder::OggDecoder() : impl_(new Impl) {}

OggDecoder::~OggDecoder() { Close(); }

bool OggDecoder::OpenRange(const char* path, uint64_t offset, uint64_t length,
                           std::string* error) {
  Close();
  uint64_t range = 0;
  std::FILE* file = OpenFileSection(path, offset, length, &range, error);
  if (!file) return false;
  // stb_vorbis counts a file section in 32 bits.
  if (range > UINT_MAX) {
    std::fclose(file);
    SetError(error, "the file is too large");
    return false;
  }
  int code = 0;
  // The decoder owns the file from here: stb_vorbis_close closes it, and so
  // does a failed open.
  impl_->vorbis = stb_vorbis_open_file_section(file, 1, &code, nullptr, unsigned(range));
  return impl_->Start(code, error);
}

bool OggDecoder::OpenMemory(const uint8_t* data, size_t size, std::string* error) {
  Close();
  if (!data || size == 0) {
    SetError(error, "no data");
    return false;
  }
  if (size > size_t(INT_MAX)) {
    SetError(error, "too much data");
    return false;
  }
  int code = 0;
  impl_->vorbis = stb_vorbis_open_memory(data, int(size), &code, nullptr);
  return impl_->Start(code, error);
}

size_t OggDecoder::Read(float* interleaved, size_t frames) {
  Impl& d = *impl_;
  if (!d.vorbis) return 0;
  return d.mix.Read(interleaved, frames, [&d] { return d.Decode(); });
}

bool OggDecoder::Rewind() {
  Impl& d = *impl_;
  if (!d.vorbis || !stb_vorbis_seek_start(d.vorbis)) return false;
  d.mix.Restart();
  return true;
}

int OggDecoder::sourceRate() const { return impl_->vorbis ? impl_->mix.rate() : 0; }

int OggDecoder::sourceChannels() const { return impl_->vorbis ? impl_->mix.channels() : 0; }

double OggDecoder::lengthSeconds() const {
  if (!impl_->vorbis) return -1.0;
  const float seconds = stb_vorbis_stream_length_in_seconds(impl_->vorbis);
  return seconds > 0 ? double(seconds) : -1.0;
}

void OggDecoder::Close() { impl_->Reset(); }
