// The PCX run-length decoder on hand-made files: literals, runs, the run of
// length 0, clipping at the total, the calls it makes on its stream, and
// files that are cut short or hold nothing but noise.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace {

constexpr uint32_t kUnwritten = 0xDEADBEEFu;  // what every pixel holds before decoding
constexpr size_t kCanaries = 8;               // elements past the picture that must stay put

// A file of a header whose bytes would decode as long runs (so a decoder that
// did not skip it would show it), the given coded bytes, and an optional tail.
std::vector<uint8_t> PcxFile(const std::vector<uint8_t>& coded, const std::vector<uint8_t>& tail = {}) {
  std::vector<uint8_t> file(128, 0xFF);
  file.insert(file.end(), coded.begin(), coded.end());
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

std::vector<uint32_t> Destination(int64_t pixels) {
  return std::vector<uint32_t>(static_cast<size_t>(pixels > 0 ? pixels : 0) + kCanaries, kUnwritten);
}

std::string Show(const std::vector<uint32_t>& pixels, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < pixels.size(); ++i) {
    text += (i ? " " : "") + (pixels[i] == kUnwritten ? std::string("-") : std::to_string(pixels[i]));
  }
  return text;
}

// Records each call the decoder makes and passes it on.
class RecordingStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  struct Call {
    char op;  // 'S'eek, 'R'ead, 'C'lose
    int64_t a, b;
    int64_t result;
  };
  void Seek(int32_t offset, int32_t origin) override {
    MemoryStream::Seek(offset, origin);
    calls.push_back({'S', offset, origin, position});
  }
  uint32_t Read(void* destination, uint32_t itemSize, uint32_t count) override {
    const uint32_t items = MemoryStream::Read(destination, itemSize, count);
    calls.push_back({'R', itemSize, count, items});
    return items;
  }
  int32_t Close() override {
    const int32_t result = MemoryStream::Close();
    calls.push_back({'C', 0, 0, result});
    return result;
  }
  std::vector<Call> calls;
};

struct DecodeCase {
  const char* name;
  std::vector<uint8_t> coded;
  int32_t width, height;
  std::vector<uint32_t> expected;  // the whole picture; kUnwritten where nothing is stored
  int32_t consumed;                // coded bytes the decoder reads
};

TEST(DecodePcx, CodedBytesTable) {
  const uint32_t u = kUnwritten;
  const std::vector<DecodeCase> cases = {
      {"literal 0x7F", {0x7F}, 1, 1, {127}, 1},
      {"literal 0x00 and 0xBF", {0x00, 0xBF}, 2, 1, {0, 191}, 2},
      {"0xC5 0x80: five of 128", {0xC5, 0x80}, 5, 1, {128, 128, 128, 128, 128}, 2},
      {"0xFF 0x00: 63 of 0", {0xFF, 0x00}, 9, 7, std::vector<uint32_t>(63, 0), 2},
      {"0xC1 0xC8: one of 200", {0xC1, 0xC8}, 1, 1, {200}, 2},
      {"0xC1 0xFF: one of 255", {0xC1, 0xFF}, 1, 1, {255}, 2},
      {"0xC0 consumes its value byte", {0xC0, 0x55, 0x07}, 1, 1, {7}, 3},
      {"two runs of 0 in a row", {0xC0, 0xC3, 0xC0, 0x01, 0x02}, 1, 1, {2}, 5},
      {"run longer than the pixels missing", {0x01, 0x02, 0xC5, 0x09, 0x33}, 4, 1, {1, 2, 9, 9}, 4},
      {"run ending exactly at the total", {0xC3, 0x04, 0x33}, 3, 1, {4, 4, 4}, 2},
      {"a run goes on into the next line", {0xC5, 0x10, 0x20}, 3, 2, {16, 16, 16, 16, 16, 32}, 3},
      {"stops at the total, the rest unread", {0x01, 0x02, 0x03, 0x04}, 2, 1, {1, 2}, 2},
      {"file cut short after a run", {0xC3, 0x05}, 5, 1, {5, 5, 5, u, u}, 2},
      {"file cut short inside a run", {0x01, 0xC4}, 4, 1, {1, u, u, u}, 2},
      {"no coded bytes at all", {}, 3, 1, {u, u, u}, 0},
      {"negative width and height: total 1", {0x2A, 0x2B}, -1, -1, {42}, 1},
  };
  // A plain stream has its bytes read in place, one that overrides Read
  // through Read: both must see the same.
  for (const bool plain : {true, false}) {
    for (const DecodeCase& c : cases) {
      SCOPED_TRACE(plain ? "plain MemoryStream" : "stream overriding Read");
      const std::vector<uint8_t> file = PcxFile(c.coded);
      RecordingStream recording(file.data(), static_cast<int32_t>(file.size()));
      MemoryStream plainStream(file.data(), static_cast<int32_t>(file.size()));
      MemoryStream& stream = plain ? plainStream : recording;
      std::vector<uint32_t> pixels = Destination(static_cast<int64_t>(c.expected.size()));
      DecodePcx(&stream, c.width, c.height, pixels.data());
      const std::vector<uint32_t> got(pixels.begin(), pixels.begin() + static_cast<long>(c.expected.size()));
      EXPECT_EQ(got, c.expected) << c.name << ": expected " << Show(c.expected, c.expected.size()) << ", got "
                                 << Show(pixels, c.expected.size());
      for (size_t i = c.expected.size(); i < pixels.size(); ++i) {
        EXPECT_EQ(pixels[i], kUnwritten) << c.name << ": element " << i << " past the total was written";
      }
      EXPECT_EQ(stream.position, 128 + c.consumed) << c.name << ": stream position after decoding";
    }
  }
}

