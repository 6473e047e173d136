// The spectrum's scale and the Ogg decoder on real files: conversion of other
// rates and channel counts, damaged and hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/testtracks/test_tracks.h"
#include "decoded_audio.h"
#include "analysis/audio_analysis.h"

using namespace audiotest;

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

TEST(MagnitudeSpectrum, FullScaleSineOnABinReadsItsAmplitude) {
  struct Case {
    int bin;
    double amplitude;
    double phase;
  };
  for (const Case c : {Case{10, 1.0, 0.0}, Case{93, 1.0, 1.3}, Case{500, 0.5, 2.0},
                       Case{1000, 0.25, 0.4}}) {
    std::vector<float> mono(2048), spectrum(1024, -1.0f);
    for (int n = 0; n < 2048; ++n)
      mono[size_t(n)] = float(c.amplitude * std::sin(2 * kPi * c.bin * n / 2048.0 + c.phase));
    MagnitudeSpectrum2048(mono.data(), spectrum.data());
    EXPECT_EQ(PeakBin(spectrum.data()), c.bin) << "bin " << c.bin;
    EXPECT_NEAR(spectrum[size_t(c.bin)], c.amplitude, 1e-4) << "bin " << c.bin;
    // Hann: each neighbour holds exactly half, every other bin nothing.
    EXPECT_NEAR(spectrum[size_t(c.bin - 1)], c.amplitude / 2, 1e-4) << "bin " << c.bin;
    EXPECT_NEAR(spectrum[size_t(c.bin + 1)], c.amplitude / 2, 1e-4) << "bin " << c.bin;
    for (int k = 0; k < 1024; ++k) {
      if (std::abs(k - c.bin) > 1) {
        ASSERT_LT(spectrum[size_t(k)], 1e-4) << "bin " << c.bin << " at " << k;
      }
    }
  }
}

TEST(MagnitudeSpectrum, OffsetReadsTwiceAtBinZeroAndSilenceReadsZero) {
  std::vector<float> mono(2048, 0.25f), spectrum(1024, -1.0f);
  MagnitudeSpectrum2048(mono.data(), spectrum.data());
  EXPECT_NEAR(spectrum[0], 0.5f, 1e-5);
  EXPECT_NEAR(spectrum[1], 0.25f, 1e-5);
  EXPECT_LT(spectrum[2], 1e-5);
  std::fill(mono.begin(), mono.end(), 0.0f);
  MagnitudeSpectrum2048(mono.data(), spectrum.data());
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(spectrum[size_t(k)], 0.0f) << "bin " << k;
}

// Each source format is converted to 44100 Hz stereo: at the right length,
// with each tone at its own bin on its own side (not at twice the frequency,
// not swapped), at the level it was written.
TEST(OggDecoder, ConvertsRatesAndChannelsTo44100Stereo) {
  struct Case {
    int rate;
    int channels;
    // Which source channels carry the left tone (bin 40) and the right tone
    // (bin 70); the others are silent. Mono carries the left tone to both.
    int leftChannel;
    int rightChannel;
  };
  const Case cases[] = {
      {44100, 2, 0, 1}, {22050, 1, 0, -1}, {48000, 2, 0, 1}, {96000, 2, 0, 1},
      {8000, 2, 0, 1},  {32000, 6, 0, 2},  // 5.1: front left, front right
      {44100, 3, 0, 2},                    // L C R
  };
  constexpr int kLeftBin = 40, kRightBin = 70;
  constexpr double kSeconds = 0.5;
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    const size_t frames = size_t(c.rate * kSeconds);
    const std::string path = dir.File("tone.ogg");
    ASSERT_TRUE(WriteFile(path, EncodeOgg(c.rate, c.channels, frames, [&](int ch, size_t f) {
                  if (ch == c.leftChannel) return Tone(kLeftBin, 0.5, c.rate, f);
                  if (ch == c.rightChannel) return Tone(kRightBin, 0.5, c.rate, f);
                  return 0.0f;
                })));
    OggDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(path.c_str(), &error)) << error;
    EXPECT_EQ(decoder.sourceRate(), c.rate);
    EXPECT_EQ(decoder.sourceChannels(), c.channels);
    EXPECT_NEAR(decoder.lengthSeconds(), kSeconds, 0.001);
    const std::vector<float> out = ReadAll(decoder);
    const size_t expectedFrames = (frames * 44100 + size_t(c.rate) - 1) / size_t(c.rate);
    EXPECT_EQ(out.size() / 2, expectedFrames);
    ASSERT_GE(out.size() / 2, 8192u);

    const std::vector<float> left = SideSpectrum(out, 4096, 0);
    const std::vector<float> right = SideSpectrum(out, 4096, 1);
    EXPECT_EQ(PeakBin(left.data()), kLeftBin);
    const double level = (c.channels > 2) ? 0.5 / (1 + 0.7071 + (c.channels > 3 ? 0.7071 : 0)) : 0.5;
    EXPECT_NEAR(left[kLeftBin], level, 0.05 * level) << "left level";
    if (c.channels == 1) {
      EXPECT_EQ(PeakBin(right.data()), kLeftBin) << "mono goes to both sides";
      EXPECT_NEAR(right[kLeftBin], level, 0.05 * level);
      EXPECT_LT(left[2 * kLeftBin], 0.01) << "no tone at twice the frequency";
    } else {
      EXPECT_EQ(PeakBin(right.data()), kRightBin);
      EXPECT_NEAR(right[kRightBin], level, 0.05 * level) << "right level";
      EXPECT_LT(left[kRightBin], 0.01 * level) << "right tone leaks into the left";
      EXPECT_LT(right[kLeftBin], 0.01 * level) << "left tone leaks into the right";
    }
  }
}

