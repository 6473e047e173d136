// The audio library's analysis layer (library `audio_analysis`): the decoder
// and the spectrum that every output of the library plays and analyses with,
// without an output device, for offline programs that must see exactly what
// the library plays and analyses. SpectrumAnalyzer (spectrum_analyzer.h) is
// the same spectrum with its buffers kept, for a caller that computes it often.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The spectrum exactly as BASS_ChannelGetData computes it: the 2048 samples
// weighted by the periodic Hann window 0.5 - 0.5 cos(2 pi n / 2048), a real
// FFT (KissFFT), and spectrum1024[k] = |X[k]| * 2 / 1024 for k = 0..1023, so a
// full-scale sine centred on bin k reads 1.0 there. Safe to call from several
// threads at once. When the FFT cannot be set up (out of memory) it writes
// zeros.
void MagnitudeSpectrum2048(const float* mono2048, float* spectrum1024);

// A streaming Ogg Vorbis decoder to 44100 Hz stereo float, the one the audio
// library plays through: other sample rates are resampled (windowed sinc),
// mono goes to both sides and more channels are mixed down to two. Damaged
// data is skipped. Samples that are not finite read 0, and every sample is
// limited to -4..4. One object is used by one thread at a time.
class OggDecoder {
 public:
  OggDecoder();
  ~OggDecoder();
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  // Opens a file by name. Only a regular file is opened, without blocking on a
  // pipe or a device. False, with a reason in *error when given, for a missing,
  // unreadable or non-Ogg file, an Ogg file without Vorbis, or a sample rate
  // outside 1000..384000 Hz. Closes what was open before.
  bool Open(const char* path, std::string* error = nullptr) {
    return OpenRange(path, 0, 0, error);
  }
  // The same for the bytes [offset, offset + length) of the file; length 0
  // means to the end of the file.
  bool OpenRange(const char* path, uint64_t offset, uint64_t length,
                 std::string* error = nullptr);
  // The same over `size` bytes in memory, which must stay valid until Close()
  // or the decoder's end; nothing is copied.
  bool OpenMemory(const uint8_t* data, size_t size, std::string* error = nullptr);

  // Reads up to `frames` stereo frames (interleaved L, R floats at 44100 Hz)
  // and returns how many; fewer only at the end, 0 at the end or when nothing
  // is open.
  size_t Read(float* interleaved, size_t frames);

  // Goes back to the start. False when the source cannot seek.
  bool Rewind();

  // The source's sample rate and channel count (of the current chained
  // section), 0 when nothing is open.
  int sourceRate() const;
  int sourceChannels() const;
  // The source's length in seconds, or -1 when unknown. Opening reads the
  // headers only; the first call here reads the source once, in time
  // proportional to its size.
  double lengthSeconds() const;

  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where the music ends for a listener: the level, as a sample magnitude, from
// which a sample counts as heard (-60 dBFS).
inline constexpr float kAudibleFloor = 0.001f;

// The audible length of what `decoder` delivers from where it stands: the
// time just past the last frame in which either channel reaches
// kAudibleFloor, in seconds; 0 when nothing reaches it. Reads the decoder to
// its end, in chunks: time in proportion to what is decoded, memory fixed.
double AudibleSeconds(OggDecoder& decoder);
