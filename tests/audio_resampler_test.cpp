// The rate conversion on its own: accuracy, anti-aliasing, exact length, and
// output that does not depend on how the input arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/resampler.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Converts a stereo sine (left at hz, right at hz * 1.5) fed in blocks of
// `chunk` frames, pulling in blocks of `pull` frames.
std::vector<float> Convert(int inRate, int outRate, double hz, size_t frames, size_t chunk,
                           size_t pull) {
  std::vector<float> in(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    in[i * 2] = float(0.5 * std::sin(2 * kPi * hz * double(i) / inRate));
    in[i * 2 + 1] = float(0.5 * std::sin(2 * kPi * hz * 1.5 * double(i) / inRate));
  }
  StereoResampler r;
  r.Reset(inRate, outRate);
  std::vector<float> out, block(pull * 2);
  for (size_t at = 0; at < frames; at += chunk) {
    r.Push(in.data() + at * 2, std::min(chunk, frames - at));
    for (size_t n; (n = r.Pull(block.data(), pull)) > 0;)
      out.insert(out.end(), block.begin(), block.begin() + ptrdiff_t(n * 2));
  }
  r.Finish();
  for (size_t n; (n = r.Pull(block.data(), pull)) > 0;)
    out.insert(out.end(), block.begin(), block.begin() + ptrdiff_t(n * 2));
  EXPECT_TRUE(r.Drained());
  return out;
}

}  // namespace

TEST(StereoResampler, MatchesTheIdealSineAtTheRightLength) {
  struct Case {
    int inRate;
    double hz;
  };
  for (const Case c : {Case{48000, 1000}, Case{22050, 3000}, Case{8000, 440}, Case{96000, 5000},
                       Case{44101, 2000}}) {
    SCOPED_TRACE(std::to_string(c.inRate) + " Hz");
    const size_t frames = size_t(c.inRate) / 2;
    const std::vector<float> out = Convert(c.inRate, 44100, c.hz, frames, 1000, 777);
    const size_t expectedFrames = (frames * 44100 + size_t(c.inRate) - 1) / size_t(c.inRate);
    ASSERT_EQ(out.size() / 2, expectedFrames);
    // Away from the ends (where the input starts and stops abruptly) every
    // output sample is the sine at its exact time: no delay, no drift.
    double worst = 0;
    for (size_t n = 2000; n + 2000 < expectedFrames; ++n) {
      const double t = double(n) / 44100;
      worst = std::max(worst, std::abs(out[n * 2] - 0.5 * std::sin(2 * kPi * c.hz * t)));
      worst = std::max(worst, std::abs(out[n * 2 + 1] - 0.5 * std::sin(2 * kPi * c.hz * 1.5 * t)));
    }
    EXPECT_LT(worst, 2e-4) << "largest error";
  }
}

TEST(StereoResampler, RemovesWhatTheLowerRateCannotHold) {
  // 30 kHz and 25 kHz are above 44100 Hz's Nyquist frequency: converting
  // them must leave nearly nothing, not an alias at 14.1 or 19.1 kHz.
  const std::vector<float> out = Convert(96000, 44100, 20000 * 1.25, 48000, 4096, 4096);
  double worst = 0;
  for (size_t i = 4000; i + 4000 < out.size(); ++i) worst = std::max(worst, double(std::abs(out[i])));
  EXPECT_LT(worst, 1e-3) << "aliased";
}

TEST(StereoResampler, OutputDoesNotDependOnBlockSizes) {
  const std::vector<float> a = Convert(48000, 44100, 1234, 20000, 20000, 50000);
  const std::vector<float> b = Convert(48000, 44100, 1234, 20000, 1, 3);
  const std::vector<float> c = Convert(48000, 44100, 1234, 20000, 4099, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // Equal rates: the samples themselves, in any blocks.
  const std::vector<float> same = Convert(44100, 44100, 1234, 20000, 333, 1000);
  const std::vector<float> whole = Convert(44100, 44100, 1234, 20000, 20000, 20000);
  ASSERT_EQ(same.size(), 40000u);
  EXPECT_EQ(same, whole);
  EXPECT_FLOAT_EQ(same[2 * 100], float(0.5 * std::sin(2 * kPi * 1234 * 100.0 / 44100)));
}
