// The two DejaVu faces the lettering is drawn in, found through fontconfig
// and handed to cairo with hinting off, so the glyph outlines do not depend
// on this machine's hinting settings. Without DejaVu fonts, the program ends
// with one line on stderr and exit code 1: other fonts would draw other
// pictures.
#pragma once

#include <cairo.h>

namespace pcxgen {

enum class Face { kBold, kBook };

// The face, looked up on first use and kept for the program's life.
cairo_font_face_t* FontFace(Face face);

}  // namespace pcxgen
