// pcxgen: draws the show's thirteen 640x480 grey pictures with cairo and the
// DejaVu fonts, and writes them as picture01.pcx ... picture13.pcx.
//
//   pcxgen OUTPUT_DIR [--preview PNG_DIR]
//
// Prints, for each picture, its file length, black share, mean grey and the
// number of distinct greys. The output depends only on this source, cairo and
// the DejaVu outlines: no clock, no unseeded randomness, and text is drawn as
// unhinted outlines so that font hinting settings do not change it.
//
// The pictures are mostly black with white lettering, drawn for the show's
// filter: it re-imposes greys of 112 and above at every music level and
// garbles darker ones once the level passes grey / 112. So the lettering and
// shapes sit in a glow of dark greys (a halo from the recipe's rim grey up to
// about 100, and in the loud scenes' pictures a wide field of faint dots
// round it): still and soft while the music is quiet, a storm of colour when
// it is loud. Pictures 1, 2, 5, 7 and 9 are then quantised to sixteen greys
// (steps of 17 up to 255). Pictures 3 and 13 are line drawings over the whole
// frame with many small shapes. For the others, the glow is widened until the
// picture has the share of black pixels its recipe asks for, and the
// lettering is sized so that the mean grey comes out as asked.
//
// The parts: fonts.h and text.h (the lettering), shapes.h, layer.h (grey
// layers and their composition), glow.h (the finish), fitting.h (meeting a
// recipe's numbers), recipes.h and picture_drawings.h (the thirteen).

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fitting.h"
#include "glow.h"
#include "layer.h"
#include "pcx_writer.h"
#include "recipes.h"

namespace {

using pcxgen::kHeight;
using pcxgen::kWidth;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WritePreview(const std::string& path, const std::vector<uint8_t>& greys) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t g = greys[static_cast<size_t>(y) * kWidth + x];
      row[x] = (g << 16) | (g << 8) | g;
    }
  }
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--preview") == 0)) {
    std::fprintf(stderr, "usage: pcxgen OUTPUT_DIR [--preview PNG_DIR]\n");
    return 2;
  }
  const std::string outDir = argv[1];
  const std::string previewDir = argc == 4 ? argv[3] : "";
  std::printf("picture  bytes  dpi  black%%   mean  greys   scale    gain   (wanted: black%%  mean)\n");
  int number = 1;
  for (const pcxgen::PictureRecipe& recipe : pcxgen::Recipes()) {
    const double textScale = recipe.fitLettering ? pcxgen::FitTextScale(recipe) : 1.0;
    const pcxgen::Picture picture = recipe.draw(textScale);
    const double gain = pcxgen::FitGlowGain(recipe, picture);
    const std::vector<uint8_t> greys = pcxgen::Finish(picture, recipe.glow, gain);
    const std::vector<uint8_t> file = EncodePcx(greys, kWidth, kHeight, picture.dpi);
    char name[32];
    std::snprintf(name, sizeof name, "picture%02d", number);
    if (!WriteFile(outDir + "/" + name + ".pcx", file)) {
      std::fprintf(stderr, "pcxgen: cannot write %s/%s.pcx\n", outDir.c_str(), name);
      return 1;
    }
    if (!previewDir.empty() && !WritePreview(previewDir + "/" + name + ".png", greys)) {
      std::fprintf(stderr, "pcxgen: cannot write %s/%s.png\n", previewDir.c_str(), name);
      return 1;
    }
    std::printf("%7d %6zu %4d %7.2f %6.2f %6d %7.4f %7.3f          %5.1f %6.2f\n", number, file.size(), picture.dpi,
                pcxgen::BlackPercent(greys), pcxgen::MeanGrey(greys), pcxgen::DistinctGreys(greys), textScale, gain,
                recipe.blackPercent, recipe.meanGrey);
    ++number;
  }
  return 0;
}
