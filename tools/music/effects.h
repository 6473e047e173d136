// The effects of the mixdown: a chorus on the pad bus, a dotted-eighth
// ping-pong echo and a reverb. Each reads its input bus or send whole and adds
// its return into the mix (the echo also feeds the reverb's send), so it must
// run after the last note is played and before the send it feeds is read.
#pragma once

#include "master.h"

namespace music {

// Widens the pad in place: each side joined by a slowly swept, delayed copy
// of the other.
void ChorusInPlace(Stereo& pad);

// Dotted-eighth ping-pong echo (0.25 s) of `send`, darkened and thinned on
// every pass; its return, high-passed so that it never carries middle C, is
// added to `out` and, more quietly, to `reverbSend`.
void AddPingPongEcho(const Stereo& send, Stereo& out, Stereo& reverbSend);

// Reverb of `send`, fed through a band from 400 Hz to 7 kHz so that the tail
// keeps away from both of the level's bins; its return is added to `out`.
void AddBandReverb(const Stereo& send, Stereo& out);

}  // namespace music
