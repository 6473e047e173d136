// The music track that the show plays, st_t1.ogg at the top of the tree,
// checked through the audio library's own decoder and spectrum: if a
// regenerated track loses its form (the quiet intro, the drop, the hit, the
// loud finale that dies away), the accents of the jitter scenes or its
// cleanness at bin 500, the show loses its look and these tests fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "level_curve.h"
#include "analysis/audio_analysis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWindow1024 = 1024;

// The track is decoded and its curve computed once for all tests.
class MusicTrack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    track_ = new levelcurve::Track;
    openError_ = new std::string;
    opened_ = levelcurve::DecodeTrack(SHOW_MUSIC_FILE, track_, openError_);
    curve_ = new std::vector<float>(levelcurve::LevelCurve(track_->mono));
    stats_ = new std::vector<levelcurve::SceneStats>(levelcurve::Summarise(*curve_));
  }
  static void TearDownTestSuite() {
    delete track_;
    delete openError_;
    delete curve_;
    delete stats_;
  }
  void SetUp() override { ASSERT_TRUE(opened_) << SHOW_MUSIC_FILE << ": " << *openError_; }

  static const levelcurve::SceneStats& Scene(int picture) {
    for (const levelcurve::SceneStats& s : *stats_)
      if (s.picture == picture) return s;
    ADD_FAILURE() << "no scene for picture " << picture;
    return stats_->front();
  }

  static inline bool opened_ = false;
  static inline std::string* openError_ = nullptr;
  static inline levelcurve::Track* track_ = nullptr;
  static inline std::vector<float>* curve_ = nullptr;
  static inline std::vector<levelcurve::SceneStats>* stats_ = nullptr;
};

TEST_F(MusicTrack, IsStereoAt44100HzAndRunsAboutAMinute) {
  EXPECT_EQ(track_->sourceRate, 44100) << "the show plays the file without resampling";
  EXPECT_EQ(track_->sourceChannels, 2);
  EXPECT_GE(track_->lengthSeconds, 60.0) << "decoded length";
  EXPECT_LE(track_->lengthSeconds, 63.0) << "decoded length";
  OggDecoder decoder;
  ASSERT_TRUE(decoder.Open(SHOW_MUSIC_FILE));
  EXPECT_NEAR(decoder.lengthSeconds(), track_->lengthSeconds, 0.05)
      << "the stream's own length against the decoded frames";
}

TEST_F(MusicTrack, SamplePeakStaysAtOrBelowMinusOneDbfs) {
  const double peakDb = 20.0 * std::log10(track_->samplePeak);
  EXPECT_LE(peakDb, -1.0) << "sample peak " << track_->samplePeak;
  EXPECT_GT(peakDb, -6.0) << "a track this far under full scale was not mastered";
}

TEST_F(MusicTrack, LevelSpendsAtLeastASixthOfTheTimeQuietAndAsMuchLoud) {
  size_t below = 0, above = 0;
  for (float level : *curve_) {
    if (level < 0.2f) ++below;
    if (level > 0.8f) ++above;
  }
  EXPECT_GE(below, curve_->size() * 15 / 100) << "readings below 0.2 of " << curve_->size();
  EXPECT_GE(above, curve_->size() * 15 / 100) << "readings above 0.8 of " << curve_->size();
}

// Per scene: the loudness sits where the pictures answer it. The intro lets
// its picture glow, the drop, the one-second hit on the dense line drawing
// and the loud sections give the lines the screen, the jitter scenes stay low
// between short accents, the finale is loud.
TEST_F(MusicTrack, EachSceneHasItsShareOfQuietAndLoud) {
  enum Kind { kQuiet, kLoud, kAccents };
  struct Expectation {
    int picture;
    Kind kind;
  };
  const Expectation expectations[] = {
      {1, kQuiet},   {2, kLoud},  {3, kLoud},    {5, kAccents}, {6, kLoud},  {7, kAccents},
      {8, kLoud},    {9, kAccents}, {10, kLoud}, {11, kAccents}, {12, kLoud},
  };
  for (const Expectation& e : expectations) {
    const levelcurve::SceneStats& s = Scene(e.picture);
    switch (e.kind) {
      case kQuiet:
        EXPECT_GE(s.shareBelow02, 0.95) << "scene " << e.picture << ": share of time below 0.2";
        EXPECT_LE(s.max, 0.15) << "scene " << e.picture << ": its darkest greys (17) stay still";
        break;
      case kLoud:
        EXPECT_GE(s.shareAbove08, 0.4) << "scene " << e.picture << ": share of time above 0.8";
        EXPECT_GE(s.mean, 0.7) << "scene " << e.picture << ": mean level";
        EXPECT_LE(s.shareBelow02, 0.1) << "scene " << e.picture << ": share of time below 0.2";
        break;
      case kAccents:
        EXPECT_GE(s.shareBelow02, 0.4) << "scene " << e.picture << ": share of time below 0.2";
        EXPECT_LE(s.shareAbove08, 0.3) << "scene " << e.picture << ": share of time above 0.8";
        break;
    }
  }
  // Scene 4 builds from quiet to loud.
  const levelcurve::SceneStats& build = Scene(4);
  EXPECT_GE(build.shareBelow02, 0.5) << "scene 4 starts quiet";
  EXPECT_GE(build.max, 0.6) << "scene 4 ends loud";
  // The last scene is loud for most of its first five seconds.
  size_t loud = 0, readings = 0;
  for (size_t n = 52 * levelcurve::kReadingsPerSecond; n < 57 * levelcurve::kReadingsPerSecond && n < curve_->size(); ++n) {
    ++readings;
    loud += (*curve_)[n] > 0.8f;
  }
  EXPECT_GE(loud, readings * 6 / 10) << "readings above 0.8 from 52 to 57 s";
}

