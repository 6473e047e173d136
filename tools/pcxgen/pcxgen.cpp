// pcxgen: draws the show's thirteen 640x480 grey pictures with cairo and the
// DejaVu fonts, and writes them as picture01.pcx ... picture13.pcx.
//
//   pcxgen OUTPUT_DIR [--preview PNG_DIR]
//
// Prints, for each picture, its file length, black share, mean grey and the
// number of distinct greys. The output depends only on this source, cairo and
// the DejaVu outlines: no clock, no unseeded randomness, and text is drawn as
// unhinted outlines so that font hinting settings do not change it. Each
// file is written under a temporary name beside it and renamed into place
// when complete; exit code 2 for a bad argument, 1 (with one line on stderr)
// for a file that cannot be written.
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
#include "tools/capture/atomic_output.h"
#include "tools/pngwriter/png_writer.h"

namespace {

using pcxgen::kHeight;
using pcxgen::kWidth;

// Writes `bytes` as the file `path`, under a temporary name first; false,
// after one line on stderr, when it cannot.
bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  OutputError error;
  const bool written = WriteFileAtomically(
      path,
      [&](const std::string& partial, std::string* why) {
        FILE* f = std::fopen(partial.c_str(), "wb");
        if (f == nullptr) {
          *why = ErrnoText();
          return false;
        }
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) == 0 && ok) return true;
        *why = ErrnoText();
        return false;
      },
      &error);
  if (!written) std::fprintf(stderr, "pcxgen: %s\n", error.message.c_str());
  return written;
}

// The preview of a picture: a grey PNG, written the same way.
bool WritePreview(const std::string& path, const std::vector<uint8_t>& greys) {
  OutputError error;
  const bool written = WriteFileAtomically(
      path,
      [&](const std::string& partial, std::string* why) {
        return WritePngGrey(partial, greys.data(), kWidth, kHeight, why);
      },
      &error);
  if (!written) std::fprintf(stderr, "pcxgen: %s\n", error.message.c_str());
  return written;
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
    if (!WriteOutput(outDir + "/" + name + ".pcx", file)) return 1;
    if (!previewDir.empty() && !WritePreview(previewDir + "/" + name + ".png", greys)) return 1;
    std::printf("%7d %6zu %4d %7.2f %6.2f %6d %7.4f %7.3f          %5.1f %6.2f\n", number, file.size(), picture.dpi,
                pcxgen::BlackPercent(greys), pcxgen::MeanGrey(greys), pcxgen::DistinctGreys(greys), textScale, gain,
                recipe.blackPercent, recipe.meanGrey);
    ++number;
  }
  return 0;
}
