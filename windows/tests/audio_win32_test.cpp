// The audio library's Windows back end on real files, under Wine: KissFFT's
// real transform over kissfft.hh, the Ogg decoder over stb_vorbis, and the
// library playing through waveOut. The test files (made with ffmpeg before
// the run) lie in the current directory:
//   tone_stereo.ogg  44100 Hz stereo, 6 s, a sine of amplitude 0.5 at bin 93
//   tone_mono.ogg    22050 Hz mono, 6 s, a sine of amplitude 0.5 at bin 46
//   not_ogg.txt      text
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "analysis/audio_analysis.h"
#include "platform/api/bass.h"
#include "platform/waveout/SDL.h"
#include "tests/decoded_audio.h"

namespace {

using audiotest::ReadAll;
using audiotest::SideSpectrum;

// Checks the audio code from the inside out: first the 2048-point spectrum on computed samples,
// then the Ogg decoder on generated files, and last the whole library while it plays. The same
// reading of a spectrum serves at each stage, a peak bin and its height, so a tone known from its
// file can be recognised after decoding and again during playback. Bins are 44100 / 2048, about
// 21.5 Hz, apart, which puts bin 93 near 2002.6 Hz. The library test depends on its order of
// calls: initialise, create, play, stop, resume, free.
constexpr double kPi = 3.14159265358979323846;
constexpr double kToneSeconds = 6.0;

// The strict comparison keeps the lowest bin on a tie, so an all-zero spectrum gives bin 0. The
// array must hold 1024 values.
int PeakBin(const float* spectrum) {
  int best = 0;
  for (int k = 1; k < 1024; ++k)
    if (spectrum[k] > spectrum[best]) best = k;
  return best;
}

// A file that cannot be opened gives an empty vector, so the caller has to check for that.
std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

TEST(WindowsSpectrum, SineOnABinReadsItsAmplitudeWithHalfInEachNeighbour) {
  // Bins 2 and 1021 lie near the ends, yet bin - 1 and bin + 1 still fall inside the 1024 entries.
  for (const int bin : {2, 93, 500, 1021}) {
    std::vector<float> mono(2048), spectrum(1024, -1.0f);
    for (int n = 0; n < 2048; ++n) mono[size_t(n)] = float(std::sin(2 * kPi * bin * n / 2048.0 + 0.7));
    MagnitudeSpectrum2048(mono.data(), spectrum.data());
    EXPECT_EQ(PeakBin(spectrum.data()), bin);
    // The Hann window halves the centre line and leaves a quarter in each neighbour. A sine of
    // amplitude 1 sums to 2048 / 2 * 0.5 = 512 here, which the factor 2 / 1024 turns into 1.0, and
    // to 256 beside it, which gives 0.5.
    EXPECT_NEAR(spectrum[size_t(bin)], 1.0, 1e-4) << "bin " << bin;
    EXPECT_NEAR(spectrum[size_t(bin - 1)], 0.5, 1e-4) << "bin " << bin;
    EXPECT_NEAR(spectrum[size_t(bin + 1)], 0.5, 1e-4) << "bin " << bin;
    for (int k = 0; k < 1024; ++k) {
      if (std::abs(k - bin) > 1) {
        ASSERT_LT(spectrum[size_t(k)], 1e-4) << "bin " << bin << " at " << k;
      }
    }
  }
}

TEST(WindowsSpectrum, EqualsADirectTransformOnNoise) {
  // Every bin, the packed ones (0 and the unused 1024) included, against a
  // plain DFT in double precision.
  std::vector<float> mono(2048), spectrum(1024);
  // A fixed seed and wrapping 32-bit arithmetic give the same noise on each run, so a failing bin
  // can be reproduced.
  uint32_t state = 12345;
  for (float& v : mono) {
    state = state * 1664525u + 1013904223u;
    // After the shift the value fits in 24 bits, so the cast cannot turn negative. The remainder 0
    // to 19999 maps to -1.0 up to 0.9999.
    v = float(int32_t(state >> 8) % 20000) / 10000.0f - 1.0f;
  }
  MagnitudeSpectrum2048(mono.data(), spectrum.data());
  for (int k = 0; k < 1024; ++k) {
    std::complex<double> x = 0;
    for (int n = 0; n < 2048; ++n) {
      // This is the periodic Hann window, divided by 2048 and not 2047. The symmetric form would
      // give slightly different values in each bin.
      const double w = 0.5 - 0.5 * std::cos(2 * kPi * n / 2048.0);
      x += w * mono[size_t(n)] * std::polar(1.0, -2 * kPi * double(k) * n / 2048.0);
    }
    ASSERT_NEAR(spectrum[size_t(k)], std::abs(x) * 2 / 1024, 2e-5) << "bin " << k;
  }
}

TEST(WindowsOggDecoder, StereoTrackDecodesAt44100WithItsTone) {
  OggDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open("tone_stereo.ogg", &error)) << error;
  EXPECT_EQ(decoder.sourceRate(), 44100);
  EXPECT_EQ(decoder.sourceChannels(), 2);
  EXPECT_NEAR(decoder.lengthSeconds(), kToneSeconds, 0.05);
  const std::vector<float> all = ReadAll(decoder);
  // The vector interleaves left and right, so half its size is the frame count, expected near 6 *
  // 44100 = 264600.
  EXPECT_NEAR(double(all.size() / 2), kToneSeconds * 44100, 2048) << "frames";
  // 176400 floats are two seconds of stereo, enough audio for the spectra taken below.
  ASSERT_GT(all.size(), size_t(44100 * 2 * 2));
  for (int side = 0; side < 2; ++side) {
    const std::vector<float> s = SideSpectrum(all, 44100, side);
    EXPECT_EQ(PeakBin(s.data()), 93) << "side " << side;
    EXPECT_NEAR(s[93], 0.5, 0.05) << "side " << side;
  }
  EXPECT_EQ(decoder.Read(const_cast<float*>(all.data()), 16), 0u) << "nothing after the end";
}