// A jitter burst starts when u * trunc(level * 120) beats a threshold that
// grows with every burst; only short, high accents keep bursts coming in the
// later jitter scenes.
TEST_F(MusicTrack, JitterScenesHaveAccentsThatStartBursts) {
  for (int picture : {5, 7, 9, 11}) {
    const levelcurve::SceneStats& s = Scene(picture);
    EXPECT_GE(s.accents, 4) << "scene " << picture << ": accents at or above 0.8";
    EXPECT_GE(s.max, 0.95) << "scene " << picture << ": highest level";
    EXPECT_GE(s.bursts, 20) << "scene " << picture << ": bursts at 60 frames per second";
  }
}

// The mono mix in 400 ms blocks (RMS), for the form of the piece.
double BlockRms(const std::vector<float>& mono, double fromSeconds) {
  const size_t from = static_cast<size_t>(fromSeconds * 44100), length = 17640;
  double sum = 0.0;
  for (size_t i = from; i < from + length && i < mono.size(); ++i) sum += double(mono[i]) * mono[i];
  return std::sqrt(sum / length);
}

TEST_F(MusicTrack, TheDropIsTheLoudestMomentSoFar) {
  double before = 0.0, drop = 0.0;
  for (double t = 0.0; t + 0.4 <= 9.33; t += 0.1) before = std::max(before, BlockRms(track_->mono, t));
  for (double t = 9.34; t + 0.4 <= 14.66; t += 0.1) drop = std::max(drop, BlockRms(track_->mono, t));
  EXPECT_GT(drop, 2.0 * before) << "loudest 400 ms of the intro against the drop's";
}

// Right after the hit the music stops dead for a moment: the spectrum is all
// zeros, the level exactly 0, and the show draws the bare picture.
TEST_F(MusicTrack, AfterTheHitComesAMomentOfExactSilence) {
  int zeros = 0;
  for (size_t n = 15 * 60 + 40; n < 16 * 60 && n < curve_->size(); ++n) zeros += (*curve_)[n] == 0.0f;
  EXPECT_GE(zeros, 1) << "readings of exactly 0 between 15.67 and 16 s";
}

// The piece ends on a chord that dies away: audible until about a minute in,
// then at most half a second of silence before the file ends.
TEST_F(MusicTrack, EndsOnAChordThatDiesAwayJustBeforeTheFileEnds) {
  OggDecoder decoder;
  ASSERT_TRUE(decoder.Open(SHOW_MUSIC_FILE));
  const double audible = AudibleSeconds(decoder);
  EXPECT_GE(audible, 59.5) << "the last audible sample";
  EXPECT_LE(audible, 62.0) << "the last audible sample";
  EXPECT_LE(track_->lengthSeconds - audible, 0.5) << "silence at the end of the file";
  // The final chord decays: its level falls from loud to nothing.
  EXPECT_GT((*curve_)[size_t(57.5 * 60)], 0.8f) << "level as the final chord begins";
  EXPECT_LT((*curve_)[size_t((audible - 0.3) * 60)], 0.1f) << "level just before the end";
}

// The four jitter / loud pairs from 20 s to 52 s differ in melody, harmony
// and drums: no section is a copy of another. The bass's middle-C body is the
// same tone in every loud section, so it is taken out first (a second
// difference, which leaves the drums, chords and tune).
TEST_F(MusicTrack, TheFourPairsInTheMiddleAreNotOneLoop) {
  auto correlation = [](double a, double b) {
    const size_t n = 4 * 44100, ia = size_t(a * 44100), ib = size_t(b * 44100);
    const std::vector<float>& m = track_->mono;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = m[ia + i] - 2.0 * m[ia + i + 1] + m[ia + i + 2];
      const double y = m[ib + i] - 2.0 * m[ib + i + 1] + m[ib + i + 2];
      ab += x * y, aa += x * x, bb += y * y;
    }
    return ab / std::sqrt(aa * bb);
  };
  ASSERT_GE(track_->mono.size(), size_t(52 * 44100));
  for (int first = 0; first < 4; ++first) {
    for (int second = first + 1; second < 4; ++second) {
      for (double offset : {0.0, 4.0}) {  // the jitter sections, then the loud ones
        const double a = 20.0 + 8.0 * first + offset, b = 20.0 + 8.0 * second + offset;
        EXPECT_LT(std::fabs(correlation(a, b)), 0.5) << "sections at " << a << " s and " << b << " s";
      }
    }
  }
}

