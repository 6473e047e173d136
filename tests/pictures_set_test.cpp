// The thirteen embedded pictures: the exact file form (header, coded lines,
// trailer), where decoding leaves the stream, and what each picture looks
// like in numbers (black share, mean grey, greys used, where the ink lies).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "pictures/pictures.h"

namespace {

// Checks each embedded PCX picture from two sides: its raw bytes are walked by hand, without the
// decoder, and its decoded pixels are measured. The rows of kSet drive the loops: ExpectedHeader
// builds the opening bytes a file must have, and Decode turns a picture number into a frame
// through OpenMemoryStream and DecodePcx. Outside the reuse test, buffers start as 0xDEADBEEF,
// which no grey of 0 to 255 can equal, so a pixel that was never stored shows up. Layout selects
// which position checks the measuring test applies to a picture.
enum class Layout { kCentred, kUpperMiddle, kTop, kWholeFrame };

// The picture set as the show wants it: resolution, roughly the black share
// and mean grey, whether the greys are quantised to steps of 17, and where
// the content lies.
struct ExpectedPicture {
  // Counts from 1, as EmbeddedPicture expects; in a decoded set the same picture sits at index
  // number - 1.
  int32_t number;
  int dpi;
  double blackPercent;
  // Averaged over the whole frame, black pixels included, which is why the values are so low.
  double meanGrey;
  // False is a demand too: such a picture must use more than 64 greys.
  bool sixteenGreys;
  Layout layout;
};

const ExpectedPicture kSet[kPictureCount] = {
    {1, 183, 97.8, 4.46, true, Layout::kCentred},      {2, 183, 97.6, 4.94, true, Layout::kCentred},
    {3, 72, 85.3, 23.23, false, Layout::kWholeFrame},  {4, 183, 97.7, 4.76, false, Layout::kCentred},
    {5, 183, 93.1, 14.23, true, Layout::kCentred},     {6, 183, 97.3, 3.73, false, Layout::kCentred},
    {7, 183, 99.6, 0.89, true, Layout::kCentred},      {8, 183, 96.4, 7.66, false, Layout::kCentred},
    {9, 183, 96.0, 8.66, true, Layout::kUpperMiddle},  {10, 183, 97.6, 5.27, false, Layout::kCentred},
    {11, 183, 96.5, 6.95, false, Layout::kCentred},    {12, 183, 95.4, 9.15, false, Layout::kCentred},
    {13, 72, 86.9, 21.03, false, Layout::kTop},
};

constexpr int32_t kHeaderBytes = 128;
constexpr int32_t kTrailerBytes = 769;

// Bytes not set here stay 0 and are compared as well, so a stray value in an unused header field
// fails the test.
std::vector<uint8_t> ExpectedHeader(int dpi) {
  std::vector<uint8_t> h(kHeaderBytes, 0);
  auto put16 = [&h](int at, int v) {
    // Low byte first: 639 is 0x027F and is stored as 7F 02.
    h[at] = static_cast<uint8_t>(v & 0xFF);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  // The header holds the last column and row, not the size: with the first at 0, 639 and 479 mean
  // 640 by 480.
  put16(8, 639);
  put16(10, 479);
  put16(12, dpi);
  put16(14, dpi);
  // Sixteen grey triples in bytes 16 to 63, running downwards: entry 0 is 15, 15, 15 and entry 15
  // is 0, 0, 0.
  for (int i = 0; i < 16; ++i) h[16 + 3 * i] = h[17 + 3 * i] = h[18 + 3 * i] = static_cast<uint8_t>(15 - i);
  h[65] = 1;
  put16(66, 640);
  put16(68, 2);
  return h;
}

std::vector<uint32_t> Decode(int32_t number) {
  const EmbeddedFile file = EmbeddedPicture(number);
  std::vector<uint32_t> pixels(kFramePixels, 0xDEADBEEFu);
  const std::unique_ptr<MemoryStream> stream = OpenMemoryStream(file.data, file.size);
  // Without a stream the frame keeps its filler, and the measuring test then stops at its check
  // that a grey is at most 255.
  if (stream) DecodePcx(stream.get(), kFrameWidth, kFrameHeight, pixels.data());
  return pixels;
}

TEST(EmbeddedPicture, NumbersOutsideOneToThirteenHaveNoFile) {
  // 0 and 14 lie just outside the range; INT32_MIN would overflow in a lookup that subtracted 1
  // before checking the range.
  for (int32_t number : {0, -1, 14, 100, INT32_MIN, INT32_MAX}) {
    const EmbeddedFile file = EmbeddedPicture(number);
    EXPECT_EQ(file.data, nullptr) << "picture " << number;
    EXPECT_EQ(file.size, 0) << "picture " << number;
  }
}

TEST(EmbeddedPicture, EveryFileHasTheHeaderAndTrailerOfTheSet) {
  std::set<const uint8_t*> seen;
  for (const ExpectedPicture& expected : kSet) {
    const EmbeddedFile file = EmbeddedPicture(expected.number);
    ASSERT_NE(file.data, nullptr) << "picture " << expected.number;
    // Must stop the test here: the trailer pointer below is counted back from the end and would
    // land inside or before the header in a shorter file.
    ASSERT_GT(file.size, kHeaderBytes + kTrailerBytes) << "picture " << expected.number;
    // The insert reports false when an earlier picture already had this address, so two numbers
    // cannot lead to one file.
    EXPECT_TRUE(seen.insert(file.data).second) << "picture " << expected.number << " shares its bytes";
    const std::vector<uint8_t> want = ExpectedHeader(expected.dpi);
    for (int i = 0; i < kHeaderBytes; ++i) {
      EXPECT_EQ(file.data[i], want[static_cast<size_t>(i)])
          << "picture " << expected.number << ": header byte " << i;
    }
    const uint8_t* trailer = file.data + file.size - kTrailerBytes;
    EXPECT_EQ(trailer[0], 0x0C) << "picture " << expected.number << ": trailer mark";
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < 3; ++k) {
        // One mark byte and 256 triples make up the 769 bytes. Entry i is the grey i, i, i, so a
        // decoded byte is itself the grey level and needs no palette lookup.
        ASSERT_EQ(trailer[1 + 3 * i + k], i) << "picture " << expected.number << ": palette entry " << i;
      }
    }
  }
}

