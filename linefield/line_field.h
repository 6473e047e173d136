// The line field: 3000 line segments drawn in the greys of a picture and moved
// by a random walk, then a diagonal feedback filter over the whole frame that
// smears the lines and re-imposes the bright parts of the picture, more of it
// the quieter the music.
//
// Contract: every frame is bit-exact. The only randomness is RuntimeRand, the
// 15-bit generator of the Windows runtime from its unseeded start, drawn in a
// fixed order; floating-point expressions are evaluated in double precision
// and rounded to float only where a float field is stored; conversions to
// integers truncate toward zero, and a value that does not fit an int32 (or
// NaN) converts to INT32_MIN, as the x86 conversion instruction gives. Nothing
// here allocates, reports failure or touches the platform.
#pragma once

#include <cstdint>

#include "canvas/canvas.h"

// The spectrum: magnitudes of a 2048-sample FFT, of which bins 12 and 500 are read.
inline constexpr int32_t kSpectrumBins = 1024;

// The music level of a spectrum: 3 * bin 500 + 4 * bin 12, formed in double
// precision, 1 when above 1, else rounded to float. There is no lower bound:
// the bins are magnitudes. Update takes its level from here, and so does
// every tool that shows the level the show would have.
float MusicLevel(const float* spectrum);

// The one pseudo-random generator of the program: state = state * 214013 +
// 2531011 (mod 2^32), result (state >> 16) & 0x7FFF, starting from state 1.
// It is process-wide, like the runtime's, and only the line field draws from it.
int32_t RuntimeRand();

// The generator's state and the number of draws since the process started (or
// since the last SetRuntimeRandState); for tests and for programs that must
// restart a run from the beginning.
struct RuntimeRandState {
  uint32_t state = 1;
  uint64_t calls = 0;
};
RuntimeRandState GetRuntimeRandState();
void SetRuntimeRandState(RuntimeRandState state);

// Truncation toward zero with the x86 result for values outside int32 and NaN.
int32_t TruncToInt32(double value);

// The jitter burst trigger of one JitterWalk frame, as Update runs it: a draw
// u starts a burst when u * trunc(level * 120) exceeds *threshold; a burst
// raises *threshold by 0.02 and a second draw sets *jitterCounter to
// trunc(16 u'). True when a burst started. The threshold starts at
// kBurstThresholdStart. Every tool that counts the show's bursts runs this.
inline constexpr double kBurstThresholdStart = 0.2;
bool JitterBurst(float level, double* threshold, int32_t* jitterCounter);

enum LineFieldMode : int32_t {
  JitterWalk = 0,   // bursts of jitter shake the first segments, triggered by the music
  RespawnWalk = 1,  // segments whose x-span collapses get new random x coordinates
};

struct LineSegment {
  float x1, y1;  // start point
  float x2, y2;  // end point
};

class LineField {
 public:
  static constexpr int32_t kSegmentCapacity = 3000;

  // Sets the canvas size and scatters the 3000 segments (12000 draws).
  virtual void Init(int32_t width, int32_t height);

  // Draws one frame over the previous one: level = MusicLevel(spectrum),
  // every segment drawn and walked from index 2999 down to 0, the jitter
  // burst trigger in JitterWalk, then FeedbackFilter. Any mode other than
  // JitterWalk walks as RespawnWalk.
  virtual void Update(uint32_t* frame, const uint32_t* picture, const float* spectrum,
                      LineFieldMode mode);

  // Replaces every interior pixel, row by row in place, by the picture's grey
  // where that grey reaches level * 112, else by (a XOR g) + g with a the
  // average of the four diagonal neighbours as whole words.
  virtual void FeedbackFilter(uint32_t* frame, const uint32_t* picture, float level);

  // Draws the line from (x1, y1) to (x2, y2) in the picture's grey at the
  // start point, stopping at the first pixel that already holds that colour.
  // A line with an end point off the canvas is not drawn at all.
  virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t* frame,
                        const uint32_t* picture);

  int32_t width = 0;
  int32_t height = 0;
  int32_t segmentCount = 0;
  LineSegment segments[kSegmentCapacity] = {};
  float level = 0.0f;
  double triggerThreshold = kBurstThresholdStart;
  int32_t jitterCounter = 1;
};
