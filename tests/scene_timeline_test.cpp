// The scene timeline's bounds: every row's first and last millisecond, and
// the pictures' spans read off the same table.
#include <gtest/gtest.h>

#include <cstdint>

#include "timeline/show_pass.h"

namespace {

// Feeds SceneTimeline clock readings in milliseconds together with a current scene and compares
// the scene it returns. The current scene matters only for early readings; later ones set picture
// and mode by the clock. Further tests pass each result into the next call, as a running show
// would, and hold the table from SceneSpans against the same function. The last test covers
// ScenePicture, which turns a scene into its frame.
TEST(SceneTimeline, EachReadingSelectsItsRow) {
  // "Unchanged" rows are checked from a scene the timeline never chooses.
  const Scene current{7, JitterWalk};
  // Up to 4666 the scene comes back as it went in. From 4667 to 9332 picture 7 is kept but its
  // mode turns from JitterWalk to RespawnWalk. Both ends of a row are listed, so a bound that is
  // off by one fails.
  const struct {
    int32_t elapsed;
    Scene next;
  } cases[] = {
      {INT32_MIN, current}, {-1, current}, {0, current}, {4666, current},
      {4667, {7, RespawnWalk}}, {9332, {7, RespawnWalk}},
      {9333, {2, RespawnWalk}}, {14666, {2, RespawnWalk}},
      {14667, {3, RespawnWalk}}, {15666, {3, RespawnWalk}},
      {15667, {4, RespawnWalk}}, {20000, {4, RespawnWalk}},
      {20001, {5, JitterWalk}}, {24000, {5, JitterWalk}},
      {24001, {6, RespawnWalk}}, {28000, {6, RespawnWalk}},
      {28001, {7, JitterWalk}}, {32000, {7, JitterWalk}},
      {32001, {8, RespawnWalk}}, {36000, {8, RespawnWalk}},
      {36001, {9, JitterWalk}}, {40000, {9, JitterWalk}},
      {40001, {10, RespawnWalk}}, {44000, {10, RespawnWalk}},
      {44001, {11, JitterWalk}}, {48000, {11, JitterWalk}},
      {48001, {12, RespawnWalk}}, {52000, {12, RespawnWalk}},
      {52001, {13, RespawnWalk}}, {INT32_MAX, {13, RespawnWalk}},
  };
  for (const auto& c : cases) {
    const Scene got = SceneTimeline(c.elapsed, current);
    EXPECT_TRUE(got == c.next) << "elapsed " << c.elapsed << ": got picture " << got.picture << " mode " << got.mode
                               << ", expected picture " << c.next.picture << " mode " << c.next.mode;
  }
}

TEST(SceneTimeline, TheFirstSceneHoldsUntilTheClockPasses9332) {
  Scene scene = kFirstScene;
  // Crosses the row change at 4667, which must leave kFirstScene equal to itself.
  for (int32_t t : {0, 1000, 4666, 4667, 9332}) {
    scene = SceneTimeline(t, scene);
    EXPECT_TRUE(scene == kFirstScene) << "elapsed " << t << ": picture " << scene.picture;
  }
  EXPECT_EQ(SceneTimeline(9333, scene).picture, 2);
}

TEST(SceneTimeline, ALongPassJumpsOverPictureThree) {
  Scene scene = SceneTimeline(14000, kFirstScene);
  EXPECT_EQ(scene.picture, 2);
  // Picture 3 holds for only 1000 ms, 14667 to 15666. The step from 14000 to 15700 has no reading
  // in it, and the timeline does not catch up on what it missed.
  scene = SceneTimeline(15700, scene);
  EXPECT_EQ(scene.picture, 4) << "a reading past 15666 after one at or below 14666 skips picture 3";
}

TEST(SceneTimeline, EachPicturesSpanIsWhatTheTimelineChoosesFromTheFirstScene) {
  // A run whose clock grows from 0: every reading inside a span, and only
  // those, chooses that span's picture and mode.
  const SceneSpan* spans = SceneSpans();
  for (int32_t i = 0; i < kPictureCount; ++i) {
    const SceneSpan& s = spans[i];
    SCOPED_TRACE(testing::Message() << "picture " << s.picture);
    EXPECT_EQ(s.picture, i + 1);
    // The last span ends at INT32_MAX, so lastMs + 1 cannot be tried; the next span's first
    // reading covers that side for the others.
    for (int32_t t : {s.firstMs, s.lastMs}) {
      const Scene got = SceneTimeline(t, kFirstScene);
      EXPECT_EQ(got.picture, s.picture) << "at " << t;
      EXPECT_EQ(got.mode, s.mode) << "at " << t;
    }
    // The first span has no predecessor: a reading of -1 still returns kFirstScene and so the same
    // picture.
    if (i > 0) {
      EXPECT_NE(SceneTimeline(s.firstMs - 1, kFirstScene).picture, s.picture);
    }
  }
  EXPECT_EQ(spans[0].firstMs, 0);
  // Picture 1's span covers two rows of the timeline, split at 4667, because the picture stays the
  // same across them.
  EXPECT_EQ(spans[0].lastMs, 9332);
  EXPECT_EQ(spans[2].firstMs, 14667);
  EXPECT_EQ(spans[2].lastMs, 15666);
  EXPECT_EQ(spans[kPictureCount - 1].firstMs, 52001);
  EXPECT_EQ(spans[kPictureCount - 1].lastMs, INT32_MAX);
}

TEST(ShowPass, DrawsTheScenesPictureAndFallsBackToTheFirstOutsideTheSet) {
  // Static because of its size. The frames are all zero, but the comparisons below are of
  // addresses, so they still tell one picture from another.
  static GreyPicture pictures[kPictureCount];
  for (int32_t n = 0; n < kPictureCount; ++n) EXPECT_EQ(ScenePicture(pictures, Scene{n + 1, JitterWalk}), pictures[n]);
  for (int32_t n : {0, -1, kPictureCount + 1, INT32_MIN})
    EXPECT_EQ(ScenePicture(pictures, Scene{n, RespawnWalk}), pictures[0]) << "picture " << n;
}

}  // namespace
