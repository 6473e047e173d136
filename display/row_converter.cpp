// The row converters (see row_converter.h): the scalar forms, the kernels
// of this processor chosen once, and the converter for a surface's depth.
#include "display/row_converter.h"

#include <cstring>

#include "display/row_converter_kernels.h"

namespace rowconvert {
namespace {

// Goes through memcpy because the destination is a plain byte pointer that may not be aligned for
// a 16-bit store; only the low 16 bits of `word` are kept.
inline void Store16(uint8_t* destination, uint32_t word) {
  const uint16_t w = static_cast<uint16_t>(word);
  std::memcpy(destination, &w, sizeof w);
}

void Row24Scalar(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    destination[3 * i + 0] = static_cast<uint8_t>(v);
    destination[3 * i + 1] = static_cast<uint8_t>(v >> 8);
    destination[3 * i + 2] = static_cast<uint8_t>(v >> 16);
  }
}

void Row565Scalar(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    // The masked fields share no bits, so adding them equals OR-ing them: 0x00FF8040 gives 0xF800
    // + 0x400 + 0x8 = 0xFC08.
    Store16(destination + 2 * i, ((v >> 8) & 0xF800u) + ((v >> 5) & 0x7E0u) + ((v >> 3) & 0x1Fu));
  }
}

void Row555Scalar(uint8_t* destination, const uint32_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = source[i];
    // Green keeps 5 bits here, so red and green shift one place further than in 5-6-5: 0x00FF8040
    // gives 0x7C00 + 0x200 + 0x8 = 0x7E08.
    Store16(destination + 2 * i, ((v >> 9) & 0x7C00u) + ((v >> 6) & 0x3E0u) + ((v >> 3) & 0x1Fu));
  }
}

}  // namespace

// A row of no pixels may come with no memory behind it (an empty vector's
// data()), which memcpy must not be given.
void CopyWords(uint8_t* destination, const uint32_t* source, uint32_t count) {
  // The count is widened before the multiplication, since a 32-bit product would wrap from 2^30
  // pixels on.
  if (count != 0) std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

// The entries follow the field order of Kernels; all have the same type, so a swapped pair would
// still compile.
const Kernels kScalar = {CopyWords, Row24Scalar, Row565Scalar, Row555Scalar};

const Kernels& ActiveKernels() {
  return *linefield::FormForActiveIsa<const Kernels*>(&kScalar, ISA_SSE2_FORM(&kSse2),
                                                      ISA_AVX2_FORM(&kAvx2));
}

}  // namespace rowconvert

void CopyRow32(uint8_t* destination, const uint32_t* source, uint32_t count) {
  rowconvert::ActiveKernels().copy32(destination, source, count);
}

void ConvertRow24(uint8_t* destination, const uint32_t* source, uint32_t count) {
  rowconvert::ActiveKernels().row24(destination, source, count);
}

void ConvertRow565(uint8_t* destination, const uint32_t* source, uint32_t count) {
  rowconvert::ActiveKernels().row565(destination, source, count);
}

void ConvertRow555(uint8_t* destination, const uint32_t* source, uint32_t count) {
  rowconvert::ActiveKernels().row555(destination, source, count);
}

// Returns the public wrappers, not kernels, so the instruction set is looked up again on every row
// converted.
RowConverter SelectRowConverter(uint32_t bitCount, uint32_t, uint32_t, uint32_t) {
  switch (bitCount) {
    case 32: return CopyRow32;
    case 24: return ConvertRow24;
    case 16: return ConvertRow565;
    case 15: return ConvertRow555;
    // OpenDisplay turns this nullptr into a failed open.
    default: return nullptr;
  }
}
