// The segment loops of LineField::Update, one per instruction set, internal
// to the line field (line_field.cpp): each draws and walks every segment,
// the same rules to the bit; only the arithmetic's width differs.
#pragma once

#include <cstdint>

#include "isa/isa.h"
#include "linefield/line_field.h"

namespace linefield {

using SegmentRun = void (*)(LineField& field, uint32_t* frame, const uint32_t* picture,
                            bool jitter);

void SegmentRunPlain(LineField& field, uint32_t* frame, const uint32_t* picture, bool jitter);
#if defined(__SSE2__)
void SegmentRunSse2(LineField& field, uint32_t* frame, const uint32_t* picture, bool jitter);
#endif
#if defined(ISA_AVX2_BUILT)
// Only to be called where the processor has AVX2 (HasAvx2()).
void SegmentRunAvx2(LineField& field, uint32_t* frame, const uint32_t* picture, bool jitter);
#endif

// The loop of the instruction set in use (ActiveIsa()).
SegmentRun ActiveSegmentRun();

}  // namespace linefield
