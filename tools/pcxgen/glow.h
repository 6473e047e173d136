// The glow that finishes a picture for the show's filter, and the sixteen-grey
// quantising of some pictures. The filter re-imposes greys of 112 and above at
// every music level and garbles darker ones once the level passes grey / 112,
// so the glow (a halo of dark greys round the ink, and in some pictures a
// field of faint dots beyond it) is still while the music is quiet and a
// storm of colour when it is loud.
#pragma once

#include <cstdint>
#include <vector>

#include "layer.h"

namespace pcxgen {

// The glow: a dark-grey halo round everything drawn, from its rim grey
// up to `peak` where the ink is dense. The filter garbles greys below
// level * 112 and re-imposes the rest, so a halo of greys 16 to about 100 is
// still when the music is quiet and a storm of colour when it is loud.
struct Glow {
  int radius = 0;  // 0: no glow
  int peak = 0;
  int rim = 16;    // the darkest grey of the halo; below it, black
  int pitch = 0;   // > 0: beyond the halo, a field of single-pixel dots this far apart
  int reach = 0;   // how far the dots spread (the radius of their blur)
};

// The picture's greys: its ink, raised to the glow where the glow is lighter
// and at least its rim grey, then quantised if the picture asks for it. More
// `gain` widens the halo (0: the ink alone, quantised or not).
std::vector<uint8_t> Finish(const Picture& picture, const Glow& glow, double gain);

}  // namespace pcxgen
