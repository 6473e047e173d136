// The mixdown of the band's buses into the unmastered stereo mix: the pad's
// chorus, the echo and the reverb returns, every bus, and then the silences:
// the dead stops of the score and the fade at the end of the track.
#pragma once

#include <span>

#include "instruments.h"
#include "master.h"

namespace music {

// A dead stop, in beats: the whole mix is silent from `from` to `to`, with
// ramps of 6 ms on either side.
struct Stop {
  double from, to;
};

// Runs the effects on the sends (so it changes `buses`) and returns the mix,
// as long as the buses. From kFadeOutSeconds on the mix is silent: the tails
// of the echo and the reverb are faded out over the 0.6 s before.
Stereo MixDown(Buses& buses, std::span<const Stop> stops);

}  // namespace music
