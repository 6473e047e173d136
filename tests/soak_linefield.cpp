// A soak of the line field under hostile input: thousands of frames in both
// modes (and modes the show never passes) with spectra that are negative,
// huge, infinite, NaN or denormal, segments thrown far off the canvas or to
// coordinates and spans whose truncation overflows int32, and a burst counter
// and trigger threshold set to absurd values. The frame, the picture and the
// spectrum each sit in memory with an inaccessible page right before and right
// after them (canary words fill any gap to the page edge), so one pixel read
// or written outside them ends the test at once; in the sanitizer build every
// conversion and every access is checked besides.
//
// Two parts: on canvases from 1x1 up to 640x480 the fast line field runs in
// lockstep with the plain model (models/linefield_model.h) and must agree bit
// for bit, NaNs included; then the show's canvas alone runs many more frames.
// SHOW_SOAK_FRAMES sets the length of the second part (default 12000).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "linefield/line_field.h"
#include "models/linefield_model.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
constexpr uint32_t kGapCanary = 0x5EA1ED00u;

// `count` words that end exactly at an inaccessible page and start after
// another one; the words between the lower page and the start hold a canary.
class GuardedWords {
 public:
  explicit GuardedWords(size_t count) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = count * sizeof(uint32_t);
    inner_ = (bytes + page_ - 1) / page_ * page_;
    void* base = mmap(nullptr, inner_ + 2 * page_, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(base);
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + page_ + inner_, page_, PROT_NONE);
    words_ = reinterpret_cast<uint32_t*>(base_ + page_ + inner_ - bytes);
    gap_ = (inner_ - bytes) / sizeof(uint32_t);
    for (size_t i = 0; i < gap_; ++i) reinterpret_cast<uint32_t*>(base_ + page_)[i] = kGapCanary;
  }
  ~GuardedWords() {
    if (base_) munmap(base_, inner_ + 2 * page_);
  }
  GuardedWords(const GuardedWords&) = delete;
  GuardedWords& operator=(const GuardedWords&) = delete;

  bool ok() const { return base_ != nullptr; }
  uint32_t* words() { return words_; }
  float* floats() { return reinterpret_cast<float*>(words_); }
  // Index of a gap word that lost its canary, or -1.
  long DamagedGap() const {
    const uint32_t* gap = reinterpret_cast<const uint32_t*>(base_ + page_);
    for (size_t i = 0; i < gap_; ++i)
      if (gap[i] != kGapCanary) return long(i);
    return -1;
  }

 private:
  size_t page_ = 4096, inner_ = 0, gap_ = 0;
  uint8_t* base_ = nullptr;
  uint32_t* words_ = nullptr;
};

// The soak's own generator, apart from the line field's RuntimeRand.
struct Dice {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 33);
  }
  template <typename T, size_t N>
  T Pick(const T (&table)[N]) { return table[Next() % N]; }
};

const float kHostileBins[] = {
    0.0f, -0.0f, 0.1f, 0.25f, 0.2499f, 1.0f, 7.5f, -0.5f, -1e30f, 1e30f, kMax, -kMax,
    kInf, -kInf, kNaN, -kNaN, kDenormal, -kDenormal, 1e-40f, 3.4e38f, 0.3333f,
};

// Coordinates: on the canvas, at and just past its edges, where truncation
// still fits int32 and where it does not, and beyond every finite value.
const float kHostileCoordinates[] = {
    0.0f, -0.0f, -0.5f, -0.99f, -1.0f, 0.5f, 3.0f, 639.9f, 640.0f, 479.5f, 480.0f,
    1e6f, -1e6f, 2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f,
    4.2e9f, -4.2e9f, 1e20f, -1e20f, 3e38f, -3e38f, kMax, -kMax, kInf, -kInf, kNaN,
    kDenormal, -kDenormal,
};

