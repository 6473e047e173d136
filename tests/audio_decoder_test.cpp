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

// The sample heard at a moment, from the rule: sample s sounds during
// [s / 44100, (s + 1) / 44100) s, so at t it is floor(t * 44100), toward minus
// infinity before sample 0; a frame's moment is n / fps exactly.
TEST(SampleHeard, AtAMillisecondAndAtACaptureFrame) {
  struct AtMs {
    int64_t ms, sample;
  };
  for (const AtMs c : {AtMs{0, 0}, AtMs{1, 44}, AtMs{10, 441}, AtMs{16, 705}, AtMs{1000, 44100},
                       AtMs{-1, -45}, AtMs{-10, -441}, AtMs{60000, 2646000},
                       AtMs{86400000, 3810240000}})
    EXPECT_EQ(SampleHeardAtMs(c.ms), c.sample) << c.ms << " ms";
  struct AtFrame {
    int64_t frame;
    int fps;
    int64_t sample;
  };
  for (const AtFrame c :
       {AtFrame{0, 60, 0}, AtFrame{1, 60, 735}, AtFrame{2, 60, 1470}, AtFrame{59, 60, 43365},
        AtFrame{3600, 60, 2646000}, AtFrame{1, 30, 1470}, AtFrame{1, 24, 1837},
        AtFrame{3, 24, 5512}, AtFrame{1, 7, 6300}, AtFrame{1, 1000, 44}, AtFrame{-1, 60, -735},
        AtFrame{-1, 24, -1838}, AtFrame{5, 0, 0}})
    EXPECT_EQ(SampleHeardAtFrame(c.frame, c.fps), c.sample)
        << "frame " << c.frame << " at " << c.fps << " fps";
  // A frame at 1000 fps is a millisecond; at 60 fps its moment lies up to a
  // millisecond after its clock reading of floor(n * 1000 / 60) ms.
  for (int64_t n = -3000; n <= 3000; ++n) ASSERT_EQ(SampleHeardAtFrame(n, 1000), SampleHeardAtMs(n)) << n;
  for (int64_t n = 0; n <= 3000; ++n) {
    const int64_t ahead = SampleHeardAtFrame(n, 60) - SampleHeardAtMs(n * 1000 / 60);
    ASSERT_TRUE(ahead >= 0 && ahead <= 44) << "frame " << n << ": " << ahead << " samples";
  }
}

// The window is the 2048 samples before the one heard, zeros outside what the
// caller holds, and the caller is asked for nothing outside it.
TEST(SampleHeard, WindowIsTheSamplesBeforeTheHeardOne) {
  struct Case {
    int64_t heard, first, end;
  };
  for (const Case c : {Case{2048, 0, 5000}, Case{10, 0, 5000}, Case{-100, 0, 5000},
                       Case{4000, 3000, 3500}, Case{9000, 0, 5000}, Case{2048, 0, 2048}}) {
    std::vector<float> window(2049, -1.0f);  // one canary after the window
    bool outside = false;
    HeardWindow(c.heard, c.first, c.end, window.data(), [&](int64_t j) {
      if (j < c.first || j >= c.end) outside = true;
      return float(j) + 0.5f;
    });
    EXPECT_FALSE(outside) << "heard " << c.heard;
    for (int n = 0; n < 2048; ++n) {
      const int64_t j = c.heard - 2048 + n;
      const float want = (j >= c.first && j < c.end) ? float(j) + 0.5f : 0.0f;
      ASSERT_EQ(window[size_t(n)], want) << "heard " << c.heard << ", index " << n;
    }
    EXPECT_EQ(window[2048], -1.0f) << "written past the window";
  }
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
