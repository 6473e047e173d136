// The PCX run-length decoder. It reaches the stream only through Seek, Read
// and Close, one byte at a time, and keeps no line structure: a run simply
// goes on from wherever the previous one ended.

#include <cstdint>

#include "pictures/pictures.h"

namespace {

constexpr int32_t kHeaderBytes = 128;
constexpr uint8_t kRunMark = 0xC0;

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
  int32_t index = 0;
  while (index < total) {
    uint8_t b = 0;
    if (stream->Read(&b, 1, 1) == 0) {
      break;  // the stream ran out: the rest keeps what it held
    }
    if (b < kRunMark) {
      destination[index++] = b;
      continue;
    }
    const int32_t length = b - kRunMark;
    uint8_t v = 0;
    if (stream->Read(&v, 1, 1) == 0) {
      break;  // a run without its value stores nothing
    }
    const int32_t end = length < total - index ? index + length : total;
    for (int32_t i = index; i < end; ++i) {
      destination[i] = v;
    }
    index = end;
  }
  stream->Close();
}
