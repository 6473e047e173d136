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

// ---- The sample rate, the window, and what is heard when ------------------
// Every decoder delivers, every output plays and every spectrum reads the
// music at this rate.
inline constexpr int kSampleRate = 44100;
// The spectrum's window: this many mono samples, weighted by the periodic
// Hann window, through one real FFT; it gives kSpectrumWindow / 2 bins.
inline constexpr int kSpectrumWindow = 2048;

// Which sample is heard at a moment. Sample s sounds from s / 44100 s to
// (s + 1) / 44100 s after sample 0 began, so at time t the sample heard is
// s = floor(t * 44100): the first not yet heard to its end. The spectrum of
// that moment is that of the kSpectrumWindow samples before it,
// [s - 2048, s), each heard in full. Both functions round toward minus
// infinity, also for times before sample 0.
//
// At `ms` milliseconds: floor(ms * 44100 / 1000).
int64_t SampleHeardAtMs(int64_t ms);
// At frame n of a capture at `fps` frames per second (fps > 0), whose moment
// is n / fps s: floor(n * 44100 / fps). At 60 fps that is exactly 735 * n.
// The frame's clock reading, floor(n * 1000 / fps) ms, may lie up to 1 ms
// before that moment; the sound is taken at the moment itself, as a sound
// card plays it, not at the millisecond the clock shows.
int64_t SampleHeardAtFrame(int64_t frame, int fps);

// The mono mix the spectrum is taken of, (L + R) / 2 in float, before any
// output volume.
inline float MonoMix(float left, float right) { return 0.5f * (left + right); }

// The window heard before sample `heard`, oldest first: window[n] is sample
// j = heard - kSpectrumWindow + n, read as sampleAt(j) where first <= j < end
// and 0 elsewhere (before the track, not decoded yet, no longer kept, or
// after the end). sampleAt is called only inside [first, end).
template <typename SampleAt>
void HeardWindow(int64_t heard, int64_t first, int64_t end, float* window, SampleAt&& sampleAt) {
  int64_t j = heard - kSpectrumWindow;
  for (int n = 0; n < kSpectrumWindow; ++n, ++j)
    window[n] = (j >= first && j < end) ? sampleAt(j) : 0.0f;
}

// The spectrum exactly as BASS_ChannelGetData computes it: the 2048 samples
// weighted by the periodic Hann window 0.5 - 0.5 cos(2 pi n / 2048), a real
// FFT (KissFFT), and spectrum1024[k] = |X[k]| * 2 / 1024 for k = 0..1023, so a
// full-scale sine centred on bin k reads 1.0 there. Safe to call from several
// threads at once. When the FFT cannot be set up (out of memory) it writes
// zeros.
void MagnitudeSpectrum2048(const float* mono2048, float* spectrum1024);

// A streaming Ogg Vorbis decoder to kSampleRate stereo float, the one the audio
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

  // Reads up to `frames` stereo frames (interleaved L, R floats at kSampleRate)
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
