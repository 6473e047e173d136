/*
 * Chains each frame byte through one running 64-bit state.
 */
#include "linefield/frame_hash.h"

uint64_t FrameHash(const uint32_t* frame, int32_t words) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (int32_t i = 0; i < words; ++i) {
    uint32_t w = frame[i];
    // Shifting keeps the hash independent of host byte order.
    for (int b = 0; b < 4; ++b, w >>= 8) {
      h ^= (w & 0xFFu);
      h *= 0x100000001b3ULL;
    }
  }
  return h;
}