const int32_t kHostileCounters[] = {0, 1, 15, 16, 1000, 1 << 20, INT32_MAX, -1, -5, INT32_MIN};
const double kHostileThresholds[] = {0.2, 0.0, -1.0, 119.99, 120.0, 1e300, -1e300,
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN()};
const int32_t kModes[] = {JitterWalk, RespawnWalk, JitterWalk, RespawnWalk, 2, -1, INT32_MIN};

// The same values, or NaN in both (the NaN's payload may differ).
bool SameFloat(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}
bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// A canvas with guarded frame, picture and spectrum, and a field on it.
template <typename Field>
struct Rig {
  Rig(int32_t w, int32_t h)
      : width(w), height(h), frame(size_t(w) * size_t(h)), picture(size_t(w) * size_t(h)),
        spectrum(1024) {}
  bool ok() const { return frame.ok() && picture.ok() && spectrum.ok(); }
  int32_t width, height;
  GuardedWords frame, picture, spectrum;
  Field field;
};

// Fills a picture with greys of every kind: black, white, a ramp, words past
// 255 (the field treats greys as whole words).
void PaintPicture(uint32_t* picture, size_t n, Dice& dice) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = dice.Next();
    picture[i] = (r % 7 == 0) ? 0xFFFFFFFFu : (r % 3 == 0) ? 0u : (r >> 8) & 0xFF;
  }
}

// Throws the field into a hostile state; the same dice give the same state.
void Disturb(LineField& f, Dice& dice, bool touchCount) {
  const int n = 1 + int(dice.Next() % 40);
  for (int i = 0; i < n; ++i) {
    LineSegment& s = f.segments[dice.Next() % LineField::kSegmentCapacity];
    s = {dice.Pick(kHostileCoordinates), dice.Pick(kHostileCoordinates),
         dice.Pick(kHostileCoordinates), dice.Pick(kHostileCoordinates)};
  }
  if (dice.Next() % 4 == 0) f.jitterCounter = dice.Pick(kHostileCounters);
  if (dice.Next() % 4 == 0) f.triggerThreshold = dice.Pick(kHostileThresholds);
  if (touchCount && dice.Next() % 8 == 0) {
    static const int32_t kCounts[] = {-1, 0, 1, 2999, 3000, 3001, INT32_MAX, INT32_MIN};
    f.segmentCount = dice.Pick(kCounts);
  }
}

void HostileSpectrum(float* spectrum, Dice& dice) {
  spectrum[12] = dice.Pick(kHostileBins);
  spectrum[500] = dice.Pick(kHostileBins);
  spectrum[dice.Next() % 1024] = dice.Pick(kHostileBins);
}

// Asserts that nothing was written in the gaps before the three blocks.
template <typename Field>
void ExpectGapsIntact(const Rig<Field>& rig, const std::string& where) {
  EXPECT_EQ(rig.frame.DamagedGap(), -1) << "written before the frame, " << where;
  EXPECT_EQ(rig.picture.DamagedGap(), -1) << "written before the picture, " << where;
  EXPECT_EQ(rig.spectrum.DamagedGap(), -1) << "written before the spectrum, " << where;
}

struct CanvasCase {
  int32_t width, height, frames;
};

