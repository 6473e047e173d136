// The contact sheet: one PNG with a 160x120 thumbnail of a frame from the
// middle of each of the thirteen scenes, each labelled with its scene number,
// the frame's time and the line-field mode, in a small bitmap font of our own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/show_pass.h"

inline constexpr int kThumbWidth = 160, kThumbHeight = 120;
inline constexpr int kSheetScenes = kPictureCount;  // one scene per picture
inline constexpr int kSheetColumns = 5, kSheetRows = 3;
inline constexpr int kSheetMargin = 8, kSheetLabelHeight = 22;
inline constexpr int kSheetWidth = kSheetMargin + kSheetColumns * (kThumbWidth + kSheetMargin);
inline constexpr int kSheetHeight =
    kSheetMargin + kSheetRows * (kThumbHeight + kSheetLabelHeight + kSheetMargin);

// The reading, in ms, in the middle of scene 1..13's span (SceneSpans, the
// middle millisecond rounded down); the last scene, which has no end, four
// seconds after its start. -1 for other numbers.
int32_t SceneMiddleMs(int scene);

// 640x480 frame words to 160x120 by the rounded mean of each 4x4 block, per
// channel; the top byte of the result is 0.
void Thumbnail(const uint32_t* frame, uint32_t* thumb);

// Text in the built-in 5x7 font (digits, space . : s # - and the capitals of
// RESPAWN and JITTER; other characters leave a gap), each glyph cell 6x8
// pixels times `scale`, top-left at (x, y), clipped to the image.
void DrawText(uint32_t* image, int width, int height, int x, int y, const std::string& text,
              int scale, uint32_t colour);
// The width in pixels that DrawText covers.
int TextWidth(const std::string& text, int scale);

class ContactSheet {
 public:
  // Hands over each frame as it is drawn, with the scene it was drawn in.
  // The first frame of scene k read at or after SceneMiddleMs(k) is kept.
  void Offer(int32_t elapsed, Scene drawn, const uint32_t* frame);
  bool complete() const;
  // Scene numbers not yet kept, in order.
  std::vector<int> missing() const;
  // The sheet, kSheetWidth x kSheetHeight words; a scene never reached shows
  // an empty frame labelled with its number only.
  std::vector<uint32_t> Compose() const;

 private:
  struct Slot {
    bool taken = false;
    int32_t elapsed = 0;
    LineFieldMode mode = RespawnWalk;
    std::vector<uint32_t> thumb;
  };
  Slot slots_[kSheetScenes];
};
