// Test tracks for the audio library's tests and benchmarks: Ogg Vorbis files
// encoded on the spot with libvorbisenc, and the small helpers they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audiotest {

// sample(channel, frame) for frame = 0..frames-1.
using SampleFunction = std::function<float(int channel, size_t frame)>;

// Encodes one Ogg Vorbis stream (quality 0..1).
std::vector<uint8_t> EncodeOgg(int rate, int channels, size_t frames, const SampleFunction& sample,
                               float quality = 0.7f, int serial = 1);

// An Ogg stream whose first packet is not a Vorbis header.
std::vector<uint8_t> OggWithoutVorbis();

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// The frequency of spectrum bin k: k * kSampleRate / kSpectrumWindow.
double BinHz(int bin);
// A sine of `amplitude` at bin k's frequency, at the given sample rate.
float Tone(int bin, double amplitude, int rate, size_t frame);

// Repeatable white noise in -1..1.
float Noise(size_t frame, int channel = 0);

// The index of the largest value.
int PeakBin(const float* spectrum, int bins = 1024);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace audiotest
