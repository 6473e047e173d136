// The memory stream: seeking with its clamps, reading whole items, closing
// that changes nothing, and the factory's refusals.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "pictures/pictures.h"

namespace {

// A block whose every byte differs from its neighbours, so a shifted or
// reordered copy cannot pass.
std::vector<uint8_t> Block(int32_t size) {
  std::vector<uint8_t> block(static_cast<size_t>(size));
  // A step of 7 is odd, so the values run 3, 10, 17 and so on and repeat only after 256 bytes. In
  // the blocks used here, at most 200 bytes long, a byte value therefore identifies its index, and
  // a copy that starts at the wrong place fails on its first byte.
  for (int32_t i = 0; i < size; ++i) block[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
  return block;
}

struct SeekCase {
  const char* name;
  int32_t start;  // position before the seek
  int32_t offset;
  // What the offset is added to: 0 the start of the block, 1 the current position, 2 the size.
  // Other values count as 0.
  int32_t origin;
  int32_t expected;
};

// Seek forms a target from the origin and then clamps it to 0..size - 1. From position 10, offset
// 10 with origin 1 gives 20, which becomes 19; origin 2 with offset -3 gives 20 - 3 = 17. Offsets
// 0 and -1 from the end both land on 19, because 20 itself is not a position Seek may leave
// behind.
TEST(MemoryStreamSeek, TargetsAndClampsOverA20ByteBlock) {
  constexpr int32_t kSize = 20;
  const SeekCase cases[] = {
      {"origin 0, inside", 5, 7, 0, 7},
      {"origin 0, below 0", 5, -5, 0, 0},
      {"origin 0, last byte", 0, kSize - 1, 0, kSize - 1},
      {"origin 0, at the end lands on the last byte", 0, kSize, 0, kSize - 1},
      {"origin 0, beyond the end", 0, kSize + 10, 0, kSize - 1},
      {"origin 1, forward", 10, 3, 1, 13},
      {"origin 1, backward", 10, -4, 1, 6},
      {"origin 1, below 0", 10, -11, 1, 0},
      {"origin 1, past the end", 10, 10, 1, kSize - 1},
      {"origin 1 from the end of the block", kSize, 0, 1, kSize - 1},
      {"origin 2, offset 0", 0, 0, 2, kSize - 1},
      {"origin 2, offset -1", 0, -1, 2, kSize - 1},
      {"origin 2, offset -3", 0, -3, 2, kSize - 3},
      {"origin 2, offset -size", 7, -kSize, 2, 0},
      {"origin 2, before the start", 7, -kSize - 1, 2, 0},
      {"origin 7 counts as 0", 12, 4, 7, 4},
      {"origin -1 counts as 0", 12, 4, -1, 4},
      {"origin 3 counts as 0", 12, -2, 3, 0},
      {"origin 0, largest offset", 3, INT32_MAX, 0, kSize - 1},
      {"origin 0, smallest offset", 3, INT32_MIN, 0, 0},
      // The target wraps around like a 32-bit sum: from 10, INT32_MAX goes
      // negative and clamps to the start.
      {"origin 1, sum wraps below 0", 10, INT32_MAX, 1, 0},
      {"origin 2, sum wraps below 0", 0, INT32_MAX, 2, 0},
      {"origin 2, smallest offset", 0, INT32_MIN, 2, 0},
  };
  const std::vector<uint8_t> block = Block(kSize);
  for (const SeekCase& c : cases) {
    MemoryStream stream(block.data(), kSize);
    // The position is set directly because one case starts at 20, the end of the block. A read
    // that takes the last byte leaves the stream there, while Seek cannot.
    stream.position = c.start;
    stream.Seek(c.offset, c.origin);
    EXPECT_EQ(stream.position, c.expected)
        << c.name << ": Seek(" << c.offset << ", " << c.origin << ") from " << c.start;
    // A seek may change the position only; the size and the pointer have to survive it.
    EXPECT_EQ(stream.size, kSize) << c.name;
    EXPECT_EQ(stream.data, block.data()) << c.name;
  }
}

// With size 1 both clamps meet at 0, so the target does not matter: origin 2 with offset 100 gives
// 101 and origin 0 with offset -1 gives -1, and both end at 0.
TEST(MemoryStreamSeek, OneByteBlockAlwaysLandsOnItsOnlyByte) {
  const uint8_t byte = 0x5A;
  for (int32_t offset : {-1, 0, 1, 100}) {
    for (int32_t origin : {0, 1, 2}) {
      MemoryStream stream(&byte, 1);
      stream.Seek(offset, origin);
      EXPECT_EQ(stream.position, 0) << "Seek(" << offset << ", " << origin << ") on a 1-byte block";
    }
  }
}

struct ReadCase {
  const char* name;
  int32_t size;
  int32_t start;
  uint32_t itemSize;
  uint32_t count;
  // Read returns whole items, not bytes.
  uint32_t expectedItems;
  // Equals expectedItems * itemSize; a remainder shorter than one item is neither copied nor
  // skipped.
  int32_t expectedBytes;  // bytes copied, and the advance of the position
};

// The item count is the smaller of count and the bytes left divided by itemSize, rounded down.
// With size 20 and start 17, 3 bytes are left, so items of 2 bytes give 3 / 2 = 1 item and the
// position moves to 19. An item size of 0 has to yield 0 items rather than a division by zero. For
// the product 2^32 + 2, a 32-bit multiplication would leave 2 bytes, hence 1 item instead of the
// 10 that fit.
TEST(MemoryStreamRead, CopiesWholeItemsAndNeverPastTheBlock) {
  const ReadCase cases[] = {
      {"a header: 128 bytes from the start", 200, 0, 1, 128, 128, 128},
      {"one byte", 200, 50, 1, 1, 1, 1},
      {"3 bytes left, item size 2, count 5", 20, 17, 2, 5, 1, 2},
      {"6 bytes left, item size 3, count 10", 20, 14, 3, 10, 2, 6},
      {"all wanted fit", 20, 4, 4, 3, 3, 12},
      {"tail shorter than one item", 20, 17, 4, 1, 0, 0},
      {"at the end", 20, 20, 1, 1, 0, 0},
      {"count 0", 20, 0, 4, 0, 0, 0},
      {"item size 0", 20, 0, 0, 5, 0, 0},
      // itemSize * count overflows 32 bits; the read still takes what the
      // block holds, in whole items, and no more than count of them.
      {"product 2^32 + 2", 20, 0, 2, 0x80000001u, 10, 20},
      {"product 2^32", 20, 0, 0x10000u, 0x10000u, 0, 0},
      {"largest item size and count", 20, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
      {"largest count of bytes", 20, 5, 1, 0xFFFFFFFFu, 15, 15},
  };
  // Block yields 0xEE first at index 253, beyond the longest block here, so a block byte copied
  // too far cannot pass for an untouched one.
  constexpr uint8_t kCanary = 0xEE;
  for (const ReadCase& c : cases) {
    const std::vector<uint8_t> block = Block(c.size);
    MemoryStream stream(block.data(), c.size);
    stream.position = c.start;
    // The 16 spare bytes keep a slightly overlong copy inside the vector, where the canary check
    // below can report it.
    std::vector<uint8_t> destination(static_cast<size_t>(c.size) + 16, kCanary);
    const uint32_t items = stream.Read(destination.data(), c.itemSize, c.count);
    EXPECT_EQ(items, c.expectedItems) << c.name;
    EXPECT_EQ(stream.position, c.start + c.expectedBytes) << c.name << ": position after the read";
    for (int32_t i = 0; i < c.expectedBytes; ++i) {
      ASSERT_EQ(destination[static_cast<size_t>(i)], block[static_cast<size_t>(c.start + i)])
          << c.name << ": byte " << i << " of the destination";
    }
    // Starts right after the expected bytes, so it also catches a partial last item: in the case
    // with 3 bytes left and items of 2, destination[2] must still hold the canary.
    for (size_t i = static_cast<size_t>(c.expectedBytes); i < destination.size(); ++i) {
      ASSERT_EQ(destination[i], kCanary) << c.name << ": byte " << i << " past those copied was written";
    }
  }
}

TEST(MemoryStreamRead, SuccessiveReadsDeliverTheBlockInOrder) {
  const std::vector<uint8_t> block = Block(10);
  MemoryStream stream(block.data(), 10);
  std::array<uint8_t, 4> got{};
  // Two items of 2 bytes fill all four elements, and the result is 2, not 4.
  ASSERT_EQ(stream.Read(got.data(), 2, 2), 2u);
  EXPECT_EQ(got[0], block[0]);
  EXPECT_EQ(got[3], block[3]);
  ASSERT_EQ(stream.Read(got.data(), 4, 1), 1u);
  EXPECT_EQ(got[0], block[4]) << "the second read starts where the first stopped";
  EXPECT_EQ(got[3], block[7]);
  // A read that cannot deliver one whole item leaves the position at 8, so the last 2 bytes stay
  // available to a read with smaller items.
  EXPECT_EQ(stream.Read(got.data(), 4, 1), 0u) << "2 bytes left, item size 4";
  EXPECT_EQ(stream.position, 8);
}

// The fields are public and can be set to anything, so Read has to check them itself. With
// position 9 and size 8, for example, size - position is -1, which would become a huge count if
// taken as unsigned.
TEST(MemoryStreamRead, FieldsSetOutOfRangeReadNothing) {
  const std::vector<uint8_t> block = Block(8);
  struct { const char* name; const uint8_t* data; int32_t size; int32_t position; } cases[] = {
      {"negative position", block.data(), 8, -3},
      {"position past the size", block.data(), 8, 9},
      {"null data", nullptr, 8, 0},
      {"size 0", block.data(), 0, 0},
      {"negative size", block.data(), -4, 0},
  };
  for (const auto& c : cases) {
    MemoryStream stream(c.data, c.size);
    stream.position = c.position;
    uint8_t destination[16] = {};
    // 16 bytes are requested, more than any of these blocks holds, so a result of 0 comes from the
    // bad field and not from a small count.
    EXPECT_EQ(stream.Read(destination, 1, 16), 0u) << c.name;
    // Read leaves a bad position as it found it and does not pull it back into range.
    EXPECT_EQ(stream.position, c.position) << c.name;
  }
}

TEST(MemoryStreamSeek, StreamOverNoBytesStaysAtZero) {
  // OpenMemoryStream never makes one, but a stream built directly must not
  // seek to -1.
  MemoryStream stream(nullptr, 0);
  // With size 0 the upper clamp, size - 1, is -1. The lower bound has to win, whichever origin the
  // target comes from.
  stream.Seek(5, 0);
  EXPECT_EQ(stream.position, 0);
  stream.Seek(0, 2);
  EXPECT_EQ(stream.position, 0);
}

TEST(MemoryStreamClose, ReturnsZeroAndTheStreamGoesOn) {
  const std::vector<uint8_t> block = Block(16);
  MemoryStream stream(block.data(), 16);
  uint8_t got[4] = {};
  ASSERT_EQ(stream.Read(got, 1, 3), 3u);
  // Close returns 0 and keeps the pointer, size and position, so the later reads and seeks carry
  // on from byte 3.
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_EQ(stream.position, 3) << "Close moved the stream";
  EXPECT_EQ(stream.data, block.data());
  EXPECT_EQ(stream.size, 16);
  ASSERT_EQ(stream.Read(got, 1, 2), 2u) << "a read after Close";
  EXPECT_EQ(got[0], block[3]);
  EXPECT_EQ(got[1], block[4]);
  EXPECT_EQ(stream.Close(), 0) << "a second Close";
  // The target is 16 - 1 = 15, the last byte, although the stream has been closed twice by now.
  stream.Seek(-1, 2);
  EXPECT_EQ(stream.position, 15) << "a seek after Close";
}

// A refusal is a null pointer, so callers must test the result before using the stream.
TEST(OpenMemoryStream, RefusesNullDataAndEmptyOrNegativeSizes) {
  const uint8_t byte = 1;
  EXPECT_EQ(OpenMemoryStream(nullptr, 10), nullptr) << "null data";
  EXPECT_EQ(OpenMemoryStream(&byte, 0), nullptr) << "size 0";
  EXPECT_EQ(OpenMemoryStream(&byte, -1), nullptr) << "size -1";
  EXPECT_EQ(OpenMemoryStream(&byte, INT32_MIN), nullptr) << "size INT32_MIN";
}

TEST(OpenMemoryStream, MakesAStreamAtPositionZeroOverTheBlock) {
  const std::vector<uint8_t> block = Block(33);
  const std::unique_ptr<MemoryStream> stream = OpenMemoryStream(block.data(), 33);
  ASSERT_NE(stream, nullptr);
  // The stream points into the caller's block instead of holding a copy, so the block must outlive
  // it. The unique_ptr owns the stream object alone.
  EXPECT_EQ(stream->data, block.data());
  EXPECT_EQ(stream->size, 33);
  EXPECT_EQ(stream->position, 0);
  uint8_t first = 0;
  ASSERT_EQ(stream->Read(&first, 1, 1), 1u);
  EXPECT_EQ(first, block[0]);
}

}  // namespace
