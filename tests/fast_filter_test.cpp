// The vectorised feedback filter against the plain model: every pass this
// processor runs, on random frames and pictures, at levels whose threshold
// falls on, just beside, below and above the greys, on odd widths that leave
// a tail after the last full block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "linefield/feedback_filter.h"
#include "isa/isa.h"
#include "linefield/line_field.h"
#include "tests/fast_support.h"
#include "models/linefield_model.h"

namespace {

using fasttest::Guarded;

struct Pass {
  std::string name;
  linefield::FilterPass run;
};

// Every pass that can run here, and the one LineField chooses.
std::vector<Pass> Passes() {
  std::vector<Pass> passes = {{"scalar", linefield::FilterPassScalar}};
#if defined(__SSE2__)
  passes.push_back({"sse2", linefield::FilterPassSse2});
#endif
#if defined(ISA_AVX2_BUILT)
  if (linefield::HasAvx2()) passes.push_back({"avx2", linefield::FilterPassAvx2});
#endif
  return passes;
}

float Next(float f, float toward) { return std::nextafter(f, toward); }

// Levels at and beside the points where t = level * 112 is a whole grey, the
// ends of the range and what the range does not allow.
std::vector<float> Levels() {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> levels = {0.0f, -0.0f, 1.0f, -0.25f, -inf, inf,
                               std::numeric_limits<float>::quiet_NaN(), 1e-30f, 3.0f};
  // 1/16 -> t = 7, 3/16 -> 21, 0.25 -> 28, 0.5 -> 56, 0.625 -> 70, 1 -> 112.
  for (float exact : {0.0625f, 0.1875f, 0.25f, 0.5f, 0.625f, 1.0f}) {
    levels.push_back(exact);
    levels.push_back(Next(exact, 0.0f));
    levels.push_back(Next(exact, 2.0f));
  }
  return levels;
}

// Runs the model and one pass on the same frame and compares; returns false
// on the first difference, having reported it.
bool SameAsModel(const Pass& pass, int w, int h, const std::vector<uint32_t>& frame,
                 const std::vector<uint32_t>& picture, float level) {
  ModelLineField model;
  model.width = w;
  model.height = h;
  std::vector<uint32_t> expected = frame;
  model.FeedbackFilter(expected.data(), picture.data(), level);

  Guarded actual(frame.size());
  std::copy(frame.begin(), frame.end(), actual.data());
  pass.run(actual.data(), picture.data(), w, h,
           linefield::GreyThresholdFor(static_cast<double>(level) * 112.0));

  EXPECT_TRUE(actual.CanariesIntact()) << pass.name << " wrote outside the frame, " << w << "x" << h;
  const std::vector<uint32_t> got = actual.Contents();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != expected[i]) {
      ADD_FAILURE() << pass.name << " " << w << "x" << h << " level " << level << ": pixel ("
                    << i % w << ", " << i / w << ") expected 0x" << std::hex << expected[i]
                    << " got 0x" << got[i] << " (grey 0x" << picture[i] << ")";
      return false;
    }
  }
  return !::testing::Test::HasFailure();
}

TEST(FastFilter, EveryPassMatchesTheModelOnRandomFramesAtEveryLevel) {
  std::mt19937 rng(2024);
  const struct {
    int w, h;
  } sizes[] = {{640, 480}, {3, 3}, {4, 5}, {5, 4}, {6, 3}, {9, 4}, {10, 5}, {11, 3},
               {12, 4}, {17, 5}, {18, 6}, {19, 3}, {33, 4}, {37, 5}, {2, 9}, {9, 2}, {1, 1}, {0, 0}};
  const std::vector<float> levels = Levels();
  for (const Pass& pass : Passes()) {
    for (const auto& size : sizes) {
      const size_t n = static_cast<size_t>(size.w) * size.h;
      std::vector<uint32_t> frame(n), picture(n);
      fasttest::FillWords(frame.data(), n, rng);
      for (float level : levels) {
        // Greys 0..255 as the pictures hold, and greys spread over the whole
        // word, where an unsigned comparison matters.
        for (int wide = 0; wide < 2; ++wide) {
          if (wide) {
            fasttest::FillWords(picture.data(), n, rng);
          } else {
            std::uniform_int_distribution<uint32_t> grey(0, 255);
            for (uint32_t& g : picture) g = grey(rng);
          }
          ASSERT_TRUE(SameAsModel(pass, size.w, size.h, frame, picture, level));
        }
      }
    }
  }
}

TEST(FastFilter, GreysBesideAWholeThresholdFarUpTheWord) {
  // Levels where t is a whole number near 2^31 and near 2^32, against greys
  // one below, at and one above it, and against the top of the word.
  const float levels[] = {16777216.0f,              // t = 0x70000000
                          Next(16777216.0f, 0.0f),  // just below
                          Next(16777216.0f, 1e9f),  // just above
                          38347920.0f,              // t = 0xFFFFFF00
                          38347924.0f};             // t > 0xFFFFFFFF: nothing reaches it
  const uint32_t greys[] = {0u, 255u, 0x6FFFFFFFu, 0x70000000u, 0x70000001u, 0x7FFFFFFFu,
                            0x80000000u, 0xFFFFFEFFu, 0xFFFFFF00u, 0xFFFFFF01u, 0xFFFFFFFFu};
  const int w = 21, h = 4;
  std::mt19937 rng(7);
  std::vector<uint32_t> frame(w * h), picture(w * h);
  fasttest::FillWords(frame.data(), frame.size(), rng);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = greys[i % std::size(greys)];
  for (const Pass& pass : Passes())
    for (float level : levels) ASSERT_TRUE(SameAsModel(pass, w, h, frame, picture, level));
}

TEST(FastFilter, LineFieldFilterIsTheModelsThroughTheVirtualCall) {
  for (linefield::Isa isa : {linefield::Isa::kPlain, linefield::Isa::kSse2, linefield::Isa::kAvx2}) {
    if (static_cast<int>(isa) > static_cast<int>(linefield::BestIsa())) continue;
    linefield::LimitIsa(isa);
    std::mt19937 rng(99);
    LineField field;
    field.width = kFrameWidth;
    field.height = kFrameHeight;
    ModelLineField model;
    model.width = kFrameWidth;
    model.height = kFrameHeight;
    std::vector<uint32_t> picture(kFramePixels);
    fasttest::FillPicture(picture.data(), picture.size(), rng);
    std::vector<uint32_t> frame(kFramePixels);
    fasttest::FillWords(frame.data(), frame.size(), rng);
    std::vector<uint32_t> expected = frame;
    // Successive passes at changing levels, each over the last one's result.
    for (float level : {0.5f, 0.25f, 1.0f, 0.0f, 0.7f, 0.5000001f}) {
      LineField* f = &field;
      f->FeedbackFilter(frame.data(), picture.data(), level);
      model.FeedbackFilter(expected.data(), picture.data(), level);
      ASSERT_EQ(frame, expected) << "after the pass at level " << level << ", instruction set "
                                 << static_cast<int>(isa);
    }
  }
  linefield::LimitIsa(linefield::BestIsa());
}

}  // namespace
