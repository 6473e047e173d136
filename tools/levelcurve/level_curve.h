// The show's music level over a whole track, computed the way the show does
// it: the audio library's decoder and spectrum, one reading per 1/60 s, and
// the line field's own MusicLevel of each spectrum.
//
// Used by the level_curve program (the plot in docs/) and by the tests that
// keep the committed track fit for the show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/show_pass.h"

namespace levelcurve {

// Reading n is frame n of a 60 fps capture: its sound is the window heard
// before SampleHeardAtFrame(n, 60) (audio_analysis.h), its scene that of the
// clock reading floor(n * 1000 / 60) ms.
inline constexpr int kReadingsPerSecond = 60;

struct Track {
  std::vector<float> mono;  // (L + R) / 2 at the analysis's rate
  int sourceRate = 0;
  int sourceChannels = 0;
  double lengthSeconds = 0.0;  // from the decoded frames
  float samplePeak = 0.0f;     // largest |sample| over both channels
};

// Decodes the whole file with the audio library's OggDecoder. False, with the
// reason in *error, when it cannot be opened.
bool DecodeTrack(const std::string& path, Track* track, std::string* error);

// The level for the 2048 samples heard before sample `heard`; samples before
// the start of the track and after its end count as silence.
float LevelAt(const std::vector<float>& mono, int64_t heard);

// One level per 1/60 s, from time 0 up to the end of the track.
std::vector<float> LevelCurve(const std::vector<float>& mono);

// The show's scenes on the time axis, the show's own SceneSpans: picture p
// is shown while the elapsed milliseconds lie in firstMs..lastMs of p; the
// last picture stays.
const std::vector<SceneSpan>& Scenes();
// Index into Scenes() for a time since the start of the music.
int SceneAt(int elapsedMs);

struct SceneStats {
  int picture = 0;
  bool jitter = false;
  double startSeconds = 0.0, endSeconds = 0.0;
  int readings = 0;
  double shareBelow02 = 0.0;   // share of readings with level < 0.2
  double shareAbove08 = 0.0;   // share of readings with level > 0.8
  double mean = 0.0, max = 0.0;
  int accents = 0;             // runs of readings at or above 0.8
  int bursts = 0;              // simulated jitter bursts (jitter scenes only)
};

// Statistics per scene. The bursts come from a run of the show's own
// trigger (JitterBurst) at 60 frames per second over the jitter scenes alone,
// its draws taken from the show's generator from its start (RuntimeRand; its
// state is restored afterwards, so no show pass may run beside this on
// another thread).
std::vector<SceneStats> Summarise(const std::vector<float>& curve);

}  // namespace levelcurve
