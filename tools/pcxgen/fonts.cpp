// The DejaVu faces through fontconfig (see fonts.h).

#include "fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pcxgen {

namespace {

const char* FacePattern(Face face) {
  switch (face) {
    case Face::kBold: return "DejaVu Sans:style=Bold";
    case Face::kBook: return "DejaVu Sans:style=Book";
  }
  return "DejaVu Sans";
}

}  // namespace

// Cairo font faces, looked up once through fontconfig. A match outside the
// DejaVu families would draw other pictures, so it ends the program.
cairo_font_face_t* FontFace(Face face) {
  static cairo_font_face_t* faces[2] = {};
  const int index = static_cast<int>(face);
  if (faces[index] != nullptr) {
    return faces[index];
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(FacePattern(face)));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  if (match == nullptr || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strncmp(reinterpret_cast<const char*>(family), "DejaVu", 6) != 0) {
    std::fprintf(stderr, "pcxgen: no DejaVu font for \"%s\" (install fonts-dejavu-core)\n",
                 FacePattern(face));
    std::exit(1);
  }
  // Unhinted outlines: the glyph shapes do not depend on hinting settings.
  FcPatternDel(match, FC_HINTING);
  FcPatternAddBool(match, FC_HINTING, FcFalse);
  faces[index] = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return faces[index];
}

}  // namespace pcxgen
