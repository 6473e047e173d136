#include "timeline/show_pass.h"

#include <array>

namespace {

struct TimelineRow {
  int32_t upperBound;  // inclusive
  int32_t picture;     // 0: unchanged
  LineFieldMode mode;
  bool keepMode;
};

constexpr TimelineRow kRows[] = {
    {4666, 0, RespawnWalk, true},   {9332, 0, RespawnWalk, false},
    {14666, 2, RespawnWalk, false}, {15666, 3, RespawnWalk, false},
    {20000, 4, RespawnWalk, false}, {24000, 5, JitterWalk, false},
    {28000, 6, RespawnWalk, false}, {32000, 7, JitterWalk, false},
    {36000, 8, RespawnWalk, false}, {40000, 9, JitterWalk, false},
    {44000, 10, RespawnWalk, false}, {48000, 11, JitterWalk, false},
    {52000, 12, RespawnWalk, false},
};
constexpr TimelineRow kLastRow{INT32_MAX, 13, RespawnWalk, false};

const TimelineRow& RowOf(int32_t elapsed) {
  for (const TimelineRow& candidate : kRows) {
    if (elapsed <= candidate.upperBound) return candidate;
  }
  return kLastRow;
}

// The spans, read off the rows: a run starts in kFirstScene, so the rows that
// keep the picture belong to the first picture, and the rows of one picture
// merge into its span; the last row runs on without end.
constexpr std::array<SceneSpan, kPictureCount> MakeSpans() {
  std::array<SceneSpan, kPictureCount> spans{};
  int32_t count = 0;
  int32_t from = 0;
  Scene scene = kFirstScene;
  auto add = [&](const TimelineRow& row) {
    if (row.picture != 0) scene.picture = row.picture;
    if (!row.keepMode) scene.mode = row.mode;
    if (count > 0 && spans[count - 1].picture == scene.picture) {
      spans[count - 1].mode = scene.mode;
      spans[count - 1].lastMs = row.upperBound;
    } else {
      spans[count++] = {scene.picture, scene.mode, from, row.upperBound};
    }
    from = row.upperBound == INT32_MAX ? INT32_MAX : row.upperBound + 1;
  };
  for (const TimelineRow& row : kRows) add(row);
  add(kLastRow);
  return spans;
}
constexpr std::array<SceneSpan, kPictureCount> kSpans = MakeSpans();

// Every picture once, in order: what the contact sheet and the level curve's
// marks take for granted.
constexpr bool SpansCoverThePictureSet() {
  for (int32_t i = 0; i < kPictureCount; ++i) {
    if (kSpans[i].picture != i + 1) return false;
    if (i > 0 && kSpans[i].firstMs != kSpans[i - 1].lastMs + 1) return false;
  }
  return kSpans[0].firstMs == 0 && kSpans[kPictureCount - 1].lastMs == INT32_MAX;
}
static_assert(SpansCoverThePictureSet());

}  // namespace

Scene SceneTimeline(int32_t elapsed, Scene current) {
  const TimelineRow& row = RowOf(elapsed);
  Scene next = current;
  if (row.picture != 0) next.picture = row.picture;
  if (!row.keepMode) next.mode = row.mode;
  return next;
}

bool operator==(const Scene& a, const Scene& b) { return a.picture == b.picture && a.mode == b.mode; }

const SceneSpan* SceneSpans() { return kSpans.data(); }

const uint32_t* ScenePicture(const GreyPicture* pictures, Scene scene) {
  const int32_t n = scene.picture;
  return pictures[(n >= 1 && n <= kPictureCount) ? n - 1 : 0];
}

Scene ShowPass(LineField& lineField, uint32_t* frame, const GreyPicture* pictures,
               const float* spectrum, int32_t elapsed, Scene scene) {
  lineField.Update(frame, ScenePicture(pictures, scene), spectrum, scene.mode);
  return SceneTimeline(elapsed, scene);
}