TEST(WindowsOggDecoder, MonoAt22050IsResampledToBothSides) {
  OggDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open("tone_mono.ogg", &error)) << error;
  EXPECT_EQ(decoder.sourceRate(), 22050);
  EXPECT_EQ(decoder.sourceChannels(), 1);
  const std::vector<float> all = ReadAll(decoder);
  // The source holds about 6 * 22050 = 132300 frames, so a count near 264600 shows that resampling
  // doubled them and kept the duration.
  EXPECT_NEAR(double(all.size() / 2), kToneSeconds * 44100, 2048) << "frames at 44100 Hz";
  ASSERT_GT(all.size(), size_t(44100 * 2 * 2));
  for (size_t f = 44100; f < 44100 + 4096; ++f)
    ASSERT_EQ(all[f * 2], all[f * 2 + 1]) << "frame " << f << ": mono goes to both sides";
  const std::vector<float> s = SideSpectrum(all, 44100, 0);
  EXPECT_EQ(PeakBin(s.data()), 46);
  EXPECT_NEAR(s[46], 0.5, 0.05);
}

TEST(WindowsOggDecoder, RewindStartsOverWithTheSameSamples) {
  OggDecoder decoder;
  ASSERT_TRUE(decoder.Open("tone_stereo.ogg"));
  std::vector<float> first(8192 * 2), again(8192 * 2);
  // Read counts frames, not floats: 8192 frames fill the 16384 floats of the buffer.
  ASSERT_EQ(decoder.Read(first.data(), 8192), 8192u);
  ASSERT_TRUE(decoder.Rewind());
  ASSERT_EQ(decoder.Read(again.data(), 8192), 8192u);
  EXPECT_TRUE(first == again);
}

TEST(WindowsOggDecoder, RangeOfALargerFileAndMemory) {
  const std::vector<uint8_t> ogg = FileBytes("tone_stereo.ogg");
  ASSERT_FALSE(ogg.empty());
  // Filler on both sides makes the test depend on the offset as well as the length of the range.
  std::vector<uint8_t> wrapped(1000 + ogg.size() + 777, 0x5A);
  std::copy(ogg.begin(), ogg.end(), wrapped.begin() + 1000);
  {
    // The inner scope closes the stream, so all bytes are written out before the decoder opens the
    // file.
    std::ofstream out("wrapped.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(wrapped.data()), std::streamsize(wrapped.size()));
  }
  OggDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.OpenRange("wrapped.bin", 1000, ogg.size(), &error)) << error;
  const std::vector<float> ranged = ReadAll(decoder);
  // The same decoder is opened again without a reset in between, so each open has to replace the
  // previous source completely.
  ASSERT_TRUE(decoder.OpenMemory(ogg.data(), ogg.size(), &error)) << error;
  const std::vector<float> memory = ReadAll(decoder);
  ASSERT_TRUE(decoder.Open("tone_stereo.ogg", &error)) << error;
  const std::vector<float> file = ReadAll(decoder);
  EXPECT_TRUE(ranged == file) << "range " << ranged.size() << " vs file " << file.size();
  EXPECT_TRUE(memory == file) << "memory " << memory.size() << " vs file " << file.size();
  // Starting at 1000 with the full file size as length, this range runs 1000 bytes past the end.
  EXPECT_FALSE(decoder.OpenRange("wrapped.bin", 1000, wrapped.size(), &error))
      << "a range past the end";
}

