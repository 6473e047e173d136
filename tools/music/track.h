// The track "st_t1": a 76-second piece in C minor at 180 beats per minute,
// arranged on the show's scene grid (3 bars of 4/4 = 4 seconds).
#pragma once

#include "master.h"

namespace music {

inline constexpr double kBeatsPerMinute = 180.0;
inline constexpr double kFramesPerBeat = 44100.0 * 60.0 / kBeatsPerMinute;  // 14700, exact
inline constexpr double kTrackBeats = 228.0;                                // 76 s

// Renders the unmastered mix (before loudness normalisation and limiting).
Stereo RenderTrack();

}  // namespace music
