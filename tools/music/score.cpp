// The score of "st_t1" (see score.h): the piece from its first bar to its
// last chord, written out section by section.

#include "score.h"

namespace music {

namespace {

// Shorthands for the lines of the tables below.
constexpr Cue Strike(Play drum, double at, double vel, double knock = 0.0) {
  return {.play = drum, .at = at, .vel = {vel}, .knock = knock};
}
constexpr Cue Run(Play drum, double at, int count, double step, std::array<double, 4> vel,
                  Open open = Open::kNever) {
  return {.play = drum, .at = at, .vel = vel, .count = count, .step = step, .open = open};
}
constexpr Cue Rising(Play drum, double at, int count, double step, double vel, double rise) {
  return {.play = drum, .at = at, .vel = {vel}, .count = count, .step = step, .rise = rise};
}
// A bass note `up` semitones above the bar's root, its body on middle C.
constexpr Cue Bass(double at, double beats, int up, double vel, double growl, double body = 1.0) {
  return {.play = Play::kBass, .at = at, .vel = {vel}, .beats = beats, .note = up, .growl = growl,
          .body = body};
}
constexpr Cue Pad(double at, double beats, const Chord& chord, double vel) {
  return {.play = Play::kPad, .at = at, .vel = {vel}, .beats = beats, .chord = &chord};
}
constexpr Cue Stab(double at, const Chord& chord) { return {.play = Play::kStab, .at = at, .chord = &chord}; }
constexpr Cue Lead(double at, int tune, double vel) { return {.play = Play::kLead, .at = at, .vel = {vel}, .tune = tune}; }
constexpr Cue Impact(double at, double vel) { return {.play = Play::kImpact, .at = at, .vel = {vel}}; }

constexpr Play kKick = Play::kKick, kSnare = Play::kSnare, kHat = Play::kHat, kShaker = Play::kShaker,
               kRide = Play::kRide, kCrash = Play::kCrash;

// --- grooves: one bar each, beats from the bar's start ---------------------------

const std::vector<Cue> kDrums[] = {
    /* kNone */ {},
    /* kDrop: kick on 1 and the and of 3, backbeat, eighth hats, shaker */
    {Strike(kKick, 0, 1.0, 1.0), Strike(kKick, 2.5, 0.9, 0.8), Strike(kSnare, 1, 0.9), Strike(kSnare, 3, 0.95),
     Run(kHat, 0, 8, 0.5, {0.32, 0.55}, Open::kLastInFill), Run(kShaker, 0, 16, 0.25, {0.3, 0.5})},
    /* kHalfTime: one snare on 3, sixteenth hats, a ride on the beat */
    {Strike(kKick, 0, 1.0, 1.0), Strike(kKick, 1.75, 0.7, 0.5), Strike(kKick, 3.5, 0.8, 0.7),
     Strike(kSnare, 2, 1.0), Run(kHat, 0, 16, 0.25, {0.34, 0.22, 0.5, 0.22}), Run(kRide, 0, 4, 1, {0.8})},
    /* kFloor: four on the floor, open hats on the off-beats */
    {{.play = kKick, .count = 4, .step = 1, .knock = 1.0}, Strike(kSnare, 1, 0.85), Strike(kSnare, 3, 0.9),
     Run(kHat, 0.5, 4, 1, {0.5}, Open::kAlways), Run(kShaker, 0, 16, 0.25, {0.25, 0.45})},
    /* kBreak: a broken beat with ghost snares */
    {Strike(kKick, 0, 1.0, 1.0), Strike(kKick, 0.75, 0.7, 0.6), Strike(kKick, 2.25, 0.85, 0.9),
     Strike(kSnare, 1, 0.9), Strike(kSnare, 2.75, 0.25), Strike(kSnare, 3, 0.95), Strike(kSnare, 3.5, 0.2),
     Run(kHat, 0, 8, 0.5, {0.5, 0.3}), Run(kRide, 0, 8, 0.5, {0.75, 0.5})},
    /* kClimax: the floor with ghost snares, eighth rides and a crash every bar */
    {{.play = kKick, .count = 4, .step = 1, .knock = 1.0}, Strike(kSnare, 1, 0.95), Strike(kSnare, 3, 1.0),
     Strike(kSnare, 1.75, 0.2), Strike(kSnare, 3.75, 0.25), Strike(kCrash, 0, 0.7),
     Run(kRide, 0, 8, 0.5, {0.85, 0.6}), Run(kShaker, 0, 16, 0.25, {0.3, 0.5})},
    // The drums under the stabs: soft kicks without the knock, so that the
    // level stays low between the accents, and quiet hats.
    /* kJitter */
    {Strike(kKick, 0, 0.8), Strike(kKick, 2.5, 0.7), Strike(kSnare, 1, 0.7), Strike(kSnare, 3, 0.75),
     Run(kHat, 0, 8, 0.5, {0.14, 0.26})},
    /* kJitterEarly */
    {Strike(kKick, 0, 0.8), Strike(kKick, 2, 0.7), Strike(kSnare, 1, 0.7), Strike(kSnare, 3, 0.75),
     Run(kHat, 0, 8, 0.5, {0.14, 0.26})},
    /* kJitterOpen */
    {Strike(kKick, 0, 0.8), Strike(kKick, 2, 0.7), Strike(kSnare, 1, 0.7), Strike(kSnare, 3, 0.75),
     Run(kHat, 0, 8, 0.5, {0.14, 0.26}, Open::kLast)},
    /* kSub */ {},
    /* kFill */ {Rising(kSnare, 3, 4, 0.25, 0.3, 0.15)},
};

const std::vector<Cue> kBassLines[] = {
    /* kNone */ {},
    /* kDrop: root, octave up, root, octave up */
    {Bass(0, 1.5, 0, 1.0, 1.0), Bass(1.5, 0.5, 12, 0.8, 1.0), Bass(2, 0.5, 0, 0.7, 0.6),
     Bass(2.5, 1.0, 0, 0.95, 1.0), Bass(3.5, 0.5, 12, 0.8, 1.0)},
    /* kHalfTime: long notes */
    {Bass(0, 2, 0, 1.0, 0.7), Bass(2, 2, 0, 0.9, 0.9)},
    /* kFloor: off-beat eighths against the kick */
    {Bass(0, 0.5, 0, 0.85, 0.6), Bass(0.5, 0.5, 0, 1.0, 1.0), Bass(1, 0.5, 0, 0.85, 0.6),
     Bass(1.5, 0.5, 0, 1.0, 1.0), Bass(2, 0.5, 0, 0.85, 0.6), Bass(2.5, 0.5, 0, 1.0, 1.0),
     Bass(3, 0.5, 0, 0.85, 0.6), Bass(3.5, 0.5, 0, 1.0, 1.0)},
    /* kBreak: syncopated */
    {Bass(0, 0.75, 0, 1.0, 1.0), Bass(0.75, 1.5, 0, 0.9, 0.8), Bass(2.25, 1.0, 0, 1.0, 1.0),
     Bass(3.25, 0.75, 12, 0.8, 1.0)},
    /* kClimax: driving eighths */
    {Bass(0, 0.5, 0, 1.0, 1.0), Bass(0.5, 0.5, 0, 1.0, 1.0), Bass(1, 0.5, 0, 1.0, 1.0),
     Bass(1.5, 0.5, 12, 1.0, 1.0), Bass(2, 0.5, 0, 1.0, 1.0), Bass(2.5, 0.5, 0, 1.0, 1.0),
     Bass(3, 0.5, 0, 1.0, 1.0), Bass(3.5, 0.5, 12, 1.0, 1.0)},
    /* kJitter */ {}, /* kJitterEarly */ {}, /* kJitterOpen */ {},
    /* kSub: the pure sine, no body */ {Bass(0, 3.8, 0, 0.75, 0.0, 0.0)},
    /* kFill */ {},
};

// --- the lead's tunes: (beat, length, note) ---------------------------------------

const std::vector<Tone> kTunes[] = {
    {{0, 1.5, G5}, {1.5, 0.5, Bb5}, {2, 2, C6}, {4, 1, Bb5}, {5, 1, G5}, {6, 1.5, F5},
     {7.5, 0.5, Eb5}, {8, 2, F5}, {10, 1.75, G5}},
    {{0, 3, C6}, {3, 1, Bb5}, {4, 2, Ab5}, {6, 2, C6}, {8, 1.5, Bb5}, {9.5, 0.5, C6}, {10, 1.9, F6}},
    {{0, 0.5, F5}, {0.5, 0.5, Ab5}, {1, 1, C6}, {2, 0.75, Bb5}, {2.75, 1.25, Ab5}, {4, 0.5, G5},
     {4.5, 0.5, Bb5}, {5, 1, D6}, {6, 2, G6}, {8, 1, Eb6}, {9, 1, D6}, {10, 1.9, C6}},
    {{0, 1, Eb6}, {1, 0.5, F6}, {1.5, 2.5, G6}, {4, 1, F6}, {5, 1, Eb6}, {6, 1, D6},
     {7, 1, C6}, {8, 1.5, Eb6}, {9.5, 0.5, D6}, {10, 1.9, Eb6}},
    {{0, 1.5, G6}, {1.5, 0.5, Ab6}, {2, 2, G6}, {4, 1, F6}, {5, 1, Eb6}, {6, 2, D6},
     {8, 1, Eb6}, {9, 1, D6}, {10, 2, C6}, {12, 4, G5}},
};

// --- the sections ---------------------------------------------------------------

// Intro, bars 0-6 (0 - 9.33 s): pad, then plucks, then hats and a riser, all
// above middle C or far below it: the level stays low.
const Intro kIntro{0.7, 2, 0.55, 0.08, 2, 0.45, 0.1, 4, 5,
                   Run(kHat, 0, 8, 0.5, {0.18, 0.35}), Rising(kShaker, 0, 16, 0.25, 0.25, 0.02)};

// Scenes 5-12 (20 - 52 s) are four pairs of a jitter section (stabs over soft
// drums, pad and sub) and a loud one (the bass with its body, the lead). Each
// pair has its own chords, stab rhythm, groove and tune; a jitter section's
// first stab comes a sixteenth late, after its dead stop.
Section Jitter(int bar, std::vector<const Chord*> chords, std::vector<double> stabs, Groove drums, double arp) {
  return {.bar = bar, .chords = chords, .drums = drums, .bass = {Groove::kSub, Groove::kSub, Groove::kSub},
          .pad = 0.85, .arp = arp, .stabs = stabs};
}
Section Loud(int bar, std::vector<const Chord*> chords, Groove groove, double arp) {
  return {.bar = bar, .before = {Strike(kCrash, 0, 1.0)}, .chords = chords, .drums = groove,
          .bass = {groove, groove, groove}, .pad = 1.0, .arp = arp, .fill = true};
}

const std::vector<Section> kSections = {
    {.bar = 0,
     .chords = {&kCm9, &kCm9, &kAbMaj7, &kAbMaj7, &kFm9, &kBbAdd9, &kG7},
     .intro = &kIntro,
     .after = {Strike(kKick, 16, 0.6), Strike(kKick, 20, 0.7), Rising(kSnare, 24, 8, 0.5, 0.15, 0.08),
               {.play = Play::kRiser, .at = 16, .vel = {0.9}, .beats = 12, .topHz = 12500}}},

    // Drop, bars 7-10 (9.33 - 14.67 s): everything at once, the bass on roots
    // whose body sits on middle C.
    {.bar = 7,
     .before = {Strike(kCrash, 0, 1.0), Impact(0, 1.0)},
     .chords = {&kCm9, &kAbMaj7, &kFm9, &kCsus},
     .drums = Groove::kDrop,
     .bass = {Groove::kDrop, Groove::kDrop, Groove::kDrop, Groove::kDrop},
     .pad = 1.0, .arp = 0.6, .fill = true},

    // The hit, beats 44-47 (14.67 - 15.67 s): one second of C minor at full
    // weight, a kick on every beat, then the floor falls away. The build,
    // beats 47-60 (15.67 - 20 s): after half a beat of nothing at all (a dead
    // stop), quiet again, then kicks on the beat, a snare roll that speeds up,
    // a riser, and the bass's body swelling in.
    {.bar = 11,
     .before = {Strike(kCrash, 0, 1.0), Impact(0, 0.8),
                {.play = Play::kBass, .vel = {1.0}, .beats = 2.75, .note = C2, .growl = 1.0, .body = 1.2},
                Pad(0, 2.6, kCm9, 1.0),
                {.play = kKick, .count = 3, .step = 1, .knock = 1.0},
                Rising(kSnare, 0, 6, 0.5, 0.5, 0.08),
                Stab(0, kCm9),
                Pad(3.5, 4.5, kAbMaj7, 0.9), Pad(8, 4, kBbAdd9, 0.9), Pad(12, 3.6, kG7, 1.0),
                {.play = Play::kBass, .at = 3.5, .vel = {0.6}, .beats = 4.5, .note = Ab1},
                {.play = Play::kBass, .at = 8, .vel = {0.65}, .beats = 4, .note = Bb1},
                {.play = Play::kBass, .at = 12, .vel = {1.0}, .beats = 3.6, .note = G1, .growl = 0.5,
                 .body = 1.6, .swell = 3.6},
                Rising(kKick, 4, 11, 1, 0.55, 0.03),
                {.play = Play::kRoll, .at = 4, .vel = {0.2}, .step = 0.5, .rise = 0.55, .beats = 11,
                 .faster = {10, 13}},
                Run(kHat, 3.5, 23, 0.5, {0.4, 0.22}),
                {.play = Play::kRiser, .at = 3.5, .vel = {1.0}, .beats = 12.1, .topHz = 9000}}},

    Jitter(15, {&kCm9, &kAbMaj7, &kFm9}, {0.25, 1.5, 3, 4, 5.5, 7, 8, 9.5, 11}, Groove::kJitter, 0.25),
    Loud(18, {&kCm9, &kAbMaj7, &kFm9}, Groove::kDrop, 0.5),
    Jitter(21, {&kFm9, &kEbMaj9, &kAbMaj7}, {0.25, 1, 2.5, 4, 5, 6.5, 8, 9, 10.5}, Groove::kJitterEarly, 0.0),
    Loud(24, {&kAbMaj7, &kFm9, &kCsus}, Groove::kHalfTime, 0.0),
    Jitter(27, {&kAbMaj7, &kBbAdd9, &kCm9}, {0.25, 0.75, 2.5, 4, 4.75, 6.5, 8, 8.75, 10, 10.5}, Groove::kJitter,
           0.25),
    Loud(30, {&kFm9, &kCm9, &kAbMaj7}, Groove::kBreak, 0.5),
    Jitter(33, {&kEbMaj9, &kFm9, &kG7}, {0.25, 1.5, 3, 4, 5.5, 7, 8, 9, 10, 10.5, 11, 11.5}, Groove::kJitterOpen,
           0.0),
    Loud(36, {&kAbMaj7, &kCsus, &kCm9}, Groove::kClimax, 0.0),

    // The lead over the four loud sections.
    {.bar = 18, .before = {Lead(0, 0, 0.85), Lead(24, 1, 0.85), Lead(48, 2, 0.85), Lead(72, 3, 1.0)}},

    // Finale, from bar 39 (52 s): four loud bars on the floor, then the final
    // chord at 57.33 s, whose body dies away with it, silent by about 61 s.
    {.bar = 39,
     .before = {Strike(kCrash, 0, 1.0), Impact(0, 1.0)},
     .chords = {&kFm9, &kAbMaj7, &kCsus, &kCsus},
     .drums = Groove::kClimax,
     .bass = {Groove::kClimax, Groove::kClimax, Groove::kClimax, Groove::kDrop},
     .pad = 1.0, .arp = 0.55, .fill = true,
     .after = {Lead(0, 4, 1.0), Strike(kCrash, 16, 1.0), Impact(16, 1.0), Strike(kKick, 16, 1.0, 1.0),
               Stab(16, kCm9), {.play = Play::kFinalChord, .at = 16}}},
};

// Dead stops, in beats: after the hit (15.64 to 15.81 s), and just before
// each jitter section.
constexpr Stop kStops[] = {
    {46.92, 47.43}, {59.55, 60.2}, {83.55, 84.2}, {107.55, 108.2}, {131.55, 132.2},
};

}  // namespace

std::span<const Section> ScoreSections() { return kSections; }
std::span<const Cue> GrooveDrums(Groove groove) { return kDrums[static_cast<int>(groove)]; }
std::span<const Cue> GrooveBass(Groove groove) { return kBassLines[static_cast<int>(groove)]; }
std::span<const Tone> Tune(int tune) { return kTunes[tune]; }
std::span<const Stop> ScoreStops() { return kStops; }

}  // namespace music