// Two chained sections of different formats play one after the other, each
// at its own speed.
TEST(OggDecoder, ChainedSectionsOfDifferentRates) {
  TempDir dir;
  std::vector<uint8_t> bytes = EncodeOgg(44100, 2, 22050, [](int, size_t f) {
    return Tone(50, 0.5, 44100, f);
  });
  const std::vector<uint8_t> second = EncodeOgg(
      22050, 1, 11025, [](int, size_t f) { return Tone(120, 0.5, 22050, f); }, 0.7f, 2);
  bytes.insert(bytes.end(), second.begin(), second.end());
  const std::string path = dir.File("chain.ogg");
  ASSERT_TRUE(WriteFile(path, bytes));
  OggDecoder decoder;
  ASSERT_TRUE(decoder.Open(path.c_str()));
  EXPECT_NEAR(decoder.lengthSeconds(), 1.0, 0.001);
  const std::vector<float> out = ReadAll(decoder);
  EXPECT_NEAR(double(out.size() / 2), 44100.0, 64.0) << "half a second of each section";
  EXPECT_EQ(PeakBin(SideSpectrum(out, 8000, 0).data()), 50);
  EXPECT_EQ(PeakBin(SideSpectrum(out, 32000, 0).data()), 120);
  EXPECT_EQ(decoder.sourceRate(), 22050) << "the current section's rate";
}

TEST(OggDecoder, MemoryAndRewindGiveTheSameSamples) {
  TempDir dir;
  const std::vector<uint8_t> bytes = EncodeOgg(48000, 2, 30000, [](int ch, size_t f) {
    return Tone(ch ? 33 : 77, 0.4, 48000, f);
  });
  const std::string path = dir.File("a.ogg");
  ASSERT_TRUE(WriteFile(path, bytes));
  OggDecoder fromFile, fromMemory;
  ASSERT_TRUE(fromFile.Open(path.c_str()));
  ASSERT_TRUE(fromMemory.OpenMemory(bytes.data(), bytes.size()));
  const std::vector<float> a = ReadAll(fromFile);
  const std::vector<float> b = ReadAll(fromMemory);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b) << "file and memory decode differently";
  ASSERT_TRUE(fromFile.Rewind());
  EXPECT_EQ(ReadAll(fromFile), a) << "a second pass differs";
  EXPECT_EQ(fromFile.Read(nullptr, 0), 0u);
  fromFile.Close();
  std::vector<float> block(64);
  EXPECT_EQ(fromFile.Read(block.data(), 32), 0u) << "reads nothing once closed";
}

// What a user might leave under the music file's name: none of it opens,
// none of it blocks.
TEST(OggDecoder, RefusesWhatIsNotAnOggVorbisFile) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("empty.ogg"), {}));
  ASSERT_TRUE(WriteFile(dir.File("text.ogg"), std::vector<uint8_t>(5000, 'x')));
  ASSERT_TRUE(WriteFile(dir.File("novorbis.ogg"), OggWithoutVorbis()));
  ASSERT_EQ(mkdir(dir.File("folder.ogg").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.File("pipe.ogg").c_str(), 0644), 0);
  std::vector<uint8_t> headerOnly = EncodeOgg(44100, 2, 4410, [](int, size_t) { return 0.0f; });
  headerOnly.resize(40);  // cut inside the first header
  ASSERT_TRUE(WriteFile(dir.File("cutheader.ogg"), headerOnly));
  const std::string cases[] = {
      dir.File("missing.ogg"), dir.File("empty.ogg"),  dir.File("text.ogg"),
      dir.File("novorbis.ogg"), dir.File("folder.ogg"), dir.File("pipe.ogg"),
      dir.File("cutheader.ogg"), "/dev/null", "",
  };
  for (const std::string& path : cases) {
    OggDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Open(path.c_str(), &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    std::vector<float> block(64, 9.0f);
    EXPECT_EQ(decoder.Read(block.data(), 32), 0u) << path;
    EXPECT_EQ(decoder.sourceRate(), 0) << path;
  }
  OggDecoder decoder;
  EXPECT_FALSE(decoder.Open(nullptr));
  EXPECT_FALSE(decoder.OpenMemory(nullptr, 10));
  const std::vector<uint8_t> text(100, 'x');
  EXPECT_FALSE(decoder.OpenMemory(text.data(), text.size()));
}

