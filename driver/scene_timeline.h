// The scene timeline: which picture and line-field mode the next frame shows,
// from the clock reading of this frame. A fixed table of inclusive upper
// bounds on `elapsed` (milliseconds since the music started); each choice
// takes the row of that one reading, so a short row can be jumped over.
#pragma once

#include <cstdint>

#include "linefield/line_field.h"

struct Scene {
  int32_t picture;     // 1..13, a picture of the picture set
  LineFieldMode mode;
};

// The scene of the first frame, before any reading.
inline constexpr Scene kFirstScene{1, RespawnWalk};

// The scene of the next frame, given this frame's `elapsed` and its scene.
// Up to 4666 ms (and any negative reading) the scene stays as it is; from
// 4667 to 9332 ms only the mode becomes RespawnWalk.
Scene SceneTimeline(int32_t elapsed, Scene current);

bool operator==(const Scene& a, const Scene& b);