// Bin 500 hears cymbals, hats and noise only: no steady tone stands out of
// its neighbourhood in the track's average spectrum. The stab sections are
// no brighter than the loud ones (power-weighted mean frequency).
TEST_F(MusicTrack, NoToneOnBin500AndStabsNoBrighterThanTheLoudSections) {
  std::vector<double> mean(kWindow1024, 0.0);
  double centroid[2] = {0, 0};
  int blocks[2] = {0, 0};
  int count = 0;
  for (size_t end = 2048; end <= track_->mono.size(); end += 1024) {
    float spectrum[kWindow1024];
    MagnitudeSpectrum2048(&track_->mono[end - 2048], spectrum);
    for (int k = 0; k < kWindow1024; ++k) mean[size_t(k)] += spectrum[k];
    ++count;
    const double seconds = double(end) / 44100.0;
    if (seconds < 20.0 || seconds >= 52.0) continue;
    const int kind = int((seconds - 20.0) / 4.0) % 2;  // 0: stabs, 1: loud
    double weighted = 0, power = 0;
    for (int k = 1; k < kWindow1024; ++k) {
      const double p = double(spectrum[k]) * spectrum[k];
      weighted += p * k * 44100.0 / 2048.0;
      power += p;
    }
    if (power > 0) centroid[kind] += weighted / power, ++blocks[kind];
  }
  double around = 0;
  int n = 0;
  for (int k = 480; k <= 520; ++k)
    if (k < 497 || k > 503) around += mean[size_t(k)], ++n;
  EXPECT_LT(mean[500] / count, 2.0 * around / n / count) << "bin 500 against bins 480-520";
  ASSERT_GT(blocks[0], 0);
  ASSERT_GT(blocks[1], 0);
  EXPECT_LE(centroid[0] / blocks[0], centroid[1] / blocks[1]) << "mean frequency, stab sections against loud ones (Hz)";
}

// The level itself, on signals whose spectrum is known: a sine centred on bin
// 12 or 500 reads its amplitude there (the audio library's scale).
TEST(MusicLevel, FollowsTheFormulaOnBinCentredSines) {
  struct Case {
    double amplitude12, amplitude500, expected;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0}, {0.1, 0.0, 0.4}, {0.0, 0.1, 0.3}, {0.05, 0.1, 0.5}, {0.25, 0.1, 1.0},
  };
  for (const Case& c : cases) {
    std::vector<float> mono(6000);
    for (size_t i = 0; i < mono.size(); ++i) {
      double n = static_cast<double>(i);
      mono[i] = static_cast<float>(c.amplitude12 * std::sin(2 * kPi * 12 * n / 2048) +
                                   c.amplitude500 * std::sin(2 * kPi * 500 * n / 2048));
    }
    EXPECT_NEAR(levelcurve::LevelAt(mono, 5000), c.expected, 0.01)
        << "sines " << c.amplitude12 << " on bin 12 and " << c.amplitude500 << " on bin 500";
  }
}

TEST(MusicLevel, WindowEndsAtTheReadingAndSilenceComesBeforeTheTrack) {
  // A tone that starts at sample 10000: a window ending before it reads
  // nothing, one ending 2048 samples after it reads the full tone.
  std::vector<float> mono(20000, 0.0f);
  for (size_t i = 10000; i < mono.size(); ++i)
    mono[i] = static_cast<float>(0.2 * std::sin(2 * kPi * 12 * static_cast<double>(i) / 2048));
  EXPECT_NEAR(levelcurve::LevelAt(mono, 10000), 0.0, 1e-6) << "window ending where the tone starts";
  EXPECT_NEAR(levelcurve::LevelAt(mono, 12048), 0.8, 0.01) << "window filled by the tone";
  EXPECT_NEAR(levelcurve::LevelAt(mono, 100), 0.0, 1e-6) << "window reaching before the start";
  EXPECT_NEAR(levelcurve::LevelAt(mono, 30000), 0.0, 1e-6) << "window past the end";
}

TEST(MusicLevel, ScenesChangeAtTheShowsBounds) {
  struct Case {
    int elapsedMs, picture;
  };
  const Case cases[] = {{0, 1},       {9332, 1},  {9333, 2},  {14666, 2}, {14667, 3},
                        {15666, 3},   {15667, 4}, {20000, 4}, {20001, 5}, {48001, 12},
                        {52000, 12},  {52001, 13}, {900000, 13}};
  for (const Case& c : cases)
    EXPECT_EQ(levelcurve::Scenes()[static_cast<size_t>(levelcurve::SceneAt(c.elapsedMs))].picture, c.picture)
        << "at " << c.elapsedMs << " ms";
}

}  // namespace
