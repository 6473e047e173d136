// What the viewer sees change: the show captured frame by frame at 60 fps
// (capture's own run: the same passes, spectrum and pictures), and for every
// frame the music level it was drawn with and the visual activity, the mean
// absolute change of grey from the frame before. Per scene, the first half
// second is left out, so that the cut to a new picture does not count.
//
// Used by level_curve --activity (the plot in docs/) and by the tests that
// keep the committed music and pictures answering each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace activity {

inline constexpr int kFps = 60;
inline constexpr double kSceneLeadIn = 0.5;  // seconds of each scene left out

// The grey a viewer sees in a frame word: the Rec. 601 luma of its low three
// bytes, 0..255 (the top byte, which the filter may set, is not shown).
double Grey(uint32_t word);
// The mean over all pixels of |Grey(a) - Grey(b)|.
double FrameChange(const uint32_t* a, const uint32_t* b, int32_t pixels);

struct Reading {
  double seconds;  // the frame's clock reading
  int picture;     // the scene it was drawn in
  float level;     // the music level it was drawn with
  double change;   // FrameChange from the frame before (0 for the first)
};

// Captures the show on `music` for capture's default length (until 2 s after
// the track is last heard). False, with the reason, when the track is
// unusable.
bool CaptureReadings(const std::string& music, std::vector<Reading>* readings, std::string* error);

struct SceneActivity {
  int picture = 0;
  int frames = 0;        // frames counted (after the lead-in)
  double level = 0.0;    // their mean music level
  double activity = 0.0; // their mean change
};
// One entry per picture that was drawn, in order of appearance; the frames of
// each scene's first kSceneLeadIn seconds (from its first frame) are left out.
std::vector<SceneActivity> PerScene(const std::vector<Reading>& readings);

// The mean change of the frames read in [from, to) seconds.
double MeanChange(const std::vector<Reading>& readings, double from, double to);

// Spearman's rank correlation of two equally long series (ties take the mean
// of their ranks); 0 when either has no spread or fewer than two values.
double RankCorrelation(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace activity
