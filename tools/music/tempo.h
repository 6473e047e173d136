// The time grid of "st_t1": 180 beats per minute, 4/4, so a bar is 1 1/3 s
// and a scene of the show (3 bars) 4 s; the piece is 183.6 beats long and
// silent from 61 s on. Beats are the score's unit; these turn them into
// frames and seconds.
#pragma once

#include <cmath>

#include "analysis/audio_analysis.h"

namespace music {

inline constexpr double kBeatsPerMinute = 180.0;
inline constexpr double kFramesPerBeat = double(::kSampleRate) * 60.0 / kBeatsPerMinute;  // 14700, exact
inline constexpr double kTrackBeats = 183.6;                                // 61.2 s
inline constexpr double kFadeOutSeconds = 61.0;  // silence from here to the end

inline long BeatFrame(double beat) { return std::lround(beat * kFramesPerBeat); }
inline double BeatSeconds(double beat) { return beat * 60.0 / kBeatsPerMinute; }

}  // namespace music
