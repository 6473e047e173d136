// The fast line field against the plain model: DrawLine on random lines over
// frames full of the lines' own colours, and whole runs of Update in both
// modes, where every frame, every segment field, the level, the burst state
// and the generator must stay identical, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/row_converter_kernels.h"
#include "linefield/feedback_filter.h"
#include "linefield/frame_hash.h"
#include "isa/isa.h"
#include "linefield/line_field.h"
#include "linefield/segment_walk.h"
#include "tests/fast_support.h"
#include "models/linefield_model.h"

namespace {

uint64_t Hash(const std::vector<uint32_t>& words) {
  return FrameHash(words.data(), static_cast<int32_t>(words.size()));
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every instruction set the line field's vector code can use here, from the
// narrowest; a test runs its cases under each and restores the widest.
std::vector<linefield::Isa> IsasHere() {
  std::vector<linefield::Isa> isas;
  for (linefield::Isa isa : {linefield::Isa::kPlain, linefield::Isa::kSse2, linefield::Isa::kAvx2})
    if (static_cast<int>(isa) <= static_cast<int>(linefield::BestIsa())) isas.push_back(isa);
  return isas;
}

struct IsaScope {
  explicit IsaScope(linefield::Isa isa) { linefield::LimitIsa(isa); }
  ~IsaScope() { linefield::LimitIsa(linefield::BestIsa()); }
};

// Fills a frame with the colours a line on this picture can have, and some
// other words, so that lines stop early at every possible place.
void FillFrameWithLineColours(std::vector<uint32_t>& frame, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<uint32_t> grey(0, 2);
  for (uint32_t& v : frame) v = kind(rng) == 0 ? static_cast<uint32_t>(rng()) : grey(rng) * 0x010101u;
}

TEST(FastDrawLine, MatchesTheModelOnRandomLinesAndCanvases) {
  std::mt19937 rng(31337);
  const struct {
    int w, h, lines;
  } canvases[] = {{13, 7, 4000}, {1, 9, 500}, {9, 1, 500}, {2, 2, 300}, {64, 48, 4000}, {640, 480, 3000}};
  for (const auto& c : canvases) {
    LineField fast;
    ModelLineField model;
    fast.width = model.width = c.w;
    fast.height = model.height = c.h;
    std::vector<uint32_t> picture(c.w * c.h);
    std::uniform_int_distribution<uint32_t> grey(0, 2);
    for (uint32_t& g : picture) g = grey(rng);
    std::vector<uint32_t> expected(c.w * c.h);
    FillFrameWithLineColours(expected, rng);
    fasttest::Guarded actual(expected.size());
    std::copy(expected.begin(), expected.end(), actual.data());

    // End points mostly on the canvas, some one or two pixels off it.
    std::uniform_int_distribution<int32_t> x(-2, c.w + 1), y(-2, c.h + 1);
    for (int i = 0; i < c.lines; ++i) {
      const int32_t x1 = x(rng), y1 = y(rng);
      int32_t x2 = x(rng), y2 = y(rng);
      if (i % 7 == 0) x2 = x1 + (y2 - y1);  // exact diagonals
      if (i % 11 == 0) y2 = y1;            // flat lines
      LineField* f = &fast;  // through the virtual call, as Update makes it
      f->DrawLine(x1, y1, x2, y2, actual.data(), picture.data());
      model.DrawLine(x1, y1, x2, y2, expected.data(), picture.data());
      if (c.w * c.h <= 4096 || i % 100 == 99) {
        ASSERT_EQ(actual.Contents(), expected)
            << c.w << "x" << c.h << ": line " << i << " from (" << x1 << ", " << y1 << ") to (" << x2 << ", "
            << y2 << ")";
      }
      if (i % 500 == 499) FillFrameWithLineColours(expected, rng), std::copy(expected.begin(), expected.end(), actual.data());
    }
    ASSERT_TRUE(actual.CanariesIntact()) << c.w << "x" << c.h << ": a line wrote outside the frame";
  }
}

TEST(FastDrawLine, HugeCoordinatesAreRejectedWithoutTouchingAnything) {
  LineField fast;
  fast.width = 16;
  fast.height = 8;
  fasttest::Guarded frame(16 * 8);
  std::vector<uint32_t> picture(16 * 8, 7);
  std::fill(frame.data(), frame.data() + 16 * 8, 0u);
  const int32_t big[] = {INT32_MIN, INT32_MIN + 1, -1, 16, INT32_MAX};
  for (int32_t v : big) {
    fast.DrawLine(v, 3, 5, 3, frame.data(), picture.data());
    fast.DrawLine(5, v, 5, 3, frame.data(), picture.data());
    fast.DrawLine(5, 3, v, 3, frame.data(), picture.data());
    fast.DrawLine(5, 3, 5, v, frame.data(), picture.data());
  }
  EXPECT_EQ(frame.Contents(), std::vector<uint32_t>(16 * 8, 0u)) << "a rejected line wrote a pixel";
  EXPECT_TRUE(frame.CanariesIntact());
}

// A fast field and a model field run side by side, each with its own frame
// and its own turn on the process-wide generator.
struct SideBySide {
  SideBySide(int32_t w, int32_t h) : frameFast(w * h), frameModel(w * h), picture(w * h), spectrum(kSpectrumBins) {
    SetRuntimeRandState({});
    fast.Init(w, h);
    randFast = GetRuntimeRandState();
    SetRuntimeRandState({});
    model.Init(w, h);
    randModel = GetRuntimeRandState();
  }
  void Update(LineFieldMode mode) {
    SetRuntimeRandState(randFast);
    LineField* f = &fast;
    f->Update(frameFast.data(), picture.data(), spectrum.data(), mode);
    randFast = GetRuntimeRandState();
    SetRuntimeRandState(randModel);
    model.Update(frameModel.data(), picture.data(), spectrum.data(), mode);
    randModel = GetRuntimeRandState();
  }
  // Reports the first difference; true when there is none.
  bool Same(int frameNumber) const {
    if (randFast.state != randModel.state || randFast.calls != randModel.calls) {
      ADD_FAILURE() << "after frame " << frameNumber << ": generator calls " << randFast.calls << ", model "
                    << randModel.calls;
      return false;
    }
    if (!SameBits(fast.level, model.level) || fast.triggerThreshold != model.triggerThreshold ||
        fast.jitterCounter != model.jitterCounter) {
      ADD_FAILURE() << "after frame " << frameNumber << ": level " << fast.level << " / " << model.level
                    << ", threshold " << fast.triggerThreshold << " / " << model.triggerThreshold
                    << ", jitter " << fast.jitterCounter << " / " << model.jitterCounter;
      return false;
    }
    for (int i = 0; i < LineField::kSegmentCapacity; ++i) {
      const LineSegment& a = fast.segments[i];
      const LineSegment& b = model.segments[i];
      if (!SameBits(a.x1, b.x1) || !SameBits(a.y1, b.y1) || !SameBits(a.x2, b.x2) || !SameBits(a.y2, b.y2)) {
        ADD_FAILURE() << "after frame " << frameNumber << ": segment " << i << " is (" << a.x1 << ", " << a.y1
                      << ", " << a.x2 << ", " << a.y2 << "), model (" << b.x1 << ", " << b.y1 << ", " << b.x2
                      << ", " << b.y2 << ")";
        return false;
      }
    }
    if (frameFast != frameModel) {
      ADD_FAILURE() << "after frame " << frameNumber << ": frame hash " << std::hex << Hash(frameFast)
                    << ", model " << Hash(frameModel);
      return false;
    }
    return true;
  }

  LineField fast;
  ModelLineField model;
  RuntimeRandState randFast, randModel;
  std::vector<uint32_t> frameFast, frameModel, picture;
  std::vector<float> spectrum;
};

// Levels spread over 0..1 with some silence and some at the points where the
// filter's threshold meets a whole grey.
void RandomSpectrum(std::vector<float>& spectrum, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0.0f, 0.3f);
  for (float& s : spectrum) s = u(rng);
  switch (rng() % 6) {
    case 0:
      spectrum[12] = spectrum[500] = 0.0f;  // silence: level 0
      break;
    case 1: {
      const float exact = static_cast<float>(rng() % 113) / 112.0f;  // t close to a whole grey
      spectrum[500] = 0.0f;
      spectrum[12] = std::nextafter(exact / 4.0f, (rng() % 2) ? 1.0f : 0.0f);
      break;
    }
    case 2:
      spectrum[500] = 0.0f;
      spectrum[12] = 0.25f;  // level exactly 1
      break;
    default:
      break;  // whatever the random bins give, often above 1
  }
}

TEST(FastUpdate, HundredsOfFramesInBothModesMatchTheModel) {
  for (linefield::Isa isa : IsasHere()) {
    IsaScope scope(isa);
    std::mt19937 rng(4242);
    SideBySide run(kFrameWidth, kFrameHeight);
    fasttest::FillPicture(run.picture.data(), run.picture.size(), rng);
    for (int n = 0; n < 300; ++n) {
      if (n % 100 == 50) fasttest::FillPicture(run.picture.data(), run.picture.size(), rng);  // a new scene
      RandomSpectrum(run.spectrum, rng);
      const LineFieldMode mode = (n / 23) % 2 == 0 ? RespawnWalk : JitterWalk;
      run.Update(mode);
      ASSERT_TRUE(run.Same(n + 1)) << "mode " << mode << ", instruction set " << static_cast<int>(isa);
    }
  }
}

// Each limit runs its own set's code, the plain one included: the segment
// loop, the filter pass and the row kernels in use are that set's, and no
// two sets share one, so a run under a limit tests what it names.
TEST(FastIsa, EachLimitSelectsItsOwnCode) {
  struct Code {
    linefield::Isa isa;
    linefield::SegmentRun walk;
    linefield::FilterPass pass;
    const rowconvert::Kernels* kernels;
  };
  std::vector<Code> codes = {{linefield::Isa::kPlain, linefield::SegmentRunPlain,
                              linefield::FilterPassScalar, &rowconvert::kScalar}};
#if defined(__SSE2__)
  codes.push_back({linefield::Isa::kSse2, linefield::SegmentRunSse2, linefield::FilterPassSse2,
                   &rowconvert::kSse2});
  EXPECT_GE(static_cast<int>(linefield::BestIsa()), static_cast<int>(linefield::Isa::kSse2))
      << "an SSE2 build runs at least its SSE2 code";
#endif
#if defined(ISA_AVX2_BUILT)
  codes.push_back({linefield::Isa::kAvx2, linefield::SegmentRunAvx2, linefield::FilterPassAvx2,
                   &rowconvert::kAvx2});
#endif
  EXPECT_EQ(linefield::HasAvx2(), linefield::BestIsa() == linefield::Isa::kAvx2);
  for (size_t i = 0; i < codes.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      EXPECT_NE(codes[i].walk, codes[j].walk);
      EXPECT_NE(codes[i].pass, codes[j].pass);
      EXPECT_NE(codes[i].kernels->row565, codes[j].kernels->row565);
    }
    if (static_cast<int>(codes[i].isa) > static_cast<int>(linefield::BestIsa())) continue;
    IsaScope scope(codes[i].isa);
    const int isa = static_cast<int>(codes[i].isa);
    EXPECT_EQ(linefield::ActiveIsa(), codes[i].isa) << isa;
    EXPECT_EQ(linefield::ActiveSegmentRun(), codes[i].walk) << isa;
    EXPECT_EQ(linefield::ActiveFilterPass(), codes[i].pass) << isa;
    EXPECT_EQ(&rowconvert::ActiveKernels(), codes[i].kernels) << isa;
  }
}

