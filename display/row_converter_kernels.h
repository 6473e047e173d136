// The row converters' kernels, one per instruction set, internal to the
// display. CopyRow32, ConvertRow24, ConvertRow565 and ConvertRow555 call the
// widest set the processor runs; the tests call each set directly. Every
// kernel converts exactly `count` pixels, any count, from and to any address,
// and writes nothing after the last converted pixel.
#pragma once

#include <cstdint>

#include "display/row_converter.h"

namespace rowconvert {

struct Kernels {
  RowConverter copy32, row24, row565, row555;
};

// One pixel at a time, for any processor.
extern const Kernels kScalar;
#if defined(__SSE2__)
extern const Kernels kSse2;
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ROWCONVERT_HAVE_AVX2 1
// Only to be called where the processor has AVX2 (HasAvx2()).
extern const Kernels kAvx2;
#endif

// Whether this processor (and its operating system) runs AVX2 code.
bool HasAvx2();

// The widest kernels this processor runs, chosen once.
const Kernels& Best();

}  // namespace rowconvert