// Fast and plain model in lockstep: the same generator state before each
// step, then every field, every pixel and the generator must agree.
TEST(LineFieldSoak, FastFieldAgreesWithTheModelUnderHostileInputOnEveryCanvas) {
  const CanvasCase cases[] = {{1, 1, 120}, {2, 2, 120}, {3, 3, 120}, {4, 3, 120}, {5, 7, 120},
                              {9, 3, 120}, {17, 5, 120}, {33, 4, 120}, {64, 48, 200},
                              {640, 480, 40}};
  for (const CanvasCase& c : cases) {
    const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(where);
    auto fast = std::make_unique<Rig<LineField>>(c.width, c.height);
    auto model = std::make_unique<Rig<ModelLineField>>(c.width, c.height);
    ASSERT_TRUE(fast->ok() && model->ok());
    const size_t pixels = size_t(c.width) * size_t(c.height);
    Dice paint{uint64_t(c.width) * 977 + uint64_t(c.height)};
    PaintPicture(fast->picture.words(), pixels, paint);
    std::memcpy(model->picture.words(), fast->picture.words(), pixels * 4);

    const RuntimeRandState start = GetRuntimeRandState();
    fast->field.Init(c.width, c.height);
    const RuntimeRandState afterFast = GetRuntimeRandState();
    SetRuntimeRandState(start);
    model->field.Init(c.width, c.height);
    ASSERT_EQ(GetRuntimeRandState().state, afterFast.state);

    Dice dice{uint64_t(c.width) * 31 + uint64_t(c.height) * 7 + 1};
    for (int32_t n = 0; n < c.frames; ++n) {
      // The same hostile changes to both (the model does not clamp the
      // segment count, so that one is left alone here).
      Dice copy = dice;
      if (n % 3 == 0) {
        Disturb(fast->field, dice, false);
        Disturb(model->field, copy, false);
      }
      copy = dice;
      HostileSpectrum(fast->spectrum.floats(), dice);
      HostileSpectrum(model->spectrum.floats(), copy);
      const LineFieldMode mode = LineFieldMode(dice.Pick(kModes));

      const RuntimeRandState before = GetRuntimeRandState();
      fast->field.Update(fast->frame.words(), fast->picture.words(), fast->spectrum.floats(), mode);
      const RuntimeRandState fastAfter = GetRuntimeRandState();
      SetRuntimeRandState(before);
      model->field.Update(model->frame.words(), model->picture.words(), model->spectrum.floats(),
                          mode);
      ASSERT_EQ(GetRuntimeRandState().calls, fastAfter.calls) << "draws differ at frame " << n;

      ASSERT_TRUE(SameFloat(fast->field.level, model->field.level))
          << "level at frame " << n << ": " << fast->field.level << " vs " << model->field.level;
      ASSERT_TRUE(SameDouble(fast->field.triggerThreshold, model->field.triggerThreshold))
          << "threshold at frame " << n;
      ASSERT_EQ(fast->field.jitterCounter, model->field.jitterCounter) << "counter at frame " << n;
      for (int32_t i = 0; i < LineField::kSegmentCapacity; ++i) {
        const LineSegment& a = fast->field.segments[i];
        const LineSegment& b = model->field.segments[i];
        ASSERT_TRUE(SameFloat(a.x1, b.x1) && SameFloat(a.y1, b.y1) && SameFloat(a.x2, b.x2) &&
                    SameFloat(a.y2, b.y2))
            << "segment " << i << " at frame " << n << ": (" << a.x1 << ", " << a.y1 << ", "
            << a.x2 << ", " << a.y2 << ") vs (" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", "
            << b.y2 << ")";
      }
      if (std::memcmp(fast->frame.words(), model->frame.words(), pixels * 4) != 0) {
        size_t i = 0;
        while (fast->frame.words()[i] == model->frame.words()[i]) ++i;
        FAIL() << "pixel (" << i % size_t(c.width) << ", " << i / size_t(c.width)
               << ") at frame " << n << ": " << std::hex << fast->frame.words()[i] << " vs "
               << model->frame.words()[i];
      }
    }
    ExpectGapsIntact(*fast, where);
    ExpectGapsIntact(*model, where);
  }
}

