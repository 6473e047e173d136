// The track "st_t1": a piece of about a minute in C minor at 180 beats per
// minute, arranged on the show's scene grid (3 bars of 4/4 = 4 seconds); it
// ends on a chord that dies away at about 61 s.
#pragma once

#include "analysis/audio_analysis.h"
#include "master.h"

namespace music {

inline constexpr double kBeatsPerMinute = 180.0;
inline constexpr double kFramesPerBeat = double(::kSampleRate) * 60.0 / kBeatsPerMinute;  // 14700, exact
inline constexpr double kTrackBeats = 183.6;                                // 61.2 s
inline constexpr double kFadeOutSeconds = 61.0;  // silence from here to the end

// Renders the unmastered mix (before loudness normalisation and limiting).
Stereo RenderTrack();

}  // namespace music
