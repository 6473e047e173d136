// DecodePcx over a MemoryStream on arbitrary bytes, sizes and stream moves.
//
// The input's tail (read from the end by FuzzedDataProvider) chooses the
// picture size and a short sequence of Seek and Read calls; the rest of the
// input, copied into a block of exactly its size, is the stream's data. Every
// call is checked against a plain model of the stream and the decoder, and the
// final decode goes into a buffer with canary words on both sides (and, under
// AddressSanitizer, its red zones behind them).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pictures/pictures.h"

namespace {

constexpr uint32_t kCanary = 0xC0DEFACEu;
constexpr uint8_t kUnwrittenByte = 0xFF;  // 0xFFFFFFFF: no grey
constexpr size_t kGuardWords = 16;
constexpr size_t kMaxReadBytes = 1 << 16;

[[noreturn]] void Fail(const char* what, long long a = 0, long long b = 0) {
  std::fprintf(stderr, "pcx fuzzer: %s (%lld, %lld)\n", what, a, b);
  std::abort();
}

// The stream as the program's contract states it, in 64-bit arithmetic.
struct ModelStream {
  const uint8_t* data;
  int32_t size;
  int32_t position = 0;

  void Seek(int32_t offset, int32_t origin) {
    const uint32_t base = origin == 1 ? uint32_t(position) : origin == 2 ? uint32_t(size) : 0u;
    const int32_t target = int32_t(base + uint32_t(offset));  // 32-bit wrap-around
    position = target < 0 ? 0 : target < size ? target : size - 1;
  }
  uint32_t Read(uint8_t* destination, uint32_t itemSize, uint32_t count) {
    if (itemSize == 0) return 0;
    const uint64_t wanted = uint64_t(itemSize) * count;
    const uint64_t available = uint64_t(size - position);
    const uint64_t items = (wanted < available ? wanted : available) / itemSize;
    const uint64_t bytes = items * itemSize;
    std::memcpy(destination, data + position, size_t(bytes));
    position += int32_t(bytes);
    return uint32_t(items);
  }
};

// The run-length decoding rules, one after the other, over the model stream.
// Left out of the coverage tracing: only the program's own code steers.
__attribute__((no_sanitize("coverage"))) void ModelDecode(ModelStream& s, int64_t total, uint32_t* out) {
  s.Seek(0, 0);
  uint8_t header[128];
  s.Read(header, 1, 128);
  for (int64_t index = 0; index < total;) {
    uint8_t b;
    if (s.Read(&b, 1, 1) == 0) return;
    if (b < 0xC0) {
      out[index++] = b;
      continue;
    }
    uint8_t v;
    if (s.Read(&v, 1, 1) == 0) return;
    for (int n = b - 0xC0; n > 0 && index < total; --n) out[index++] = v;
  }
}

struct Size {
  int32_t width, height;
};

Size ChooseSize(FuzzedDataProvider& in) {
  static constexpr Size kSpecial[] = {
      {640, 480},       {0, 480},         {640, 0},        {-1, -1},
      {-640, -480},     {INT32_MAX, 2},   {65536, 65536},  {INT32_MIN, 1},
      {1, 1},           {46340, 46340},   {INT32_MIN, -1}, {3, 1},
  };
  const uint8_t choice = in.ConsumeIntegral<uint8_t>();
  if (choice < sizeof(kSpecial) / sizeof(kSpecial[0])) return kSpecial[choice];
  const int32_t w = in.ConsumeIntegralInRange<int32_t>(1, 1024);
  const int32_t h = in.ConsumeIntegralInRange<int32_t>(1, 1024);
  return {w, h};
}

// A few stream moves before the decode, taken from the input's tail before
// the data (the rest) is known, then run and compared with the model.
struct Move {
  bool seek;
  int32_t offset, origin;  // Seek
  uint32_t itemSize, count;  // Read
  bool huge;  // a request far beyond the bytes left
};

std::vector<Move> ChooseMoves(FuzzedDataProvider& in) {
  std::vector<Move> moves(in.ConsumeIntegralInRange<size_t>(0, 12));
  for (Move& m : moves) {
    m = {};
    m.seek = in.ConsumeBool();
    if (m.seek) {
      m.offset = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-300, 300)
                                  : in.ConsumeIntegral<int32_t>();
      m.origin = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 3)
                                  : in.ConsumeIntegral<int32_t>();
    } else {
      m.huge = in.ConsumeBool();
      m.itemSize = m.huge ? in.ConsumeIntegral<uint32_t>() : in.ConsumeIntegralInRange<uint32_t>(0, 9);
      m.count = m.huge ? in.ConsumeIntegral<uint32_t>() : in.ConsumeIntegralInRange<uint32_t>(0, 300);
    }
  }
  return moves;
}