TEST(DecodePcx, HeaderShorterThan128BytesDecodesNothing) {
  const std::vector<uint8_t> file(50, 0x7F);  // every byte would be a pixel if it were read as one
  MemoryStream stream(file.data(), 50);
  std::vector<uint32_t> pixels = Destination(4);
  DecodePcx(&stream, 4, 1, pixels.data());
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], kUnwritten) << "element " << i;
  EXPECT_EQ(stream.position, 50);
}

TEST(DecodePcx, RewindsReadsTheHeaderByteByByteAndCloses) {
  const std::vector<uint8_t> file = PcxFile({0x11, 0xC2, 0x22, 0x33}, {0x0C});
  RecordingStream stream(file.data(), static_cast<int32_t>(file.size()));
  stream.position = 77;  // wherever the stream stood, decoding starts at byte 0
  std::vector<uint32_t> pixels = Destination(4);
  DecodePcx(&stream, 2, 2, pixels.data());
  const std::vector<RecordingStream::Call> want = {
      {'S', 0, 0, 0}, {'R', 1, 128, 128}, {'R', 1, 1, 1}, {'R', 1, 1, 1},
      {'R', 1, 1, 1}, {'R', 1, 1, 1},     {'C', 0, 0, 0},
  };
  ASSERT_EQ(stream.calls.size(), want.size()) << "number of calls on the stream";
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& got = stream.calls[i];
    EXPECT_TRUE(got.op == want[i].op && got.a == want[i].a && got.b == want[i].b && got.result == want[i].result)
        << "call " << i << ": expected " << want[i].op << "(" << want[i].a << ", " << want[i].b << ") -> "
        << want[i].result << ", got " << got.op << "(" << got.a << ", " << got.b << ") -> " << got.result;
  }
  EXPECT_EQ(Show(pixels, 5), "17 34 34 51 -");
  EXPECT_EQ(stream.position, 132) << "stops before the trailer";
}

TEST(DecodePcx, TotalOfZeroOrBelowOrTooLargeStillRewindsReadsTheHeaderAndCloses) {
  struct { int32_t width, height; } cases[] = {
      {0, 480}, {640, 0}, {0, 0}, {-1, 5}, {5, -1}, {INT32_MIN, 1},
      {65536, 65536},  // 2^32: zero if it were multiplied in 32 bits
      {46341, 46341},  // just past INT32_MAX
      {INT32_MAX, INT32_MAX}, {INT32_MIN, -1},
  };
  const std::vector<uint8_t> file = PcxFile({0x7F, 0xC5, 0x01});
  for (const auto& c : cases) {
    RecordingStream stream(file.data(), static_cast<int32_t>(file.size()));
    stream.position = 10;
    std::vector<uint32_t> pixels = Destination(16);
    DecodePcx(&stream, c.width, c.height, pixels.data());
    const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_EQ(pixels[i], kUnwritten) << where << ": element " << i << " was written";
    }
    ASSERT_EQ(stream.calls.size(), 3u) << where << ": expected Seek, Read, Close";
    EXPECT_EQ(stream.calls[0].op, 'S') << where;
    EXPECT_EQ(stream.calls[0].a, 0) << where;
    EXPECT_EQ(stream.calls[0].b, 0) << where;
    EXPECT_EQ(stream.calls[1].op, 'R') << where;
    EXPECT_EQ(stream.calls[1].a, 1) << where;
    EXPECT_EQ(stream.calls[1].b, 128) << where;
    EXPECT_EQ(stream.calls[2].op, 'C') << where;
    EXPECT_EQ(stream.position, 128) << where;
  }
}

