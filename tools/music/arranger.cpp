// The arranger (see arranger.h). In a section, its opening cues come first,
// then its stabs, then its bars, then its closing cues. A bar plays its
// groove's drums (and the fill, if it ends a loud section), its bass line on
// the bar's root, a pad on the bar's chord and, if asked, the plucks'
// arpeggio; the intro's bars bring their parts in as the intro says.

#include "arranger.h"

#include <cstddef>

#include "score.h"

namespace music {

namespace {

constexpr double kBarPad = 3.9;  // beats a bar's pad is held

class Arranger {
 public:
  explicit Arranger(Band& band) : band_(band) {}

  void PlaySection(const Section& section) {
    const double base = section.bar * 4.0;
    for (const Cue& cue : section.before) PlayCue(cue, base);
    for (size_t i = 0; i < section.stabs.size(); ++i) {
      const double at = section.stabs[i];
      band_.Stab(base + at, *section.chords[static_cast<int>(at / 4.0)], i == 0 ? 1.0 : 0.9);
    }
    for (size_t i = 0; i < section.chords.size(); ++i) {
      if (section.intro != nullptr) IntroBar(section, i);
      else Bar(section, i);
    }
    for (const Cue& cue : section.after) PlayCue(cue, base);
  }

 private:
  void Bar(const Section& section, size_t i) {
    const int bar = section.bar + static_cast<int>(i);
    const double b = bar * 4.0;
    const Chord& chord = *section.chords[i];
    const bool fill = section.fill && i + 1 == section.chords.size();
    for (const Cue& cue : GrooveDrums(section.drums)) PlayCue(cue, b, 0, fill);
    if (fill)
      for (const Cue& cue : GrooveDrums(Groove::kFill)) PlayCue(cue, b);
    for (const Cue& cue : GrooveBass(section.bass[i])) PlayCue(cue, b, SubNote(chord.root));
    band_.Pad(b, kBarPad, chord.pad, section.pad);
    if (section.arp > 0.0) Arp(bar, chord, section.arp);
  }

  // A pad on each new chord, held for as long as the chord lasts; the other
  // parts from their bars on.
  void IntroBar(const Section& section, size_t i) {
    const Intro& intro = *section.intro;
    const std::vector<const Chord*>& chords = section.chords;
    const int bar = section.bar + static_cast<int>(i);
    const double b = bar * 4.0;
    const Chord& c = *chords[i];
    if (i == 0 || chords[i] != chords[i - 1]) {
      int span = (i + 1 < chords.size() && chords[i + 1] == chords[i]) ? 8 : 4;
      band_.Pad(b, span - 0.2, c.pad, i == 0 ? intro.firstPad : 1.0);
    }
    if (bar >= intro.bassFrom) band_.Bass(b, 3.8, SubNote(c.root), intro.bassVel + intro.bassRise * bar, 0.0);
    if (bar >= intro.arpFrom) Arp(bar, c, intro.arpVel + intro.arpRise * (bar - intro.arpFrom));
    if (bar >= intro.hatsFrom) PlayCue(intro.hats, b, 0, false, bar - intro.hatsFrom + 1);
    if (bar >= intro.shakersFrom) PlayCue(intro.shakers, b);
  }

  // Up and down the chord's five pluck notes in eighths, panned in turn.
  void Arp(double bar, const Chord& chord, double vel) {
    static const int kOrder[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    for (int k = 0; k < 8; ++k)
      band_.Pluck(bar * 4.0 + 0.5 * k, chord.arp[kOrder[k]], vel * (k % 2 ? 0.8 : 1.0), k % 2 ? 0.35 : -0.35);
  }

  // The velocity of a run's strike k.
  static double Velocity(const Cue& cue, int k) {
    int n = 1;
    while (n < static_cast<int>(cue.vel.size()) && cue.vel[n] != 0.0) ++n;
    return cue.vel[k % n] + cue.rise * k;
  }

  static bool Opens(Open open, int k, int count, bool fill) {
    switch (open) {
      case Open::kNever: return false;
      case Open::kAlways: return true;
      case Open::kLast: return k + 1 == count;
      case Open::kLastInFill: return fill && k + 1 == count;
    }
    return false;
  }

  // `fade` > 0: strikes at fade thirds of their velocity (a fade-in over
  // three bars).
  void Strikes(const Cue& cue, double beat, bool fill, int fade) {
    for (int k = 0; k < cue.count; ++k) {
      const double at = beat + cue.step * k;
      double vel = Velocity(cue, k);
      if (fade > 0) vel = vel * fade / 3.0;
      switch (cue.play) {
        case Play::kKick: band_.Kick(at, vel, cue.knock); break;
        case Play::kSnare: band_.Snare(at, vel); break;
        case Play::kHat: band_.Hat(at, vel, Opens(cue.open, k, cue.count, fill)); break;
        case Play::kShaker: band_.Shaker(at, vel); break;
        case Play::kRide: band_.Ride(at, vel); break;
        default: band_.Crash(at, vel); break;
      }
    }
  }

  void Roll(const Cue& cue, double beat, double base) {
    const double end = beat + cue.beats, twice = base + cue.faster[0], fourTimes = base + cue.faster[1];
    for (double b = beat; b < end; b += (b < twice ? cue.step : (b < fourTimes ? cue.step / 2 : cue.step / 4)))
      band_.Snare(b, cue.vel[0] + cue.rise * (b - beat) / cue.beats);
  }

  void Tune(int tune, double beat, double vel) {
    int prev = 0;
    for (const Tone& tone : music::Tune(tune)) {
      band_.Lead(beat + tone.at, tone.len, tone.note, vel, prev);
      prev = tone.note;
    }
  }

  // Plays `cue` with its beats counted from `base`; a bass note `root`
  // semitones up.
  void PlayCue(const Cue& cue, double base, int root = 0, bool fill = false, int fade = 0) {
    const double beat = base + cue.at;
    const double vel = cue.vel[0];
    switch (cue.play) {
      case Play::kKick: case Play::kSnare: case Play::kHat: case Play::kShaker: case Play::kRide:
      case Play::kCrash:
        Strikes(cue, beat, fill, fade);
        break;
      case Play::kRoll: Roll(cue, beat, base); break;
      case Play::kBass:
        band_.Bass(beat, cue.beats, root + cue.note, vel, cue.growl, cue.body, cue.swell);
        break;
      case Play::kPad: band_.Pad(beat, cue.beats, cue.chord->pad, vel); break;
      case Play::kStab: band_.Stab(beat, *cue.chord, vel); break;
      case Play::kLead: Tune(cue.tune, beat, vel); break;
      case Play::kRiser: band_.Riser(beat, cue.beats, vel, cue.topHz); break;
      case Play::kImpact: band_.Impact(beat, vel); break;
      case Play::kFinalChord: band_.FinalChord(beat); break;
    }
  }

  Band& band_;
};

}  // namespace

void Arrange(Band& band) {
  Arranger arranger(band);
  for (const Section& section : ScoreSections()) arranger.PlaySection(section);
}

}  // namespace music
