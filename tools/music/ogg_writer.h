// Writes stereo audio at the show's sample rate as an Ogg Vorbis file. The stream's serial
// number is fixed, so the same samples always give the same bytes.
#pragma once

#include <string>

#include "master.h"

namespace music {

// `quality` is libvorbis's VBR quality, -0.1 to 1.0. Returns false and fills
// `error` with the reason (without the path) when the file cannot be written
// or the encoder refuses the setup; what was written stays.
bool WriteOggVorbis(const std::string& path, const Stereo& audio, float quality,
                    const std::string& title, std::string* error);

}  // namespace music