void HostileRun();

TEST(FastUpdate, SmallCanvasAndHostileSegmentsMatchTheModel) {
  for (linefield::Isa isa : IsasHere()) {
    IsaScope scope(isa);
    SCOPED_TRACE("instruction set " + std::to_string(static_cast<int>(isa)));
    HostileRun();
  }
}

void HostileRun() {
  // Segments far off the canvas, with spans that overflow int32, infinite or
  // NaN, and hostile spectra: both fields must take them the same way.
  std::mt19937 rng(77);
  SideBySide run(37, 23);
  fasttest::FillPicture(run.picture.data(), run.picture.size(), rng);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const LineSegment hostile[] = {{-3e9f, 5.0f, 3e9f, 5.0f},    {1e38f, -1e38f, -1e38f, 1e38f},
                                 {inf, 1.0f, 2.0f, 3.0f},       {nan, 1.0f, 2.0f, 3.0f},
                                 {-0.5f, -0.9f, 36.9f, 22.99f}, {2147483520.0f, -2147483648.0f, 0.0f, 0.0f},
                                 {100.2f, 5.0f, 100.9f, 9.0f},  {-1.0f, 3.0f, 4.0f, 3.0f}};
  for (size_t i = 0; i < std::size(hostile); ++i) {
    run.fast.segments[i] = run.model.segments[i] = hostile[i];
    run.fast.segments[2999 - i] = run.model.segments[2999 - i] = hostile[i];
  }
  const float spectra[] = {nan, inf, -inf, 1e-45f, -1e30f, 0.1f, 0.0f};
  for (int n = 0; n < 300; ++n) {
    std::fill(run.spectrum.begin(), run.spectrum.end(), 0.0f);
    run.spectrum[12] = spectra[n % 7];
    run.spectrum[500] = spectra[(n / 7) % 7];
    run.Update(n % 3 ? JitterWalk : RespawnWalk);
    ASSERT_TRUE(run.Same(n + 1));
  }
}

}  // namespace
