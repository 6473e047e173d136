// The line field's rules on small canvases: line drawing, the feedback filter,
// the level, the walk, the two modes and the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "linefield/line_field.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)

// A small canvas: the frame, a picture, and a LineField that knows the size
// without having scattered any segments.
struct Canvas {
  // With the default grey of 0x40, lines come out as 0x404040 on a black frame. Nothing here draws
  // from the generator.
  Canvas(int w, int h, uint32_t frameFill = 0, uint32_t grey = 0x40)
      : width(w), height(h), frame(w * h, frameFill), picture(w * h, grey), field(new LineField) {
    field->width = w;
    field->height = h;
  }
  uint32_t& At(int x, int y) { return frame[y * width + x]; }
  uint32_t& GreyAt(int x, int y) { return picture[y * width + x]; }
  void Draw(int x1, int y1, int x2, int y2) {
    field->DrawLine(x1, y1, x2, y2, frame.data(), picture.data());
  }
  void Filter(float level) { field->FeedbackFilter(frame.data(), picture.data(), level); }

  int width, height;
  std::vector<uint32_t> frame, picture;
  std::unique_ptr<LineField> field;
};

// The generator's next values from a given state, computed independently.
std::vector<int32_t> NextDraws(uint32_t state, int n) {
  // The state is a copy, so predicting draws leaves the real generator where it is. From state 1
  // the first step gives 2745024, whose bits 16 to 30 are 41, the first value the sequence test
  // expects.
  std::vector<int32_t> r;
  for (int i = 0; i < n; ++i) {
    state = state * 214013u + 2531011u;
    r.push_back(static_cast<int32_t>((state >> 16) & 0x7FFF));
  }
  return r;
}

// Maps a draw of 0 to 32767 onto [0, 1). Dividing by a power of two is exact, so expected values
// can be compared with EXPECT_EQ.
double U(int32_t r) { return r / 32768.0; }

TEST(RuntimeRand, UnseededStartGivesTheRuntimeSequence) {
  SetRuntimeRandState({});
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int32_t e : expected) EXPECT_EQ(RuntimeRand(), e);
  EXPECT_EQ(GetRuntimeRandState().calls, 10u);
}

// 2147483647.9 and -2147483648.9 still truncate to values that fit in int32. Beyond them, and for
// NaN and the infinities, a plain C++ cast would be undefined, so the result has to be fixed as
// INT32_MIN.
TEST(TruncToInt32, TruncatesTowardZeroAndGivesTheX86ValueOutOfRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    int32_t out;
  } cases[] = {
      {-0.5, 0},          {-1.0, -1},          {2.9, 2},
      {-2.9, -2},         {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e30, INT32_MIN},
      {nan, INT32_MIN},   {inf, INT32_MIN},    {-inf, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncToInt32(c.in), c.out) << "input " << c.in;
}

// Each case: a line on a 10x8 canvas (frame 0, picture grey 0x40 unless set),
// pixels preset to the line's colour, and the pixels the line must write.
struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<Pixel> preset;
  std::vector<Pixel> written;
};

