// The score of "st_t1" as data: its sections in the order they are played,
// the drum grooves and bass lines they use bar by bar, the lead's tunes and
// the dead stops. arranger.cpp reads it and plays it on the band; nothing
// here makes a sound.
//
// Bars are 4 beats, 1 1/3 s; a scene of the show is 3 bars. Beats in a cue
// count from the start of what holds it (its section, or its bar in a
// groove). The order of the sections, and of the cues in each list, is the
// order in which the notes are played, which the sound depends on (see
// instruments.h).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "mixdown.h"
#include "notes.h"

namespace music {

enum class Play {
  kKick, kSnare, kHat, kShaker, kRide, kCrash,  // drums: `count` strikes, `step` beats apart
  kRoll,        // snare strikes over `beats`, `step` apart, twice as fast from each of `faster`
  kBass,        // `beats` long, `note` (in a bass line: semitones above the bar's root)
  kPad,         // `chord` held for `beats`
  kStab,        // `chord`
  kLead,        // the tune `tune`
  kRiser,       // over `beats`, up to `topHz`
  kImpact,
  kFinalChord,
};

// Hats: which strikes of a run ring open.
enum class Open { kNever, kAlways, kLast, kLastInFill };

// One line of the score. A run's strike k has the velocity vel[k % n] (n: the
// number of non-zero velocities given) plus rise * k; a roll's rises by
// `rise` over its length.
struct Cue {
  Play play;
  double at = 0.0;  // beats
  std::array<double, 4> vel = {1.0};
  int count = 1;
  double step = 0.0;
  double rise = 0.0;
  double knock = 0.0;  // kicks: the tuned knock
  Open open = Open::kNever;
  double beats = 0.0;
  int note = 0;
  const Chord* chord = nullptr;
  double growl = 0.0, body = 0.0, swell = 0.0;  // bass
  double topHz = 0.0;
  int tune = 0;
  std::array<double, 2> faster = {};
};

// How a section's bars are played, bar by bar, over its chords.
enum class Groove {
  kNone,
  kDrop, kHalfTime, kFloor, kBreak, kClimax,  // the loud sections' drums and bass lines
  kJitter, kJitterEarly, kJitterOpen,         // soft drums under the stabs
  kSub,                                       // the sub alone on each root
  kFill,                                      // the last beat of a loud section
};

// The intro's bars: a pad on each chord, then the sub, the plucks, the hats
// and the shakers coming in one by one, louder bar by bar.
struct Intro {
  double firstPad;             // the first pad's velocity (the others 1.0)
  int bassFrom;                // the sub comes in; velocity bassVel + bassRise * bar
  double bassVel, bassRise;
  int arpFrom;                 // the plucks; arpVel + arpRise * (bar - arpFrom)
  double arpVel, arpRise;
  int hatsFrom;                // the hats, fading in over three bars
  int shakersFrom;
  Cue hats, shakers;           // a bar of each
};

struct Section {
  int bar;                                  // its first bar
  std::vector<Cue> before = {};             // played at its start, before the bars
  std::vector<const Chord*> chords = {};    // one a bar (none: cues only)
  const Intro* intro = nullptr;             // set: the bars are played as the intro's
  Groove drums = Groove::kNone;             // each bar's drums
  std::vector<Groove> bass = {};            // each bar's bass line
  double pad = 0.0;                         // each bar's pad velocity
  double arp = 0.0;                         // each bar's pluck velocity; 0: none
  bool fill = false;                        // the last bar ends in a snare fill
  std::vector<double> stabs = {};           // stab beats, the first the loudest
  std::vector<Cue> after = {};              // played after the bars
};

// A note of the lead: beat, length, pitch.
struct Tone {
  double at, len;
  int note;
};

std::span<const Section> ScoreSections();
// A bar of the groove's drums, and of its bass line (empty where it has none).
std::span<const Cue> GrooveDrums(Groove groove);
std::span<const Cue> GrooveBass(Groove groove);
std::span<const Tone> Tune(int tune);
std::span<const Stop> ScoreStops();

}  // namespace music
