// The read-only memory stream that the PCX decoder reads the embedded files
// through.

#include <cstring>
#include <new>

#include "pictures/pictures.h"

MemoryStream::MemoryStream(const uint8_t* data, int32_t size) : data(data), size(size), position(0) {}

void MemoryStream::Seek(int32_t offset, int32_t origin) {
  // The target wraps around like the 32-bit addition it is, without the
  // undefined behaviour of a signed overflow.
  uint32_t base = 0;
  if (origin == 1) {
    base = static_cast<uint32_t>(position);
  } else if (origin == 2) {
    base = static_cast<uint32_t>(size);
  }
  const int32_t target = static_cast<int32_t>(base + static_cast<uint32_t>(offset));
  if (target < 0) {
    position = 0;
  } else if (target < size) {
    position = target;
  } else {
    // A seek to or past the end lands on the last byte. A stream over no
    // bytes (which OpenMemoryStream never makes) has none and stays at 0.
    position = size > 0 ? size - 1 : 0;
  }
}

uint32_t MemoryStream::Read(void* destination, uint32_t itemSize, uint32_t count) {
  // The fields are public: a stream whose position or size has been set to
  // something odd reads nothing rather than outside its block.
  if (itemSize == 0 || data == nullptr || position < 0 || position >= size) {
    return 0;
  }
  // In 64 bits the wanted byte count cannot wrap around.
  const uint64_t wanted = static_cast<uint64_t>(itemSize) * count;
  const uint64_t available = static_cast<uint64_t>(size - position);
  const uint64_t bytes = wanted < available ? wanted : available;
  const uint32_t items = static_cast<uint32_t>(bytes / itemSize);
  const uint64_t copied = static_cast<uint64_t>(items) * itemSize;
  if (copied > 0) {
    std::memcpy(destination, data + position, static_cast<size_t>(copied));
    position += static_cast<int32_t>(copied);
  }
  return items;
}

int32_t MemoryStream::Close() { return 0; }

std::unique_ptr<MemoryStream> OpenMemoryStream(const uint8_t* data, int32_t size) {
  if (data == nullptr || size <= 0) {
    return nullptr;
  }
  return std::unique_ptr<MemoryStream>(new (std::nothrow) MemoryStream(data, size));
}
