// One pass of the show, the same for the show and for every tool that renders
// it: the scene timeline with the spans of the pictures it derives, the
// picture of a scene, and the drawing of one frame. Platform-free: the caller
// reads its clock and fetches the spectrum before the pass; the show then
// presents the frame, capture writes or hashes it.
//
// The scene timeline is a fixed table of inclusive upper bounds on `elapsed`
// (milliseconds since the music started); each choice takes the row of that
// one reading, so a short row can be jumped over.
#pragma once

#include <cstdint>

#include "linefield/line_field.h"
#include "pictures/pictures.h"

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

// The readings during which a picture is chosen, as the timeline gives them
// to a run whose clock only grows from 0: picture p is drawn on the passes
// that follow readings firstMs..lastMs. Every picture has one span, in
// picture order; the last one has no end.
struct SceneSpan {
  int32_t picture;     // 1..kPictureCount
  LineFieldMode mode;
  int32_t firstMs;     // 0 for the first picture
  int32_t lastMs;      // inclusive; INT32_MAX for the last picture
};
// The kPictureCount spans, picture 1 first.
const SceneSpan* SceneSpans();

// The picture that `scene` names, out of the kPictureCount pictures of the
// set. A number outside 1..kPictureCount, which the timeline never names,
// shows the first picture rather than reading outside the set.
const uint32_t* ScenePicture(const GreyPicture* pictures, Scene scene);

// One pass, once the clock has been read (`elapsed`) and the spectrum fetched:
// draws `scene` over the frame with the line field and returns the scene of
// the next pass, chosen from this pass's reading (one frame late).
Scene ShowPass(LineField& lineField, uint32_t* frame, const GreyPicture* pictures,
               const float* spectrum, int32_t elapsed, Scene scene);
