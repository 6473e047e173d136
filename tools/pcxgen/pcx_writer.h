// Writes an 8-bit, one-plane, run-length coded PCX file of a grey picture in
// the form the show embeds: version 5, the grey 16-colour header palette,
// palette info 2 and a trailer with the identity grey ramp.
#pragma once

#include <cstdint>
#include <vector>

// The coded file of a width x height picture of greys 0..255 (row-major, top
// row first), with `dpi` in both resolution fields. Runs never cross a line
// end; a byte of 0xC0 or more is always coded as a run.
std::vector<uint8_t> EncodePcx(const std::vector<uint8_t>& greys, int width, int height, int dpi);