TEST(WindowsOggDecoder, RefusesWhatIsNoOggFile) {
  // The result is ignored because the call also fails when an earlier run left the folder behind,
  // and only its existence matters.
  CreateDirectoryA("a_folder", nullptr);
  // NUL and CON are Windows device names: they can be opened without being regular files, so a
  // successful open alone proves nothing.
  for (const char* path : {"missing.ogg", "not_ogg.txt", "a_folder", "NUL", "CON", ""}) {
    OggDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Open(path, &error)) << "\"" << path << "\"";
    EXPECT_FALSE(error.empty()) << "\"" << path << "\" gives a reason";
    float frame[2];
    EXPECT_EQ(decoder.Read(frame, 1), 0u);
  }
  const std::vector<uint8_t> junk(5000, 0x42);
  OggDecoder decoder;
  EXPECT_FALSE(decoder.OpenMemory(junk.data(), junk.size()));
  EXPECT_FALSE(decoder.OpenMemory(nullptr, 10));
}

// The library as the show uses it, through waveOut.
TEST(WindowsAudioLibrary, PlaysTheTrackThroughWaveOutAndFollowsItsSpectrum) {
  ASSERT_EQ(BASS_GetVersion(), 0x00010002u);
  ASSERT_TRUE(BASS_Init(1, 44100, 0, GetForegroundWindow(), nullptr));
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, "tone_stereo.ogg", 0, 0, 0);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, "not_ogg.txt", 0, 0, 0), 0u);
  float spectrum[1024];
  // The return value is a byte count: 1024 floats of 4 bytes make 4096.
  ASSERT_EQ(BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048), 4096u);
  // Magnitudes are not negative, so a peak of 0 means that all 1024 bins are 0.
  EXPECT_EQ(spectrum[PeakBin(spectrum)], 0.0f) << "nothing heard before playing";

  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  // Within a second or so the sound heard is the tone.
  bool heard = false;
  // Polls for at most about 60 * 50 ms = 3 s, which stays within the six-second tone.
  for (int i = 0; i < 60 && !heard; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048), 4096u);
    // The bin alone is not enough: a window only partly filled with the tone can already peak at
    // 93 while its level is still below the 0.5 expected afterwards.
    heard = PeakBin(spectrum) == 93 && spectrum[93] > 0.4f;
  }
  EXPECT_TRUE(heard) << "peak at bin " << PeakBin(spectrum) << " of " << spectrum[PeakBin(spectrum)];
  EXPECT_NEAR(spectrum[93], 0.5, 0.06);
  // Long enough for the system to pass a good stretch on to the device, whose
  // capture the test's runner checks afterwards.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  ASSERT_TRUE(BASS_Stop());
  // Stopping silences the stream but keeps its handle valid, so the call still delivers 4096
  // bytes, and the same handle can be played again.
  ASSERT_EQ(BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048), 4096u);
  EXPECT_EQ(spectrum[PeakBin(spectrum)], 0.0f) << "nothing heard while stopped";
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE)) << "resumes";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(BASS_Free());
  // After BASS_Free the old handle must be refused with -1, unlike the stopped stream above, which
  // still returned data.
  EXPECT_EQ(BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048), DWORD(-1));
  EXPECT_FALSE(BASS_Free()) << "already freed";
  // And again, as a second run in the same process would.
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  EXPECT_TRUE(BASS_Free());
}

// BASS_ChannelPlay returns once the device reports the stream's first
// sample played: the device already holds at least one buffer (1024 frames)
// queued ahead of anything the stream gives it, so by then its position has
// moved on by more than that. The first device opened is number 2.
TEST(WindowsAudioLibrary, PlayReturnsOnceTheDeviceHasPlayedTheFirstSample) {
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, "tone_stereo.ogg", 0, 0, 0);
  ASSERT_NE(stream, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the device runs
  const int64_t before = AudioDevicePlayedFrames(2);
  ASSERT_GE(before, 0) << "the device gives no position";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const int64_t after = AudioDevicePlayedFrames(2);
  EXPECT_GT(after - before, 1024) << "returned after " << ms << " ms";
  EXPECT_LT(ms, 1000.0);
  ASSERT_TRUE(BASS_Free());
  EXPECT_EQ(AudioDevicePlayedFrames(2), -1) << "no device after BASS_Free";
}

}  // namespace