// The coded pixels are exactly 480 lines of 640, no run crossing a line end,
// every run of length 1 to 63, and they end where the trailer begins.
TEST(EmbeddedPicture, CodedPixelsAreWholeLinesUpToTheTrailer) {
  for (const ExpectedPicture& expected : kSet) {
    const EmbeddedFile file = EmbeddedPicture(expected.number);
    const int32_t end = file.size - kTrailerBytes;
    int32_t at = kHeaderBytes;
    int line = 0, x = 0;
    bool ok = true;
    while (at < end && ok) {
      const uint8_t b = file.data[at++];
      int length = 1;
      if (b >= 0xC0) {
        length = b - 0xC0;
        // The value byte must still lie before the trailer, and a run of 0 is refused here
        // although the decoder accepts one. 0xC5 gives length 5; 0xFF gives the longest run, 63.
        ok = at < end && length >= 1;
        ++at;
      }
      // A run may end exactly at 640 but not beyond: at column 638 a run of 2 passes and a run of
      // 5 would reach 643.
      if (!ok || x + length > kFrameWidth) {
        ADD_FAILURE() << "picture " << expected.number << ": run of " << length << " at line " << line << ", column "
                      << x << " (byte " << at << ")";
        ok = false;
        break;
      }
      x += length;
      if (x == kFrameWidth) {
        x = 0;
        ++line;
      }
    }
    EXPECT_EQ(at, end) << "picture " << expected.number << ": coded pixels end at the trailer";
    // The walk can reach the trailer with too few or too many lines, so the line count and the
    // empty last column are checked separately.
    EXPECT_EQ(line, kFrameHeight) << "picture " << expected.number << ": whole lines";
    EXPECT_EQ(x, 0) << "picture " << expected.number;
  }
}