TEST(DrawLine, WritesExactlyTheBresenhamPixelsAndStopsEarly) {
  // The tie case traced: from (0, 0) to (2, 1) the error starts at 2 * 1 - 2 = 0, which already
  // counts as a step, so y moves first and (1, 1) is written. Drawn from the other end the same
  // rule gives (1, 0), so a line and its reverse may differ.
  const LineCase cases[] = {
      {"x2 one past the last column", 0, 0, 10, 3, {}, {}},
      {"y1 above the canvas", 2, -1, 4, 4, {}, {}},
      {"negative x2", 3, 3, -1, 3, {}, {}},
      {"y2 one past the last row", 3, 3, 3, 8, {}, {}},
      {"single point", 5, 5, 5, 5, {}, {{5, 5}}},
      {"single point already coloured", 5, 5, 5, 5, {{5, 5}}, {}},
      {"shallow line", 0, 0, 7, 5, {}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 5}}},
      {"shallow line reversed", 7, 5, 0, 0, {}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 5}}},
      {"tie moves the minor axis at once", 0, 0, 2, 1, {}, {{0, 0}, {1, 1}, {2, 1}}},
      {"reverse covers other pixels", 2, 1, 0, 0, {}, {{2, 1}, {1, 0}, {0, 0}}},
      {"exact diagonal", 1, 1, 4, 4, {}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"steep line upward", 2, 7, 3, 2, {}, {{2, 7}, {2, 6}, {2, 5}, {3, 4}, {3, 3}, {3, 2}}},
      {"stops before a pixel of its colour", 0, 0, 7, 0, {{4, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"start pixel of its colour draws nothing", 0, 0, 7, 0, {{0, 0}}, {}},
  };
  const uint32_t colour = 0x40 * 0x010101u;
  for (const LineCase& c : cases) {
    Canvas canvas(10, 8);
    for (const Pixel& p : c.preset) canvas.At(p.first, p.second) = colour;
    // Copied after the presets are in place, so a preset pixel counts as unchanged background in
    // the comparison below.
    const std::vector<uint32_t> before = canvas.frame;
    canvas.Draw(c.x1, c.y1, c.x2, c.y2);

    std::set<Pixel> expected(c.written.begin(), c.written.end());
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        // Each pixel of the canvas is compared, so a stray write outside the expected set fails as
        // surely as a missing one.
        const uint32_t want = expected.count({x, y}) ? colour : before[y * canvas.width + x];
        EXPECT_EQ(canvas.At(x, y), want) << c.name << ": pixel (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(DrawLine, ColourComesFromThePictureAtTheStartPointOnly) {
  Canvas canvas(10, 8);
  canvas.GreyAt(1, 1) = 0xC3;
  // A different grey at the end point: had the line taken its colour there, the row would read
  // 0x111111.
  canvas.GreyAt(5, 1) = 0x11;
  canvas.Draw(1, 1, 5, 1);
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(canvas.At(x, 1), 0xC3C3C3u) << "x " << x;
}

// A start grey of 0 makes the line colour 0. On a black frame the start pixel already has that
// colour, so the line ends at once; on the grey frame it writes x = 0 to 2 and stops at the black
// pixel at x = 3, leaving 4 to 7 grey.
TEST(DrawLine, BlackStartGreyStopsAtTheFirstBlackPixel) {
  Canvas onBlack(10, 8, 0, 0);
  onBlack.Draw(0, 0, 7, 0);
  for (uint32_t v : onBlack.frame) EXPECT_EQ(v, 0u);

  Canvas onGrey(10, 8, 0x202020, 0);
  onGrey.At(3, 0) = 0;
  onGrey.Draw(0, 0, 7, 0);
  const uint32_t row[] = {0, 0, 0, 0, 0x202020, 0x202020, 0x202020, 0x202020, 0x202020, 0x202020};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(onGrey.At(x, 0), row[x]) << "x " << x;
}

// The stop test compares whole 32-bit words. 0x01404040 is not 0x00404040, so the line overwrites
// that pixel, clears its top byte and goes on to x = 4.
TEST(DrawLine, ATopByteMakesAPixelDifferentFromTheColour) {
  Canvas canvas(10, 8);
  canvas.At(2, 0) = 0x01404040;
  canvas.Draw(0, 0, 4, 0);
  for (int x = 0; x <= 4; ++x) EXPECT_EQ(canvas.At(x, 0), 0x00404040u) << "x " << x;
}

// At level 0 the threshold is 0, which any grey reaches. The filter needs all four diagonal
// neighbours, so it skips the outer rows and columns, and these keep the fill value.
TEST(FeedbackFilter, LevelZeroImposesThePictureOnTheInteriorOnly) {
  Canvas canvas(7, 5, 0xDEADBEEF);
  for (int i = 0; i < 35; ++i) canvas.picture[i] = static_cast<uint32_t>(i * 7);
  canvas.Filter(0.0f);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool border = x == 0 || y == 0 || x == 6 || y == 4;
      const uint32_t want = border ? 0xDEADBEEFu : canvas.GreyAt(x, y) * 0x010101u;
      EXPECT_EQ(canvas.At(x, y), want) << "pixel (" << x << ", " << y << ")";
    }
  }
}

