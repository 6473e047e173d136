// The track "st_t1": the score played on the band, then mixed down.
//
// instruments.h says how the instruments put the piece's weight where the
// show's level reads it; score.h holds the piece as data, arranger.cpp plays
// it, mixdown.cpp mixes the buses with the echo and the reverb and puts in
// the silences.

#include "track.h"

#include "arranger.h"
#include "instruments.h"
#include "mixdown.h"
#include "score.h"
#include "tempo.h"

namespace music {

Stereo RenderTrack() {
  Band band(static_cast<size_t>(kTrackBeats * kFramesPerBeat));
  Arrange(band);
  return MixDown(band.buses(), ScoreStops());
}

}  // namespace music