TEST(EmbeddedPicture, DecodingStopsExactlyAtTheTrailer) {
  for (const ExpectedPicture& expected : kSet) {
    const EmbeddedFile file = EmbeddedPicture(expected.number);
    const std::unique_ptr<MemoryStream> stream = OpenMemoryStream(file.data, file.size);
    ASSERT_NE(stream, nullptr);
    // The four spare elements give an overrun a place to land inside the vector; the first of them
    // is checked below.
    std::vector<uint32_t> pixels(kFramePixels + 4, 0xDEADBEEFu);
    DecodePcx(stream.get(), kFrameWidth, kFrameHeight, pixels.data());
    EXPECT_EQ(stream->position, file.size - kTrailerBytes) << "picture " << expected.number;
    const auto unwritten = std::count(pixels.begin(), pixels.begin() + kFramePixels, 0xDEADBEEFu);
    EXPECT_EQ(unwritten, 0) << "picture " << expected.number << ": pixels left undecoded";
    EXPECT_EQ(pixels[kFramePixels], 0xDEADBEEFu) << "picture " << expected.number << ": written past the end";
  }
}

TEST(EmbeddedPicture, LooksAsTheSetAsksInNumbers) {
  for (const ExpectedPicture& expected : kSet) {
    const std::vector<uint32_t> pixels = Decode(expected.number);
    int64_t black = 0, sum = 0;
    std::set<uint32_t> greys;
    // The limits start outside the frame, so the first non-black pixel sets all four.
    int minX = kFrameWidth, maxX = -1, minY = kFrameHeight, maxY = -1;
    int64_t inkY = 0, ink = 0;
    std::vector<int> cells(16, 0);  // non-black pixels in a 4 x 4 grid
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const uint32_t g = pixels[static_cast<size_t>(y) * kFrameWidth + x];
        ASSERT_LE(g, 255u);
        greys.insert(g);
        sum += g;
        if (g == 0) {
          ++black;
          continue;
        }
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        // Rows are weighted by brightness, so faint edges pull the centre less than white strokes.
        // The sum needs 64 bits: a fully white frame would pass 37 billion.
        inkY += static_cast<int64_t>(y) * g;
        ink += g;
        // Integer division picks the cell: x 330, y 250 gives column 2, row 2, and so cell 10.
        ++cells[static_cast<size_t>((y * 4 / kFrameHeight) * 4 + x * 4 / kFrameWidth)];
      }
    }
    const double blackPercent = 100.0 * black / kFramePixels;
    const double mean = static_cast<double>(sum) / kFramePixels;
    const int n = expected.number;
    // Mostly black, close to the share the set asks for, and the mean grey
    // within a fifth of its mark.
    EXPECT_GE(blackPercent, 85.0) << "picture " << n;
    EXPECT_LE(blackPercent, 99.65) << "picture " << n;
    // The fixed limits above are tighter than this for two pictures: picture 3 could otherwise
    // fall to 83.8 and picture 7 rise past 100.
    EXPECT_NEAR(blackPercent, expected.blackPercent, 1.5) << "picture " << n;
    // The margin is relative: picture 7 may lie between about 0.71 and 1.07, picture 3 between
    // about 18.6 and 27.9.
    EXPECT_NEAR(mean, expected.meanGrey, expected.meanGrey * 0.2) << "picture " << n;
    // The set is sorted, so its last element is the brightest grey.
    EXPECT_EQ(*greys.rbegin(), 255u) << "picture " << n << ": the lettering or drawing reaches white";
    if (expected.sixteenGreys) {
      EXPECT_LE(greys.size(), 16u) << "picture " << n << ": quantised";
      for (uint32_t g : greys) EXPECT_EQ(g % 17, 0u) << "picture " << n << ": grey " << g << " off the steps";
    } else {
      EXPECT_GT(greys.size(), 64u) << "picture " << n << ": soft edges use many greys";
    }
    const double inkCentreY = static_cast<double>(inkY) / static_cast<double>(ink);
    switch (expected.layout) {
      case Layout::kCentred:
        // Across, the middle of the ink's outer limits counts, whatever its brightness: columns
        // 100 to 539 give 319.5. Down, the weighted centre is used instead.
        EXPECT_NEAR((minX + maxX) / 2.0, kFrameWidth / 2.0, 12) << "picture " << n << ": centred across";
        EXPECT_NEAR(inkCentreY, kFrameHeight / 2.0, 24) << "picture " << n << ": centred down";
        break;
      case Layout::kUpperMiddle:
        EXPECT_NEAR((minX + maxX) / 2.0, kFrameWidth / 2.0, 12) << "picture " << n;
        // The centre must lie above row 225.6, while the first inked row must lie below row 48.
        EXPECT_LT(inkCentreY, kFrameHeight * 0.47) << "picture " << n << ": in the upper middle";
        EXPECT_GT(minY, kFrameHeight / 10) << "picture " << n << ": below the top";
        break;
      case Layout::kTop:
        EXPECT_LT(minY, kFrameHeight / 10) << "picture " << n << ": lettering at the top";
        // A picture with lettering at the top must also fill the whole grid.
        [[fallthrough]];
      case Layout::kWholeFrame:
        for (size_t c = 0; c < cells.size(); ++c) {
          // A cell is 160 by 120, or 19200 pixels, so just over 2 percent of it must be non-black.
          EXPECT_GT(cells[c], 400) << "picture " << n << ": drawing reaches cell " << c << " of the 4 x 4 grid";
        }
        break;
    }
  }
}