// Lines with end points anywhere in int32 on a canvas whose neighbours are
// inaccessible: one with an end point off the canvas leaves the frame as it
// was; none writes outside it.
TEST(LineFieldSoak, LinesWithEndPointsAnywhereInInt32) {
  constexpr int32_t kW = 64, kH = 48;
  Rig<LineField> rig(kW, kH);
  ASSERT_TRUE(rig.ok());
  rig.field.width = kW;
  rig.field.height = kH;
  Dice dice{99};
  PaintPicture(rig.picture.words(), size_t(kW) * kH, dice);
  const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -65536, -kW, -1, 0, 1, kW - 1, kW, kW + 1,
                           kH - 1, kH, kH + 1, 65535, INT32_MAX - 1, INT32_MAX};
  std::vector<uint32_t> before(size_t(kW) * kH);
  int offCanvas = 0;
  for (int n = 0; n < 40000; ++n) {
    int32_t v[4];
    for (int k = 0; k < 4; ++k) {
      const int32_t bound = k % 2 ? kH : kW;
      v[k] = dice.Next() % 3 == 0 ? dice.Pick(edges) : int32_t(dice.Next() % uint32_t(bound));
    }
    const bool inside = v[0] >= 0 && v[0] < kW && v[2] >= 0 && v[2] < kW && v[1] >= 0 &&
                        v[1] < kH && v[3] >= 0 && v[3] < kH;
    if (!inside) std::memcpy(before.data(), rig.frame.words(), before.size() * 4);
    rig.field.DrawLine(v[0], v[1], v[2], v[3], rig.frame.words(), rig.picture.words());
    if (!inside) {
      ++offCanvas;
      ASSERT_EQ(std::memcmp(before.data(), rig.frame.words(), before.size() * 4), 0)
          << "a line from (" << v[0] << ", " << v[1] << ") to (" << v[2] << ", " << v[3]
          << ") with an end point off the canvas changed the frame";
    }
    // Now and then the filter at a hostile level, so that lines meet a
    // changing frame.
    if (n % 500 == 0)
      rig.field.FeedbackFilter(rig.frame.words(), rig.picture.words(), dice.Pick(kHostileBins));
  }
  EXPECT_GT(offCanvas, 5000);
  ExpectGapsIntact(rig, "64x48");
  // A field that was never given a canvas draws and filters nothing.
  LineField empty;
  empty.DrawLine(0, 0, 0, 0, rig.frame.words(), rig.picture.words());
  empty.FeedbackFilter(rig.frame.words(), rig.picture.words(), 0.0f);
}

// The show's canvas for many frames, the fast field alone, with hostile
// spectra every frame and the state thrown about now and then, the segment
// count included. Every frame's interior must be the filter's (a frame at a
// level that imposes the whole picture shows the picture's greys).
TEST(LineFieldSoak, ShowCanvasForThousandsOfHostileFrames) {
  int frames = 12000;
  if (const char* env = std::getenv("SHOW_SOAK_FRAMES")) frames = std::max(1, std::atoi(env));
  auto rig = std::make_unique<Rig<LineField>>(kFrameWidth, kFrameHeight);
  ASSERT_TRUE(rig->ok());
  Dice dice{2024};
  PaintPicture(rig->picture.words(), size_t(kFramePixels), dice);
  rig->field.Init(kFrameWidth, kFrameHeight);
  int imposedChecks = 0;
  for (int n = 0; n < frames; ++n) {
    if (n % 7 == 0) Disturb(rig->field, dice, true);
    if (n % 101 == 0) rig->field.Init(kFrameWidth, kFrameHeight);  // back among the canvas
    HostileSpectrum(rig->spectrum.floats(), dice);
    float* spectrum = rig->spectrum.floats();
    const LineFieldMode mode = LineFieldMode(dice.Pick(kModes));
    rig->field.Update(rig->frame.words(), rig->picture.words(), spectrum, mode);
    if (rig->field.segmentCount != LineField::kSegmentCapacity) rig->field.segmentCount = 3000;
    // A level of 0 or below (or -inf) imposes every interior pixel.
    const float level = rig->field.level;
    if (level <= 0.0f && n % 50 == 0) {
      ++imposedChecks;
      const uint32_t* frame = rig->frame.words();
      const uint32_t* picture = rig->picture.words();
      for (int32_t y = 1; y < kFrameHeight - 1; y += 37)
        for (int32_t x = 1; x < kFrameWidth - 1; ++x)
          ASSERT_EQ(frame[y * kFrameWidth + x], picture[y * kFrameWidth + x] * 0x010101u)
              << "(" << x << ", " << y << ") at level " << level << ", frame " << n;
    }
  }
  EXPECT_GT(imposedChecks, 0) << "no frame at level 0 or below was looked at";
  ExpectGapsIntact(*rig, "640x480");
}

}  // namespace
