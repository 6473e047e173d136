// The streaming Ogg Vorbis decoder (audio_analysis.h) for the Windows build:
// stb_vorbis (Debian's libstb-dev, public domain) over a range of a file or a
// memory block, the same mix-down to stereo as the Linux decoder, and the
// library's resampler to 44100 Hz.
//
// Where it differs from the Linux decoder (libvorbisfile): stb_vorbis plays
// the first logical stream of a chained file only, and it ends the stream at
// the first stretch of data it cannot decode instead of skipping it.
#include <windows.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "platform/audio/audio_analysis.h"
#include "platform/audio/resampler.h"

namespace {

constexpr int kOutputRate = 44100;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr int kDecodeFrames = 1024;
constexpr float kSampleLimit = 4.0f;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Weights of each source channel in the left and right output, in Vorbis's
// channel order, each side summing to 1 (as the Linux decoder mixes).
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
    default:  // no defined order: even channels left, odd right
      for (int ch = 0; ch < channels; ++ch) set(ch, ch % 2 == 0 ? 1.0f : 0.0f, ch % 2 ? 1.0f : 0.0f);
      break;
  }
  if (channels <= 2) return;
  float sl = 0, sr = 0;
  for (int ch = 0; ch < channels; ++ch) {
    sl += left[size_t(ch)];
    sr += right[size_t(ch)];
  }
  for (int ch = 0; ch < channels; ++ch) {
    if (sl > 0) left[size_t(ch)] /= sl;
    if (sr > 0) right[size_t(ch)] /= sr;
  }
}

float Clean(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -kSampleLimit, kSampleLimit);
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
  int rate = 0;
  int channels = 0;
  std::vector<float> weightLeft, weightRight;
  StereoResampler resampler;
  std::vector<float> source;  // kDecodeFrames interleaved source frames
  std::vector<float> stereo;
  bool sourceEnded = false;

  bool Start(int error, std::string* message);
  bool Decode();
  void Reset();
};

void OggDecoder::Impl::Reset() {
  if (vorbis) stb_vorbis_close(vorbis);  // closes the file it was given, too
  vorbis = nullptr;
  rate = channels = 0;
  sourceEnded = false;
}

bool OggDecoder::Impl::Start(int error, std::string* message) {
  if (!vorbis) {
    SetError(message, VorbisError(error));
    return false;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
  if (info.channels < 1 || info.channels > 255 || info.sample_rate < unsigned(kMinRate) ||
      info.sample_rate > unsigned(kMaxRate)) {
    SetError(message, "unsupported sample rate or channel count");
    Reset();
    return false;
  }
  try {
    rate = int(info.sample_rate);
    channels = info.channels;
    DownmixWeights(channels, weightLeft, weightRight);
    source.assign(size_t(kDecodeFrames) * size_t(channels), 0.0f);
    stereo.assign(size_t(kDecodeFrames) * 2, 0.0f);
    resampler.Reset(rate, kOutputRate);
  } catch (...) {
    SetError(message, "out of memory");
    Reset();
    return false;
  }
  sourceEnded = false;
  return true;
}

// Decodes one block into the resampler; false once the source has ended.
bool OggDecoder::Impl::Decode() {
  const int frames = stb_vorbis_get_samples_float_interleaved(
      vorbis, channels, source.data(), kDecodeFrames * channels);
  if (frames <= 0) return false;
  for (int i = 0; i < frames; ++i) {
    float l = 0.0f, r = 0.0f;
    const float* frame = source.data() + size_t(i) * size_t(channels);
    for (int ch = 0; ch < channels; ++ch) {
      const float v = Clean(frame[ch]);
      l += weightLeft[size_t(ch)] * v;
      r += weightRight[size_t(ch)] * v;
    }
    stereo[size_t(i) * 2] = l;
    stereo[size_t(i) * 2 + 1] = r;
  }
  resampler.Push(stereo.data(), size_t(frames));
  return true;
}

OggDecoder::OggDecoder() : impl_(new Impl) {}

OggDecoder::~OggDecoder() { Close(); }

bool OggDecoder::Open(const char* path, std::string* error) {
  return OpenRange(path, 0, 0, error);
}

bool OggDecoder::OpenRange(const char* path, uint64_t offset, uint64_t length,
                           std::string* error) {
  Close();
  if (!path || !*path) {
    SetError(error, "no file name");
    return false;
  }
  // Look before opening: a device name (CON, COM1, a pipe) could block or
  // have an effect of its own.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SetError(error, "cannot open: no such file");
    return false;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    SetError(error, "not a regular file");
    return false;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    SetError(error, "cannot open the file");
    return false;
  }
  // The same check on what was opened.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    std::fclose(file);
    SetError(error, "not a regular file");
    return false;
  }
  const uint64_t fileSize = uint64_t(size.QuadPart);
  if (offset > fileSize || (length > 0 && length > fileSize - offset)) {
    std::fclose(file);
    SetError(error, "the range lies outside the file");
    return false;
  }
  const uint64_t range = length > 0 ? length : fileSize - offset;
  // stb_vorbis counts a file section in 32 bits.
  if (range > UINT_MAX || _fseeki64(file, int64_t(offset), SEEK_SET) != 0) {
    std::fclose(file);
    SetError(error, "the file is too large");
    return false;
  }
  int code = 0;
  impl_->vorbis = stb_vorbis_open_file_section(file, 1, &code, nullptr, unsigned(range));
  if (!impl_->vorbis) std::fclose(file);  // a failed open leaves the file to us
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
  size_t produced = 0;
  while (produced < frames) {
    produced += d.resampler.Pull(interleaved + produced * 2, frames - produced);
    if (produced == frames || d.resampler.Drained()) break;
    if (d.sourceEnded) {
      d.resampler.Finish();
      continue;
    }
    if (!d.Decode()) d.sourceEnded = true;
  }
  // The resampler's kernel can overshoot a little on the sharpest input.
  for (size_t i = 0; i < produced * 2; ++i)
    interleaved[i] = std::clamp(interleaved[i], -kSampleLimit, kSampleLimit);
  return produced;
}

bool OggDecoder::Rewind() {
  Impl& d = *impl_;
  if (!d.vorbis || !stb_vorbis_seek_start(d.vorbis)) return false;
  d.sourceEnded = false;
  d.resampler.Reset(d.rate, kOutputRate);
  return true;
}

int OggDecoder::sourceRate() const { return impl_->vorbis ? impl_->rate : 0; }

int OggDecoder::sourceChannels() const { return impl_->vorbis ? impl_->channels : 0; }

double OggDecoder::lengthSeconds() const {
  if (!impl_->vorbis) return -1.0;
  const float seconds = stb_vorbis_stream_length_in_seconds(impl_->vorbis);
  return seconds > 0 ? double(seconds) : -1.0;
}

void OggDecoder::Close() { impl_->Reset(); }
