// The music track that the show plays, st_t1.ogg at the top of the tree,
// checked through the audio library's own decoder and spectrum: if a
// regenerated track loses the quiet or the loud passages, or the accents of
// the jitter scenes, the show loses its look and these tests fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "level_curve.h"
#include "platform/audio/audio_analysis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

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

TEST_F(MusicTrack, IsStereoAt44100HzAndRunsBetween70And80Seconds) {
  EXPECT_EQ(track_->sourceRate, 44100) << "the show plays the file without resampling";
  EXPECT_EQ(track_->sourceChannels, 2);
  EXPECT_GE(track_->lengthSeconds, 70.0) << "decoded length";
  EXPECT_LE(track_->lengthSeconds, 80.0) << "decoded length";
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

TEST_F(MusicTrack, LevelReachesBothTheQuietAndTheLoudRange) {
  size_t below = 0, above = 0;
  for (float level : *curve_) {
    if (level < 0.2f) ++below;
    if (level > 0.8f) ++above;
  }
  EXPECT_GT(below, curve_->size() / 5) << "readings below 0.2 of " << curve_->size();
  EXPECT_GT(above, curve_->size() / 5) << "readings above 0.8 of " << curve_->size();
}

// Per scene: the quiet scenes let the pictures glow, the loud ones give the
// lines the screen, the jitter scenes stay low between short accents.
TEST_F(MusicTrack, EachSceneHasItsShareOfQuietAndLoud) {
  enum Kind { kQuiet, kLoud, kAccents };
  struct Expectation {
    int picture;
    Kind kind;
  };
  const Expectation expectations[] = {
      {1, kQuiet},  {2, kLoud},     {3, kQuiet},  {5, kAccents}, {6, kLoud},
      {7, kAccents}, {8, kLoud},    {9, kAccents}, {10, kLoud},  {11, kAccents},
      {12, kLoud},  {13, kQuiet},
  };
  for (const Expectation& e : expectations) {
    const levelcurve::SceneStats& s = Scene(e.picture);
    switch (e.kind) {
      case kQuiet:
        EXPECT_GE(s.shareBelow02, 0.8) << "scene " << e.picture << ": share of time below 0.2";
        break;
      case kLoud:
        EXPECT_GE(s.shareAbove08, 0.6) << "scene " << e.picture << ": share of time above 0.8";
        EXPECT_LE(s.shareBelow02, 0.05) << "scene " << e.picture << ": share of time below 0.2";
        break;
      case kAccents:
        EXPECT_GE(s.shareBelow02, 0.4) << "scene " << e.picture << ": share of time below 0.2";
        EXPECT_LE(s.shareAbove08, 0.3) << "scene " << e.picture << ": share of time above 0.8";
        break;
    }
  }
  // Scene 4 builds from quiet to loud.
  const levelcurve::SceneStats& build = Scene(4);
  EXPECT_GE(build.shareBelow02, 0.2) << "scene 4 starts quiet";
  EXPECT_GE(build.max, 0.6) << "scene 4 ends loud";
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
