// A fully scripted run whose frame hashes come from an independent
// implementation of the line field: pictures, modes and spectra are functions
// of the frame number, and every listed frame hash must match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "models/conformance_picture.h"
#include "linefield/frame_hash.h"
#include "linefield/line_field.h"

namespace {

std::vector<uint32_t> PictureA() {
  std::vector<uint32_t> p(kFramePixels);
  DrawConformancePicture(p.data());
  return p;
}

// Flips each row left to right: column 0 takes the pixel of column kFrameWidth - 1.
std::vector<uint32_t> Mirrored(const std::vector<uint32_t>& a) {
  std::vector<uint32_t> b(kFramePixels);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      b[y * kFrameWidth + x] = a[y * kFrameWidth + (kFrameWidth - 1 - x)];
  return b;
}

void ScriptedSpectrum(int n, float* spectrum) {
  for (int k = 0; k < kSpectrumBins; ++k)
    spectrum[k] = static_cast<float>(((k * 31 + n * 17) % 97) / 97.0);
  // n / 4 holds a still for four frames, so the four cases below probe the same value. As 7 and
  // 128 share no factor, a visits all of 0 to 127 in 512 frames.
  const int a = (7 * (n / 4)) % 128;
  switch (n % 4) {
    case 0:
      spectrum[500] = 0;
      spectrum[12] = static_cast<float>(a / 512.0);
      break;
    case 1:
      spectrum[500] = static_cast<float>(a / 613.0);
      spectrum[12] = static_cast<float>(a / 797.0);
      break;
    case 2: {
      float f = static_cast<float>(a / 448.0);
      // The filter's threshold is level * 112 = 448 * f, and f is nudged up until that lies
      // strictly above a, so a grey of a just misses being imposed. From a = 112 on, the level
      // caps at 1 and the threshold is 112 instead.
      if (static_cast<double>(f) * 448 <= a) f = std::nextafter(f, 1.0f);
      spectrum[500] = 0;
      spectrum[12] = f;
      break;
    }
    case 3: {
      float f = static_cast<float>(a / 480.0);
      // The burst scale is trunc(level * 120) = trunc(480 * f), and f is nudged down so that it
      // gives a - 1 rather than a. For a = 0, nextafter leaves f at 0.
      if (static_cast<double>(f) * 480 >= a) f = std::nextafter(f, 0.0f);
      spectrum[500] = 0;
      spectrum[12] = f;
      break;
    }
  }
}

struct Expected {
  int afterFrame;
  uint64_t hash;
  double triggerThreshold;  // negative: not listed
  int32_t jitterCounter;
  uint64_t generatorCalls;  // 0: not listed
};

// The call counts add up draw by draw: 24030 is 12000 for Init, 12000 for the walk and 30 for 15
// respawns of two draws each. Frame 38, the first in JitterWalk, adds 12003: one jitter draw, the
// walk, the trigger and the length of the new burst.
const Expected kExpected[] = {
    {1, 0xe987529a18589e8full, 0.2, 1, 24030},
    {2, 0xd492a3d64c259d39ull, 0.2, 1, 36044},
    {3, 0xc06fe2f456d85c69ull, 0.2, 1, 48054},
    {10, 0xbc65bda0aac7d58dull, 0.2, 1, 132264},
    {37, 0x472b3eb2c21baeb0ull, 0.2, 1, 458310},
    {38, 0xac345ee999088debull, 0.22, 13, 470313},
    {40, 0xeed8ea76055d535bull, 0.26, 13, 494338},
    {100, 0x465edc3145bf9c1cull, -1, 0, 0},
    {200, 0x1394e62ff8a8b4e0ull, -1, 0, 0},
    {300, 0xaf1bd8d38b52452bull, -1, 0, 0},
    {500, 0x3ecc65521c6c6f35ull, -1, 0, 0},
    {1000, 0x5e068e065fdcda64ull, -1, 0, 0},
    {1500, 0x590f4be40d1d3c85ull, -1, 0, 0},
    {2000, 0x1e306a8bffe390cfull, -1, 0, 0},
};

TEST(LineFieldConformance, ScriptedRunMatchesEveryListedHash) {
  SetRuntimeRandState({});
  const std::vector<uint32_t> a = PictureA();
  const std::vector<uint32_t> b = Mirrored(a);
  std::vector<uint32_t> frame(kFramePixels, 0);
  ASSERT_EQ(FrameHash(frame.data(), kFramePixels), 0xf318e0e2f9b92325ull) << "hash of the black frame";

  auto field = std::make_unique<LineField>();
  field->Init(kFrameWidth, kFrameHeight);
  float spectrum[kSpectrumBins];

  size_t next = 0;
  // Only the row at next is compared, so the rows must stand in ascending afterFrame order; one
  // out of order would never match and the loop would not end. The frame is carried from one
  // Update to the next, so an error in any frame lasts into later hashes.
  for (int n = 0; next < std::size(kExpected); ++n) {
    ScriptedSpectrum(n, spectrum);
    const std::vector<uint32_t>& picture = (n / 250) % 2 == 0 ? a : b;
    const LineFieldMode mode = (n / 37) % 2 == 0 ? RespawnWalk : JitterWalk;
    field->Update(frame.data(), picture.data(), spectrum, mode);

    const Expected& e = kExpected[next];
    if (n + 1 != e.afterFrame) continue;
    ++next;
    EXPECT_EQ(FrameHash(frame.data(), kFramePixels), e.hash) << std::hex << "after frame " << std::dec << e.afterFrame;
    if (e.triggerThreshold >= 0) {
      EXPECT_DOUBLE_EQ(field->triggerThreshold, e.triggerThreshold) << "after frame " << e.afterFrame;
      EXPECT_EQ(field->jitterCounter, e.jitterCounter) << "after frame " << e.afterFrame;
    }
    if (e.generatorCalls != 0) {
      EXPECT_EQ(GetRuntimeRandState().calls, e.generatorCalls) << "after frame " << e.afterFrame;
    }
    if (HasFailure()) break;  // later hashes only repeat the first divergence
  }
}

}  // namespace
