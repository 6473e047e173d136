// The frame hash: FNV-1a 64 over the frame's 32-bit words, each taken as its
// four bytes, low byte first. The one fingerprint of a frame that capture
// prints, the conformance vectors list and the tests compare.
#pragma once

#include <cstdint>

// `words` below 1 gives the hash of nothing, the FNV-1a offset basis.
uint64_t FrameHash(const uint32_t* frame, int32_t words);
