// The pitches and chords of "st_t1": note names as MIDI numbers and the seven
// chords of the piece, each voiced for the parts that play it. The score
// (score.h) names its harmony with these.
#pragma once

#include <array>

namespace music {

enum Note : int {
  F1 = 29, G1 = 31, Ab1 = 32, Bb1 = 34, C2 = 36, Eb2 = 39, F2 = 41, G2 = 43, Ab2 = 44,
  Bb2 = 46, C3 = 48, C4 = 60, D4 = 62, Eb4 = 63, F4 = 65, G4 = 67, Ab4 = 68, Bb4 = 70, B4 = 71,
  C5 = 72, D5 = 74, Eb5 = 75, F5 = 77, G5 = 79, Ab5 = 80, Bb5 = 82, B5 = 83, C6 = 84,
  D6 = 86, Eb6 = 87, F6 = 89, G6 = 91, Ab6 = 92,
};

struct Chord {
  int root;                   // bass note, octave 1 or 2
  std::array<int, 4> pad;     // voiced from Eb4 up: no energy near bin 12
  std::array<int, 3> stab;    // over C3 + C4 in the stabs
  std::array<int, 5> arp;     // pluck notes, octave 5 and up
};

inline constexpr Chord kCm9{C2, {Eb4, G4, Bb4, D5}, {Eb4, G4, Bb4}, {C5, Eb5, G5, Bb5, D6}};
inline constexpr Chord kAbMaj7{Ab1, {Eb4, G4, Ab4, C5}, {Eb4, Ab4, C5}, {C5, Eb5, G5, Ab5, C6}};
inline constexpr Chord kFm9{F1, {F4, Ab4, C5, Eb5}, {F4, Ab4, C5}, {C5, F5, Ab5, C6, Eb6}};
inline constexpr Chord kBbAdd9{Bb1, {F4, Bb4, C5, D5}, {F4, Bb4, D5}, {D5, F5, Bb5, C6, D6}};
inline constexpr Chord kG7{G1, {F4, G4, B4, D5}, {F4, G4, B4}, {D5, F5, G5, B5, D6}};
inline constexpr Chord kCsus{C2, {F4, G4, Bb4, C5}, {F4, G4, C5}, {C5, F5, G5, Bb5, C6}};
inline constexpr Chord kEbMaj9{Eb2, {Eb4, G4, Bb4, D5}, {G4, Bb4, D5}, {Bb4, D5, Eb5, G5, Bb5}};

// The octave in which the bass plays a chord root: F1 is lifted to F2.
constexpr int SubNote(int root) { return root < G1 ? root + 12 : root; }

}  // namespace music