TEST(DecodePictureSet, FillsAllThirteenInTableOrder) {
  // On the heap because thirteen frames of 32-bit pixels take about 16 MB.
  std::unique_ptr<GreyPicture[]> set(new GreyPicture[kPictureCount]);
  for (int32_t p = 0; p < kPictureCount; ++p) std::fill(set[p], set[p] + kFramePixels, 0xDEADBEEFu);
  DecodePictureSet(set.get());
  for (const ExpectedPicture& expected : kSet) {
    const std::vector<uint32_t> want = Decode(expected.number);
    const uint32_t* got = set[expected.number - 1];
    int32_t differ = 0;
    // Counting the differences gives one message per picture instead of one per pixel.
    for (int32_t i = 0; i < kFramePixels; ++i) differ += got[i] != want[static_cast<size_t>(i)];
    EXPECT_EQ(differ, 0) << "picture " << expected.number << " of the set differs from its file decoded alone";
  }
  // Pictures differ from one another, so the order matters and is checked.
  for (int32_t p = 1; p < kPictureCount; ++p) {
    // Compares neighbours only; index p - 1 holds picture p, hence the numbers in the message.
    EXPECT_FALSE(std::equal(set[p], set[p] + kFramePixels, set[p - 1])) << "pictures " << p << " and " << p + 1;
  }
}

TEST(EmbeddedPicture, MovedOrReusedStreamDecodesTheSamePicture) {
  const std::vector<uint32_t> want = Decode(3);
  const EmbeddedFile file = EmbeddedPicture(3);
  const std::unique_ptr<MemoryStream> stream = OpenMemoryStream(file.data, file.size);
  ASSERT_NE(stream, nullptr);
  // Leaves the stream in the middle of the file; the decoder has to rewind by itself.
  stream->Seek(5000, 0);
  std::vector<uint32_t> got(kFramePixels, 1);
  DecodePcx(stream.get(), kFrameWidth, kFrameHeight, got.data());
  EXPECT_TRUE(got == want) << "after a seek to 5000";
  // Wipes the first result, so a second decoding that stored nothing could not pass on old pixels.
  std::fill(got.begin(), got.end(), 2u);
  DecodePcx(stream.get(), kFrameWidth, kFrameHeight, got.data());  // stream now at the trailer
  EXPECT_TRUE(got == want) << "decoding the same stream a second time";
}

}  // namespace
