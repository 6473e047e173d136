/*
 * Picks the next scene by scanning a table of time bounds and laying the first row that still
 * covers the reading over the current scene.
 */
#include "driver/scene_timeline.h"

namespace {

struct TimelineRow {
  int32_t upperBound;  // inclusive
  int32_t picture;     // 0: unchanged
  LineFieldMode mode;
  bool keepMode;
};

// Rows must stay in ascending order of upperBound, since the first match wins: 15666 gives picture
// 3, 15667 gives picture 4.
constexpr TimelineRow kRows[] = {
    {4666, 0, RespawnWalk, true},   {9332, 0, RespawnWalk, false},
    {14666, 2, RespawnWalk, false}, {15666, 3, RespawnWalk, false},
    {20000, 4, RespawnWalk, false}, {24000, 5, JitterWalk, false},
    {28000, 6, RespawnWalk, false}, {32000, 7, JitterWalk, false},
    {36000, 8, RespawnWalk, false}, {40000, 9, JitterWalk, false},
    {44000, 10, RespawnWalk, false}, {48000, 11, JitterWalk, false},
    {52000, 12, RespawnWalk, false},
};
// Used when no row matches, that is for readings above 52000.
constexpr TimelineRow kLastRow{INT32_MAX, 13, RespawnWalk, false};

}  // namespace

Scene SceneTimeline(int32_t elapsed, Scene current) {
  const TimelineRow* row = &kLastRow;
  for (const TimelineRow& candidate : kRows) {
    if (elapsed <= candidate.upperBound) {
      row = &candidate;
      break;
    }
  }
  Scene next = current;
  if (row->picture != 0) next.picture = row->picture;
  if (!row->keepMode) next.mode = row->mode;
  return next;
}

bool operator==(const Scene& a, const Scene& b) { return a.picture == b.picture && a.mode == b.mode; }
