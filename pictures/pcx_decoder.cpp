// The PCX run-length decoder. It keeps no line structure: a run simply goes
// on from wherever the previous one ended.
//
// The stream is rewound and its header read through Seek and Read. The
// pixels are then read one byte at a time, through Read, from any stream
// that overrides it; a plain MemoryStream's bytes are read in place instead,
// and its position is then set to just past the last byte used: the same
// bytes, the same picture and the same final position as byte-wise reads.

#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "pictures/pictures.h"

namespace {

constexpr int32_t kHeaderBytes = 128;
constexpr uint8_t kRunMark = 0xC0;

// The bytes of a plain MemoryStream from its position on, read in place.
struct BlockBytes {
  const uint8_t* next;
  const uint8_t* end;
  bool Take(uint8_t& b) {
    if (next == end) return false;
    b = *next++;
    return true;
  }
};

// Any other stream, one Read(b, 1, 1) per byte.
struct StreamBytes {
  MemoryStream* stream;
  bool Take(uint8_t& b) { return stream->Read(&b, 1, 1) != 0; }
};

// The run-length rule: a byte below 0xC0 is one pixel; 0xC0 + n opens a run
// of n copies of the byte after it (n = 0 stores nothing), cut at the total.
// Stops at the total, or where the bytes run out (a run without its value
// stores nothing).
template <typename Bytes>
void DecodeRuns(Bytes& bytes, int32_t total, uint32_t* destination) {
  int32_t index = 0;
  while (index < total) {
    uint8_t b = 0;
    if (!bytes.Take(b)) return;
    if (b < kRunMark) {
      destination[index++] = b;
      continue;
    }
    const int32_t length = b - kRunMark;
    uint8_t v = 0;
    if (!bytes.Take(v)) return;
    const int32_t end = length < total - index ? index + length : total;
    std::fill(destination + index, destination + end, uint32_t{v});
    index = end;
  }
}

}  // namespace

void DecodePcx(MemoryStream* stream, int32_t width, int32_t height, uint32_t* destination) {
  if (stream == nullptr) {
    return;
  }
  stream->Seek(0, 0);
  uint8_t header[kHeaderBytes];
  stream->Read(header, 1, kHeaderBytes);

  // The product in 64 bits cannot overflow; a total that does not fit the
  // 32-bit index (or a missing destination) decodes nothing.
  const int64_t total64 = static_cast<int64_t>(width) * height;
  const int32_t total = (total64 > 0 && total64 <= INT32_MAX && destination != nullptr)
                            ? static_cast<int32_t>(total64)
                            : 0;
  if (typeid(*stream) == typeid(MemoryStream) && stream->data != nullptr &&
      stream->position >= 0 && stream->position < stream->size) {
    BlockBytes bytes{stream->data + stream->position, stream->data + stream->size};
    DecodeRuns(bytes, total, destination);
    stream->position = static_cast<int32_t>(bytes.next - stream->data);
  } else {
    StreamBytes bytes{stream};
    DecodeRuns(bytes, total, destination);
  }
  stream->Close();
}
