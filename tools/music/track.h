// The track "st_t1": a piece of about a minute in C minor at 180 beats per
// minute, arranged on the show's scene grid (3 bars of 4/4 = 4 seconds); it
// ends on a chord that dies away at about 61 s.
#pragma once

#include "master.h"

namespace music {

// Renders the unmastered mix (before loudness normalisation and limiting).
Stereo RenderTrack();

}  // namespace music
