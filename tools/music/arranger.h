// The arranger: plays the score (score.h) on a band, section by section and
// cue by cue in the score's order.
#pragma once

#include "instruments.h"

namespace music {

void Arrange(Band& band);

}  // namespace music
