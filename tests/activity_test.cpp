// The visual activity of the show beside its music level: the measures on
// small fixtures, then the committed track and pictures captured whole and
// held to what they were made for (the loud scenes are the busy ones, the
// drop shakes the screen).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "activity.h"

namespace {

TEST(Activity, GreyIsTheLumaOfTheLowThreeBytes) {
  struct Case {
    uint32_t word;
    double grey;
  };
  const Case cases[] = {
      {0x00000000u, 0.0},     {0x00FFFFFFu, 255.0},   {0xFF000000u, 0.0},
      {0x00FF0000u, 76.245},  {0x0000FF00u, 149.685}, {0x000000FFu, 29.07},
      {0x7F808080u, 128.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(activity::Grey(c.word), c.grey, 1e-9) << std::hex << c.word;
}

TEST(Activity, FrameChangeIsTheMeanAbsoluteChangeOfGrey) {
  const uint32_t a[4] = {0x00000000u, 0x00FFFFFFu, 0x01000000u, 0x00101010u};
  const uint32_t b[4] = {0x00FFFFFFu, 0x00000000u, 0x00000000u, 0x00101010u};
  EXPECT_NEAR(activity::FrameChange(a, b, 4), (255.0 + 255.0 + 0.0 + 0.0) / 4, 1e-9)
      << "both directions count, the top byte does not";
  EXPECT_EQ(activity::FrameChange(a, a, 4), 0.0);
  EXPECT_EQ(activity::FrameChange(a, b, 0), 0.0) << "no pixels";
}

TEST(Activity, RankCorrelationOfOrdersAndTies) {
  struct Case {
    std::vector<double> a, b;
    double expected;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, {10, 20, 30, 40}, 1.0},
      {{1, 2, 3, 4}, {0.4, 0.3, 0.2, 0.1}, -1.0},
      {{1, 5, 2, 9}, {1, 100, 2, 1000}, 1.0},        // ranks, not values
      {{1, 2, 2, 3}, {1, 2, 3, 4}, 4.5 / std::sqrt(22.5)},  // a tie takes the mean rank
      {{3, 3, 3}, {1, 2, 3}, 0.0},                   // no spread
      {{1}, {1}, 0.0},                               // too few
      {{1, 2}, {1, 2, 3}, 0.0},                      // unequal lengths
  };
  for (const Case& c : cases) EXPECT_NEAR(activity::RankCorrelation(c.a, c.b), c.expected, 1e-12);
}

// Two scenes of one second each at 60 fps: the first half second of each is
// left out, so a large change at every cut does not count.
TEST(Activity, PerSceneLeavesOutTheFirstHalfSecond) {
  std::vector<activity::Reading> readings;
  for (int n = 0; n < 120; ++n) {
    const bool second = n >= 60;
    const bool leadIn = (n % 60) < 30;
    readings.push_back({n / 60.0, second ? 2 : 1, second ? 0.9f : 0.1f, leadIn ? 99.0 : (second ? 8.0 : 2.0)});
  }
  const std::vector<activity::SceneActivity> scenes = activity::PerScene(readings);
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0].picture, 1);
  EXPECT_EQ(scenes[0].frames, 30);
  EXPECT_DOUBLE_EQ(scenes[0].activity, 2.0);
  EXPECT_NEAR(scenes[0].level, 0.1, 1e-6);
  EXPECT_EQ(scenes[1].picture, 2);
  EXPECT_EQ(scenes[1].frames, 30);
  EXPECT_DOUBLE_EQ(scenes[1].activity, 8.0);
  EXPECT_DOUBLE_EQ(activity::MeanChange(readings, 0.5, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(activity::MeanChange(readings, 5.0, 6.0), 0.0) << "no frames there";
}

// The committed music and pictures, captured as capture renders them: the
// level and the activity rise and fall together across the thirteen scenes,
// the drop shakes the screen, and the capture ends 2 s after the music.
TEST(ActivityOfTheShow, LoudScenesAreTheBusyOnesAndTheDropShakesTheScreen) {
  std::vector<activity::Reading> readings;
  std::string error;
  ASSERT_TRUE(activity::CaptureReadings(SHOW_MUSIC_FILE, &readings, &error)) << error;
  ASSERT_FALSE(readings.empty());
  EXPECT_GT(readings.back().seconds, 61.0) << "the capture's end";
  EXPECT_LT(readings.back().seconds, 64.0) << "the capture's end";
  const std::vector<activity::SceneActivity> scenes = activity::PerScene(readings);
  ASSERT_EQ(scenes.size(), 13u);
  std::vector<double> levels, changes;
  for (const activity::SceneActivity& s : scenes) {
    levels.push_back(s.level);
    changes.push_back(s.activity);
  }
  EXPECT_GE(activity::RankCorrelation(levels, changes), 0.6) << "level against activity over the scenes";
  double drop = -1.0;
  for (const activity::Reading& r : readings) {
    if (r.picture == 2) {
      drop = r.seconds;
      break;
    }
  }
  ASSERT_GT(drop, 9.0);
  EXPECT_GE(activity::MeanChange(readings, drop, drop + 2.0), 2.0 * activity::MeanChange(readings, drop - 4.0, drop))
      << "the 2 s after the drop against the intro's last 4 s";
}

}  // namespace