// One interior pixel (1, 1) of a 3x3 canvas, from its four diagonal neighbours.
struct FilterCase {
  const char* name;
  uint32_t corners[4];  // (0,0), (2,0), (0,2), (2,2)
  uint32_t grey;
  float level;
  uint32_t result;
};

TEST(FeedbackFilter, WholeWordArithmeticAndTheExactThreshold) {
  // With a the sum of the corners shifted right by 2 and t = level * 112, a grey g >= t gives g *
  // 0x010101, otherwise (a ^ g) + g. In the second case t is about 134.4, above 0x70 = 112, so the
  // result is (0x90 ^ 0x70) + 0x70 = 0xE0 + 0x70 = 0x150. In the wrapping case the sum is
  // 0xFFFFFFFC, shifted to 0x3FFFFFFF.
  const FilterCase cases[] = {
      {"green bit shifts into blue", {0x100, 0, 0, 0}, 0, 0.5f, 0x40},
      {"xor then add carries into green", {0x90, 0x90, 0x90, 0x90}, 0x70, 1.2f, 0x150},
      {"grey equal to t is imposed", {0x90, 0x90, 0x90, 0x90}, 56, 0.5f, 56 * 0x010101u},
      {"grey just below t is not", {0x90, 0x90, 0x90, 0x90}, 55, 0.5f, (0x90 ^ 55) + 55},
      {"grey 112 is imposed at level 1", {0, 0, 0, 0}, 112, 1.0f, 112 * 0x010101u},
      {"sum wraps modulo 2^32", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0, 1.0f, 0x3FFFFFFF},
      {"top byte survives", {0x04000000, 0, 0, 0}, 0, 1.0f, 0x01000000},
  };
  for (const FilterCase& c : cases) {
    // The centre and the four straight neighbours hold 0x55555555, so a filter that read any of
    // them would give a different result.
    Canvas canvas(3, 3, 0x55555555);
    canvas.At(0, 0) = c.corners[0];
    canvas.At(2, 0) = c.corners[1];
    canvas.At(0, 2) = c.corners[2];
    canvas.At(2, 2) = c.corners[3];
    canvas.GreyAt(1, 1) = c.grey;
    canvas.Filter(c.level);
    EXPECT_EQ(canvas.At(1, 1), c.result) << c.name << std::hex << ": got 0x" << canvas.At(1, 1);
  }
}

