/*
 * Scans every decoded frame to the end, because a quiet stretch may be followed by more sound.
 */
#include <cmath>

#include "analysis/audio_analysis.h"

double AudibleSeconds(OggDecoder& decoder) {
  constexpr size_t kChunk = 4096;
  float chunk[2 * kChunk];
  uint64_t frames = 0, audibleEnd = 0;
  for (;;) {
    const size_t n = decoder.Read(chunk, kChunk);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      // If frame 44099 is the last loud one, audibleEnd becomes 44100, exactly 1 s.
      if (std::fabs(chunk[2 * i]) >= kAudibleFloor || std::fabs(chunk[2 * i + 1]) >= kAudibleFloor)
        audibleEnd = frames + i + 1;
    }
    frames += n;
  }
  return static_cast<double>(audibleEnd) / double(kSampleRate);
}