TEST(DecodePcx, NullStreamOrDestinationIsHarmless) {
  std::vector<uint32_t> pixels = Destination(4);
  DecodePcx(nullptr, 2, 2, pixels.data());
  EXPECT_EQ(Show(pixels, 4), "- - - -");
  const std::vector<uint8_t> file = PcxFile({0x01, 0x02, 0x03, 0x04});
  RecordingStream stream(file.data(), static_cast<int32_t>(file.size()));
  DecodePcx(&stream, 2, 2, nullptr);
  ASSERT_EQ(stream.calls.size(), 3u) << "a null destination: rewind, header, close";
  EXPECT_EQ(stream.calls[2].op, 'C');
}

TEST(DecodePcx, MovedStreamGivesTheSamePictureAsAFreshOne) {
  const std::vector<uint8_t> file = PcxFile({0x05, 0xC3, 0xD0, 0x06, 0xC0, 0x00, 0x07, 0xC2, 0x08});
  const int32_t size = static_cast<int32_t>(file.size());
  MemoryStream fresh(file.data(), size);
  std::vector<uint32_t> want = Destination(8);
  DecodePcx(&fresh, 4, 2, want.data());
  for (int32_t start : {1, 128, 130, size - 1, size}) {
    MemoryStream moved(file.data(), size);
    uint8_t scratch[200];
    moved.Read(scratch, 1, static_cast<uint32_t>(start));
    ASSERT_EQ(moved.position, start);
    std::vector<uint32_t> got = Destination(8);
    DecodePcx(&moved, 4, 2, got.data());
    EXPECT_EQ(got, want) << "stream moved to " << start << " first: expected " << Show(want, 8) << ", got "
                         << Show(got, 8);
  }
  EXPECT_EQ(Show(want, 8), "5 208 208 208 6 7 8 8");
}

// Noise: whatever the bytes, the decoder stays inside the picture, stores
// only bytes, and leaves what it did not reach as it was.
TEST(DecodePcx, NoiseDecodesSafely) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 16);
  };
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t length = 1 + (trial * 397) % 3000;
    std::vector<uint8_t> file(static_cast<size_t>(length));
    for (uint8_t& b : file) b = next();
    const int32_t width = 1 + trial % 97, height = 1 + (trial * 31) % 53;
    const size_t total = static_cast<size_t>(width) * height;
    MemoryStream stream(file.data(), length);
    std::vector<uint32_t> pixels = Destination(static_cast<int64_t>(total));
    DecodePcx(&stream, width, height, pixels.data());
    // Read in place and read byte by byte through Read: the same picture,
    // the stream left at the same place.
    RecordingStream byteWise(file.data(), length);
    std::vector<uint32_t> byteWisePixels = Destination(static_cast<int64_t>(total));
    DecodePcx(&byteWise, width, height, byteWisePixels.data());
    ASSERT_EQ(pixels, byteWisePixels) << "trial " << trial;
    ASSERT_EQ(stream.position, byteWise.position) << "trial " << trial;
    size_t written = 0;
    while (written < total && pixels[written] != kUnwritten) {
      ASSERT_LE(pixels[written], 255u) << "trial " << trial << ", element " << written;
      ++written;
    }
    for (size_t i = written; i < pixels.size(); ++i) {
      ASSERT_EQ(pixels[i], kUnwritten) << "trial " << trial << ": element " << i
                                       << " written past the first gap at " << written;
    }
    EXPECT_TRUE(written == total || stream.position == length)
        << "trial " << trial << ": stopped at " << written << " of " << total << " with the stream at "
        << stream.position << " of " << length;
  }
}

}  // namespace