TEST(FeedbackFilter, UpperNeighboursAreNewLowerOnesOldOwnValueUnused) {
  Canvas canvas(5, 5, 0, 0);
  // The filter works in place, row by row. (2, 1) becomes 0x400 / 4 = 0x100; (1, 2) then adds that
  // new value to the old 0x400 at (2, 3), giving 0x500 / 4 = 0x140; (2, 3) averages two of those
  // to 0xA0 and ignores its own 0x400.
  canvas.At(1, 0) = 0x400;
  canvas.At(2, 3) = 0x400;
  canvas.Filter(1.0f);
  const uint32_t expected[5][5] = {
      {0, 0x400, 0, 0, 0},
      {0, 0, 0x100, 0, 0},
      {0, 0x140, 0, 0x140, 0},
      {0, 0, 0xA0, 0, 0},
      {0, 0, 0, 0, 0},
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(canvas.At(x, y), expected[y][x]) << std::hex << "pixel (" << x << ", " << y << ")";
}

// A LineField of a given size, scattered by Init, with a fresh generator.
struct Field {
  explicit Field(int w = 64, int h = 48) : frame(w * h, 0), picture(w * h, 0), field(new LineField) {
    // The generator is shared by the whole process, so it is reset before Init draws from it;
    // otherwise the results would depend on which tests ran earlier.
    SetRuntimeRandState({});
    field->Init(w, h);
    spectrum.fill(0.0f);
  }
  void Update(LineFieldMode mode) { field->Update(frame.data(), picture.data(), spectrum.data(), mode); }
  uint64_t Calls() const { return GetRuntimeRandState().calls; }

  std::vector<uint32_t> frame, picture;
  std::array<float, kSpectrumBins> spectrum;
  std::unique_ptr<LineField> field;
};

TEST(LineFieldInit, ScattersEverySegmentOverTheCanvasFromTheLastIndexDown) {
  Field f(640, 480);
  EXPECT_EQ(f.field->segmentCount, 3000);
  EXPECT_EQ(f.field->level, 0.0f);
  EXPECT_EQ(f.field->triggerThreshold, 0.2);
  EXPECT_EQ(f.field->jitterCounter, 1);
  EXPECT_EQ(f.Calls(), 12000u);
  // Segment 2999 gets the first four draws, in the order x1, y1, x2, y2. The first is 41, so x1 is
  // 41 / 32768 * 640, about 0.8.
  const std::vector<int32_t> r = NextDraws(1, 4);
  const LineSegment& last = f.field->segments[2999];
  EXPECT_EQ(last.x1, static_cast<float>(U(r[0]) * 640));
  EXPECT_EQ(last.y1, static_cast<float>(U(r[1]) * 480));
  EXPECT_EQ(last.x2, static_cast<float>(U(r[2]) * 640));
  EXPECT_EQ(last.y2, static_cast<float>(U(r[3]) * 480));
}

// The first case sums to 3 * 0.1 + 4 * 0.25 = 1.3 and is capped at 1, while -0.3 passes through.
// The expected sums are formed in double and rounded to float once; rounding at each step could
// miss by a last bit.
TEST(LineFieldUpdate, LevelFromBins500And12CappedAtOneWithNoLowerBound) {
  const struct {
    float bin500, bin12, level;
  } cases[] = {
      {0.1f, 0.25f, 1.0f},
      {0.0f, 0.0f, 0.0f},
      {0.05f, 0.1f, static_cast<float>(3.0 * 0.05f + 4.0 * 0.1f)},
      {-0.1f, 0.0f, static_cast<float>(3.0 * -0.1f)},
  };
  for (const auto& c : cases) {
    Field f;
    f.spectrum[500] = c.bin500;
    f.spectrum[12] = c.bin12;
    f.Update(RespawnWalk);
    EXPECT_EQ(f.field->level, c.level) << "bins " << c.bin500 << ", " << c.bin12;
  }
}

// Lines are drawn before the filter runs, so at level 0 the picture replaces them everywhere but
// on the border.
TEST(LineFieldUpdate, AtLevelZeroTheInteriorIsThePicture) {
  Field f;
  for (size_t i = 0; i < f.picture.size(); ++i) f.picture[i] = (i * 13) & 0xFF;
  f.Update(JitterWalk);
  for (int y = 1; y < 47; ++y)
    for (int x = 1; x < 63; ++x)
      ASSERT_EQ(f.frame[y * 64 + x], f.picture[y * 64 + x] * 0x010101u) << "pixel (" << x << ", " << y << ")";
}

TEST(LineFieldUpdate, RespawnGivesNewXWhenTheXSpanTruncatesToZero) {
  Field f(640, 480);
  f.field->segmentCount = 1;
  // The x span is -0.7, which truncates to 0, and the y span is 10, so y moves by u * 10 - 5.
  // Draws 0 and 2 belong to the x walk and are spent although they are multiplied by 0; the two
  // new x values therefore come from draws 4 and 5.
  f.field->segments[0] = {100.2f, 50.0f, 100.9f, 60.0f};
  const RuntimeRandState before = GetRuntimeRandState();
  f.Update(RespawnWalk);
  const std::vector<int32_t> r = NextDraws(before.state, 6);
  const LineSegment& s = f.field->segments[0];
  EXPECT_EQ(s.y1, static_cast<float>((U(r[1]) * 10 - 5) + 50.0f));
  EXPECT_EQ(s.y2, static_cast<float>(60.0f - (U(r[3]) * 10 - 5)));
  EXPECT_EQ(s.x1, static_cast<float>(U(r[4]) * 640));
  EXPECT_EQ(s.x2, static_cast<float>(U(r[5]) * 640));
  EXPECT_EQ(GetRuntimeRandState().calls - before.calls, 6u);
}

TEST(LineFieldUpdate, ZeroSpanSegmentsStayPutInJitterWalk) {
  Field f(640, 480);
  // Init leaves the counter at 1, which would add a jitter draw to the count below.
  f.field->jitterCounter = 0;
  // Both spans are under 1 and truncate to 0, so each walk step is u * 0 - 0. JitterWalk has no
  // respawn to move such a segment elsewhere.
  f.field->segments[1234] = {10.1f, 20.2f, 10.7f, 20.9f};
  const LineSegment before = f.field->segments[1234];
  const uint64_t calls = f.Calls();
  f.Update(JitterWalk);
  const LineSegment& after = f.field->segments[1234];
  EXPECT_EQ(after.x1, before.x1);
  EXPECT_EQ(after.y1, before.y1);
  EXPECT_EQ(after.x2, before.x2);
  EXPECT_EQ(after.y2, before.y2);
  EXPECT_EQ(f.Calls() - calls, 3000u * 4 + 1) << "four walk draws per segment and one trigger draw";
}

TEST(LineFieldUpdate, CoordinatesTruncateTowardZeroWhenDrawn) {
  // Row 0 is never touched by the filter, so what the line drew there stays.
  const struct {
    float x1;
    bool drawn;
  } cases[] = {{-0.5f, true}, {-1.0f, false}, {639.9f, true}, {640.0f, false}};
  // -0.5 truncates to column 0 and 639.9 to column 639, so both lines reach pixel 320. -1 and 640
  // are off the canvas, and the whole line is then dropped rather than clipped.
  for (const auto& c : cases) {
    Field f(640, 480);
    std::fill(f.picture.begin(), f.picture.end(), 0x80);
    f.field->segmentCount = 1;
    f.field->segments[0] = {c.x1, 0.0f, 320.0f, 0.0f};
    f.Update(RespawnWalk);
    EXPECT_EQ(f.frame[320], c.drawn ? 0x808080u : 0u) << "x1 " << c.x1;
  }
}

// With the counter at 1 the offset is trunc(u * 1 - 0), which is 0 for any u below 1. The draw is
// still spent, and it shifts each later one.
TEST(LineFieldUpdate, FirstJitterWalkFrameSpendsTheInitialCounterWithoutMoving) {
  Field f(640, 480);
  f.Update(JitterWalk);
  EXPECT_EQ(f.field->jitterCounter, 0);
  EXPECT_EQ(f.Calls(), 12000u + 1 + 3000 * 4 + 1) << "one jitter draw, four walk draws each, one trigger";
}

TEST(LineFieldUpdate, ABurstOfFifteenShakesSegments2999DownTo2985) {
  Field f(640, 480);
  // Each segment is a single point off the canvas: its spans are 0, so the walk cannot move it and
  // only jitter can. A non-zero offset pulls the ends apart, after which the walk moves them too.
  for (LineSegment& s : f.field->segments) s = {-100.0f, -100.0f, -100.0f, -100.0f};
  f.field->jitterCounter = 15;
  const RuntimeRandState before = GetRuntimeRandState();
  f.Update(JitterWalk);
  EXPECT_EQ(f.field->jitterCounter, 0);
  EXPECT_EQ(GetRuntimeRandState().calls - before.calls, 15u + 3000 * 4 + 1);

  // The jitter draw of the k-th segment from the top is draw 5k of the frame.
  const std::vector<int32_t> r = NextDraws(before.state, 5 * 15);
  for (int k = 0; k < 15; ++k) {
    const int c = 15 - k;
    // c / 2 is an integer division: for c = 15 the offset is trunc(u * 15 - 7), from -7 to 7.
    // Short counts often give 0, which is why a segment within the burst may stay put.
    const int32_t j = TruncToInt32(U(r[5 * k]) * c - c / 2);
    const LineSegment& s = f.field->segments[2999 - k];
    const bool moved = s.x1 != -100.0f || s.y1 != -100.0f || s.x2 != -100.0f || s.y2 != -100.0f;
    EXPECT_EQ(moved, j != 0) << "segment " << 2999 - k << " with offset " << j;
  }
  for (int i = 0; i < 2985; ++i) ASSERT_EQ(f.field->segments[i].x1, -100.0f) << "segment " << i;
}

TEST(LineFieldUpdate, RespawnWalkKeepsTheBurstForTheNextJitterWalkFrame) {
  Field f(640, 480);
  f.field->jitterCounter = 9;
  f.field->triggerThreshold = 0.5;
  // Full level would offer the trigger its best chance, yet RespawnWalk neither tests it nor
  // spends the counter.
  f.spectrum[12] = 1.0f;
  f.Update(RespawnWalk);
  EXPECT_EQ(f.field->jitterCounter, 9);
  EXPECT_EQ(f.field->triggerThreshold, 0.5);
}

TEST(LineFieldUpdate, BurstTriggerFollowsTheLevelAndTheRisingThreshold) {
  const struct {
    const char* name;
    float bin12;
    double threshold;
    bool burst;
  } cases[] = {
      {"silence never triggers", 0.0f, 0.2, false},
      {"full level clears the first bar", 1.0f, 0.2, true},
      {"threshold of 120 can no longer be cleared", 1.0f, 120.0, false},
  };
  for (const auto& c : cases) {
    Field f(640, 480);
    // A pending jitter draw would push the trigger draw off index 3000 * 4.
    f.field->jitterCounter = 0;
    f.field->triggerThreshold = c.threshold;
    f.spectrum[12] = c.bin12;
    // Choose a generator state whose trigger draw is not tiny.
    SetRuntimeRandState({123456789u, 0});
    // Set after the Field is built, since its constructor resets the generator and Init draws from
    // it. Draws 0 to 11999 are the walk, 12000 is the trigger and 12001, taken only on a burst, is
    // the length.
    const std::vector<int32_t> r = NextDraws(123456789u, 3000 * 4 + 2);
    f.Update(JitterWalk);
    const double u = U(r[3000 * 4]);
    // Confirms that the chosen state really produces the outcome the case assumes. At full level
    // the scale is 120 and u stays below 1, so a threshold of 120 is out of reach.
    ASSERT_EQ(u * TruncToInt32(f.field->level * 120.0) > c.threshold, c.burst) << c.name;
    if (c.burst) {
      EXPECT_DOUBLE_EQ(f.field->triggerThreshold, c.threshold + 0.02) << c.name;
      // The new length is 0 to 15, so a burst may raise the threshold and still shake nothing.
      EXPECT_EQ(f.field->jitterCounter, TruncToInt32(U(r[3000 * 4 + 1]) * 16)) << c.name;
      EXPECT_EQ(GetRuntimeRandState().calls, 3000u * 4 + 2) << c.name;
    } else {
      EXPECT_EQ(f.field->triggerThreshold, c.threshold) << c.name;
      EXPECT_EQ(f.field->jitterCounter, 0) << c.name;
      EXPECT_EQ(GetRuntimeRandState().calls, 3000u * 4 + 1) << c.name;
    }
  }
}

TEST(LineFieldUpdate, ExtremeDriftAndHostileSpectraStayOnTheCanvas) {
  // Segments far off the canvas or with spans that overflow int32, and
  // spectra that are NaN or infinite: every frame is written inside the
  // canvas only (guard words on both sides stay untouched).
  Field f(64, 48);
  const size_t guard = 4096;
  std::vector<uint32_t> padded(guard + f.frame.size() + guard, 0xA5A5A5A5u);
  uint32_t* frame = padded.data() + guard;
  std::fill(frame, frame + f.frame.size(), 0u);
  // The span of 6e9 does not fit in int32 and truncates to INT32_MIN, so the walk continues with a
  // negative span.
  f.field->segments[0] = {-3e9f, 5.0f, 3e9f, 5.0f};
  f.field->segments[1] = {1e38f, -1e38f, -1e38f, 1e38f};
  f.field->segments[2] = {std::numeric_limits<float>::infinity(), 1.0f, 2.0f, 3.0f};
  f.field->segments[3] = {std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 3.0f};
  const float spectra[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e-45f, -1e30f};
  for (int n = 0; n < 50; ++n) {
    f.spectrum[12] = spectra[n % 5];
    // Five spectra and two modes share no factor, so 50 frames run each of the ten pairs five
    // times.
    f.field->Update(frame, f.picture.data(), f.spectrum.data(), n % 2 ? JitterWalk : RespawnWalk);
  }
  for (size_t i = 0; i < guard; ++i) {
    ASSERT_EQ(padded[i], 0xA5A5A5A5u) << "guard word " << i << " before the frame";
    ASSERT_EQ(padded[guard + f.frame.size() + i], 0xA5A5A5A5u) << "guard word " << i << " after the frame";
  }
}

}  // namespace