void RunMoves(const std::vector<Move>& moves, MemoryStream& stream, ModelStream& model) {
  for (const Move& m : moves) {
    if (m.seek) {
      stream.Seek(m.offset, m.origin);
      model.Seek(m.offset, m.origin);
    } else {
      // The destination holds itemSize * count bytes; for a huge request,
      // nothing beyond the bytes left may be written, so that many will do.
      const uint64_t wanted = uint64_t(m.itemSize) * m.count;
      const uint64_t left = uint64_t(model.size - model.position);
      const uint64_t bytes = m.huge && wanted > left ? left : wanted;
      if (bytes > kMaxReadBytes) continue;
      std::vector<uint8_t> got(size_t(bytes) + 8, 0xA5), want(size_t(bytes) + 8, 0xA5);
      const uint32_t a = stream.Read(got.data(), m.itemSize, m.count);
      const uint32_t b = model.Read(want.data(), m.itemSize, m.count);
      if (a != b) Fail("Read returned another item count", a, b);
      if (got != want) Fail("Read copied other bytes", m.itemSize, m.count);
    }
    if (stream.position != model.position) Fail("position differs", stream.position, model.position);
    if (stream.position < 0 || stream.position >= stream.size + (m.seek ? 0 : 1))
      Fail("position outside the block", stream.position, stream.size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  FuzzedDataProvider in(bytes, length);
  const Size size = ChooseSize(in);
  const std::vector<Move> moves = ChooseMoves(in);
  const std::vector<uint8_t> dataBytes = in.ConsumeRemainingBytes<uint8_t>();
  if (dataBytes.size() > size_t(INT32_MAX)) return 0;
  // A block of exactly its size, so a read past its end meets a red zone.
  const int32_t blockSize = int32_t(dataBytes.size());
  std::unique_ptr<uint8_t[]> block(new uint8_t[dataBytes.size() ? dataBytes.size() : 1]);
  if (!dataBytes.empty()) std::memcpy(block.get(), dataBytes.data(), dataBytes.size());

  std::unique_ptr<MemoryStream> stream = OpenMemoryStream(dataBytes.empty() ? nullptr : block.get(),
                                                          blockSize);
  if (dataBytes.empty()) {
    if (stream) Fail("a stream over no bytes");
    if (OpenMemoryStream(block.get(), 0) || OpenMemoryStream(block.get(), -1))
      Fail("a stream of size 0 or -1");
    DecodePcx(nullptr, 640, 480, nullptr);  // does nothing
    return 0;
  }
  if (!stream) Fail("no stream over a block", blockSize);
  ModelStream model{block.get(), blockSize};

  RunMoves(moves, *stream, model);

  // The decode: a buffer of exactly what may be written, canaries around it.
  const int64_t total64 = int64_t(size.width) * size.height;
  const int64_t writable = total64 > 0 && total64 <= INT32_MAX ? total64 : 0;
  // n bytes of data hold at most 63 pixels for every 2 of them.
  const int64_t mostFromData = 32 * int64_t(blockSize) + 64;
  const size_t elements = size_t(writable < mostFromData ? writable : mostFromData);
  // Plain arrays filled by memset: a vector's element loop would be traced.
  const size_t frameWords = elements + 2 * kGuardWords;
  std::unique_ptr<uint32_t[]> frameBlock(new uint32_t[frameWords]);
  uint32_t* const frame = frameBlock.get();
  std::memset(frame, kUnwrittenByte, frameWords * sizeof(uint32_t));
  for (size_t i = 0; i < kGuardWords; ++i) frame[i] = frame[frameWords - 1 - i] = kCanary;
  std::unique_ptr<uint32_t[]> expectedBlock(new uint32_t[elements + 1]);
  uint32_t* const expected = expectedBlock.get();
  std::memset(expected, kUnwrittenByte, elements * sizeof(uint32_t));

  DecodePcx(stream.get(), size.width, size.height, frame + kGuardWords);
  ModelDecode(model, int64_t(elements), expected);

  for (size_t i = 0; i < kGuardWords; ++i) {
    if (frame[i] != kCanary) Fail("written before the picture", long(i));
    if (frame[frameWords - 1 - i] != kCanary) Fail("written after the picture", long(i));
  }
  // One comparison of the whole picture (a loop of them would be slow under
  // the fuzzer's comparison tracing); the first difference is told on failure.
  if (elements > 0 &&
      std::memcmp(frame + kGuardWords, expected, elements * sizeof(uint32_t)) != 0) {
    size_t i = 0;
    while (frame[kGuardWords + i] == expected[i]) ++i;
    Fail("pixel differs from the rules", long(i), long(frame[kGuardWords + i]));
  }
  if (stream->position != model.position)
    Fail("stream left elsewhere", stream->position, model.position);
  if (stream->Close() != 0) Fail("Close did not return 0");
  // A null destination writes nothing and still reads through the stream.
  DecodePcx(stream.get(), size.width, size.height, nullptr);
  return 0;
}
