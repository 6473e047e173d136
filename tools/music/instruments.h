// The instruments of "st_t1": drums, bass, keys, lead and two sweeps, each
// drawing one note into the band's buses (and its sends to the echo and the
// reverb) at a beat of the piece.
//
// The show reads its music level from two bins of a 2048-point spectrum:
// bin 12 (about 248-269 Hz, around middle C) and bin 500 (about 10.77 kHz),
// level = min(1, 3 * S[500] + 4 * S[12]). The piece puts its weight there
// with instruments that live there:
//   * The bass has a body: the one harmonic of each note that falls on middle
//     C (the 4th of C2, the 3rd of F2, the 5th of Ab1 and of G1) is lifted, so
//     a bass line on those roots drives bin 12 note by note. Roots without
//     such a harmonic (Eb, Bb) and the pure-sine sub leave it alone.
//   * The kick is tuned: a short knock on middle C under every accented kick.
//   * Bin 500 only gets what cymbals, hats and noise put there; no oscillator
//     sits near 10.77 kHz, so nothing whistles.
//   * The quiet parts voice every chord from Eb4 upwards over a sine sub, so
//     nothing sounds between about 200 and 300 Hz and the level stays low.
//   * Every oscillator that may sound on middle C starts at the phase a free
//     running oscillator would have at its start time, so the C4 parts of
//     different notes and instruments add up instead of cancelling.
//
// All the instruments draw their noise and free oscillator phases from one
// seeded source, in the order the notes are played: the same score played in
// the same order gives the same samples, and notes are added to a bus in that
// order too.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "dsp.h"
#include "master.h"
#include "notes.h"
#include "tempo.h"

namespace music {

// The band's output before the mixdown: one bus per group of instruments and
// the two effect sends.
struct Buses {
  explicit Buses(size_t frames)
      : drums(frames), bass(frames), pad(frames), keys(frames), lead(frames), fx(frames),
        reverbSend(frames), delaySend(frames) {}
  Stereo drums, bass, pad, keys, lead, fx, reverbSend, delaySend;
};

class Band {
 public:
  explicit Band(size_t frames) : buses_(frames), noise_(0x5371ull) {}

  Buses& buses() { return buses_; }

  // --- drums (drums.cpp) ------------------------------------------------------
  // `knock` > 0 adds the tuned knock on middle C: a few frames of level.
  void Kick(double beat, double vel, double knock = 0.0);
  void Snare(double beat, double vel);
  void Hat(double beat, double vel, bool open);
  void Shaker(double beat, double vel);
  void Ride(double beat, double vel);
  void Crash(double beat, double vel);

  // --- bass and keys (keys.cpp) -------------------------------------------------
  // A sine sub; with growl > 0 a filtered sawtooth on top; with body > 0 the
  // note's harmonic on middle C (if it has one), which is what the show's
  // level hears of the bass. `swell` > 0 fades the body in over that many
  // beats.
  void Bass(double beat, double beats, int note, double vel, double growl, double body = 0.0,
            double swell = 0.0);
  void Pad(double beat, double beats, const std::array<int, 4>& notes, double vel);
  void Pluck(double beat, int note, double vel, double pan);
  // `fromNote` != 0: the note glides in from that one.
  void Lead(double beat, double beats, int note, double vel, int fromNote = 0);
  // An accent of the jitter sections: a short, dark chord over a bass hit on
  // C2 (its body on middle C) and a tuned kick. A few frames of level, then
  // gone.
  void Stab(double beat, const Chord& chord, double vel);
  // The last chord of the piece: C minor over the bass's C2, its body on
  // middle C, held for 1.6 s, then dying away; silent 3.7 s after it began.
  void FinalChord(double beat);

  // --- sweeps (sweeps.cpp) --------------------------------------------------------
  // Band-passed noise rising to `topHz` over `beats`.
  void Riser(double beat, double beats, double vel, double topHz);
  // A falling sine under the big downbeats, well below middle C.
  void Impact(double beat, double vel);

 private:
  // Where a voice goes: its bus and how much of it is sent to the effects.
  struct Target {
    Stereo* bus;
    double reverb = 0.0;
    double delay = 0.0;
  };
  // Adds one frame of a voice; frames outside the track are dropped.
  void Put(const Target& t, long frame, double l, double r);

  Buses buses_;
  Rng noise_;
};

// Gains of the parts that set the show's level, before the mastering gain:
// the level curve is measured after it.
inline constexpr double kBodyGain = 1.2;   // the bass's middle-C harmonic
inline constexpr double kKnockGain = 1.0;  // the kick's knock
inline constexpr double kStabGain = 1.0;

// The harmonic of `hz` that falls on bin 12, or 0 when none comes close
// enough to read there. A note an octave or two above a root with such a
// harmonic takes the root's (a fifth or a third above it, in tune).
double BodyHz(double hz);

}  // namespace music
