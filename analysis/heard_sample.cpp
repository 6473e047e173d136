#include "analysis/audio_analysis.h"

namespace {

// floor(a / b) for b > 0, also for a below 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int64_t SampleHeardAtMs(int64_t ms) { return FloorDiv(ms * kSampleRate, 1000); }

int64_t SampleHeardAtFrame(int64_t frame, int fps) {
  return fps > 0 ? FloorDiv(frame * kSampleRate, fps) : 0;
}
