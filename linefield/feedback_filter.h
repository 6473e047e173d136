// The feedback filter's pixel kernels, internal to the line field. One pass
// replaces every interior pixel, row by row from the top, by
//   g * 0x010101            where the picture's grey g reaches t = level * 112,
//   (a XOR g) + g           elsewhere, a = (sum of the 4 diagonal neighbours) >> 2,
// all in whole 32-bit words modulo 2^32. A row reads only the row above (already
// new) and the row below (still old), never itself, so all pixels of a row can
// be computed at once; the rows must still go in order.
#pragma once

#include <cstdint>

#include "isa/isa.h"

namespace linefield {

// The test "g >= t" for an integer grey g and a double t, as an integer test:
// g takes the picture when imposeMask is all ones and g >= minGrey (unsigned).
struct GreyThreshold {
  uint32_t minGrey;
  uint32_t imposeMask;  // 0: no grey reaches t
};
GreyThreshold GreyThresholdFor(double t);

// One whole pass over a width x height frame; border rows and columns are not
// touched. Nothing happens unless width and height are both at least 3.
using FilterPass = void (*)(uint32_t* frame, const uint32_t* picture, int32_t width, int32_t height,
                            GreyThreshold threshold);

void FilterPassScalar(uint32_t* frame, const uint32_t* picture, int32_t width, int32_t height,
                      GreyThreshold threshold);
#if defined(__SSE2__)
void FilterPassSse2(uint32_t* frame, const uint32_t* picture, int32_t width, int32_t height,
                    GreyThreshold threshold);
#endif
#if defined(ISA_AVX2_BUILT)
// Only to be called where the processor has AVX2 (HasAvx2()).
void FilterPassAvx2(uint32_t* frame, const uint32_t* picture, int32_t width, int32_t height,
                    GreyThreshold threshold);
#endif

// The pass of the instruction set in use (ActiveIsa()).
FilterPass ActiveFilterPass();

}  // namespace linefield
