// The row converters' kernels, one per instruction set, internal to the
// display. CopyRow32, ConvertRow24, ConvertRow565 and ConvertRow555 call the
// kernels of the instruction set in use (isa/isa.h); the tests call each set
// directly too. Every kernel converts exactly `count` pixels, any
// count, from and to any address, and writes nothing after the last
// converted pixel.
#pragma once

#include <cstdint>

#include "display/row_converter.h"
#include "isa/isa.h"

namespace rowconvert {

struct Kernels {
  RowConverter copy32, row24, row565, row555;
};

// The 32-bit copy of every instruction set: memcpy, which no kernel of ours
// beats.
void CopyWords(uint8_t* destination, const uint32_t* source, uint32_t count);

// One pixel at a time, for any processor.
extern const Kernels kScalar;
#if defined(__SSE2__)
extern const Kernels kSse2;
#endif
#if defined(ISA_AVX2_BUILT)
// Only to be called where the processor has AVX2 (linefield::HasAvx2()).
extern const Kernels kAvx2;
#endif

// The kernels of the instruction set in use (linefield::ActiveIsa()).
const Kernels& ActiveKernels();

}  // namespace rowconvert