// A truncated file plays what it has; a file damaged in the middle plays on
// past the damage to its end.
TEST(OggDecoder, PlaysWhatItCanOfTruncatedAndDamagedFiles) {
  TempDir dir;
  constexpr size_t kFrames = 88200;  // 2 s
  // Noise makes many small pages, as music does, rather than a few big ones.
  const std::vector<uint8_t> bytes = EncodeOgg(44100, 2, kFrames, [](int ch, size_t f) {
    return Tone(f < kFrames / 2 ? 60 : 90, 0.5, 44100, f) + 0.1f * Noise(f, ch);
  });

  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + ptrdiff_t(bytes.size() / 2));
  ASSERT_TRUE(WriteFile(dir.File("truncated.ogg"), truncated));
  OggDecoder cut;
  ASSERT_TRUE(cut.Open(dir.File("truncated.ogg").c_str()));
  const std::vector<float> cutOut = ReadAll(cut);
  EXPECT_GT(cutOut.size() / 2, kFrames * 3 / 10);
  EXPECT_LT(cutOut.size() / 2, kFrames * 6 / 10);

  std::vector<uint8_t> damaged = bytes;
  for (size_t i = damaged.size() * 4 / 10; i < damaged.size() * 4 / 10 + 1500; ++i)
    damaged[i] = uint8_t(i * 37 + 11);
  ASSERT_TRUE(WriteFile(dir.File("damaged.ogg"), damaged));
  OggDecoder hurt;
  ASSERT_TRUE(hurt.Open(dir.File("damaged.ogg").c_str()));
  const std::vector<float> hurtOut = ReadAll(hurt);
  EXPECT_GT(hurtOut.size() / 2, kFrames * 8 / 10) << "stopped at the damage";
  ASSERT_GT(hurtOut.size() / 2, 4096u);
  EXPECT_EQ(PeakBin(SideSpectrum(hurtOut, hurtOut.size() / 2 - 4096, 0).data()), 90)
      << "the part after the damage";
}

TEST(OggDecoder, OpensAByteRangeOfAFile) {
  TempDir dir;
  const std::vector<uint8_t> track = EncodeOgg(44100, 2, 20000, [](int, size_t f) {
    return Tone(64, 0.5, 44100, f);
  });
  std::vector<uint8_t> file(1000, 'j');
  file.insert(file.end(), track.begin(), track.end());
  file.insert(file.end(), 500, 'k');
  ASSERT_TRUE(WriteFile(dir.File("inside.bin"), file));
  OggDecoder decoder;
  ASSERT_TRUE(decoder.OpenRange(dir.File("inside.bin").c_str(), 1000, track.size()));
  EXPECT_EQ(ReadAll(decoder).size() / 2, 20000u);
  EXPECT_FALSE(decoder.OpenRange(dir.File("inside.bin").c_str(), file.size() + 1, 0));
  EXPECT_FALSE(decoder.OpenRange(dir.File("inside.bin").c_str(), 1000, file.size()));
}

// Where a track stops being heard: a tone, then silence the encoder pads
// with, then (in one case) a second, quiet tone. The decoder is read to its
// end.
TEST(AudibleSeconds, EndsWhereTheLastSoundAbove60DbfsEnds) {
  struct Case {
    const char* name;
    double toneSeconds, amplitude;  // the tone from 0, then silence to 4 s
    double laterTone;               // > 0: a second tone from 3 to 3.5 s of this amplitude
    double expected, tolerance;
  };
  const Case cases[] = {
      {"tone then silence", 1.0, 0.5, 0.0, 1.0, 0.03},
      {"a later quiet tone still counts", 1.0, 0.5, 0.005, 3.5, 0.03},
      {"a later tone under -60 dBFS does not", 1.0, 0.5, 0.0002, 1.0, 0.03},
      {"silent throughout", 0.0, 0.0, 0.0, 0.0, 0.0},
      {"sound to the very end", 4.0, 0.3, 0.0, 4.0, 0.001},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const size_t frames = 4 * 44100;
    const std::string path = dir.File("audible.ogg");
    ASSERT_TRUE(WriteFile(path, EncodeOgg(44100, 2, frames, [&](int, size_t f) {
      const double s = double(f) / 44100;
      if (s < c.toneSeconds) return Tone(40, c.amplitude, 44100, f);
      if (c.laterTone > 0 && s >= 3.0 && s < 3.5) return Tone(40, c.laterTone, 44100, f);
      return 0.0f;
    })));
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str())) << c.name;
    EXPECT_NEAR(AudibleSeconds(decoder), c.expected, c.tolerance) << c.name;
    float frame[2];
    EXPECT_EQ(decoder.Read(frame, 1), 0u) << c.name << ": read to its end";
  }
  OggDecoder closed;
  EXPECT_EQ(AudibleSeconds(closed), 0.0) << "nothing open";
}
