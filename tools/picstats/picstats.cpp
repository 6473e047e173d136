// picstats: decodes the pictures embedded in the program, the way the show
// does at start-up, and prints for each its file length, black share, mean
// grey and number of distinct greys.
//
//   picstats                     the table
//   picstats --png N FILE.png    also writes picture N (1..13) as a grey PNG
//   picstats --png all DIR       writes DIR/picture01.png ... picture13.png

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "tools/pngwriter/png_writer.h"

namespace {

bool WritePicture(const GreyPicture& picture, const std::string& path) {
  std::vector<uint8_t> greys(kFramePixels);
  for (int32_t i = 0; i < kFramePixels; ++i) greys[static_cast<size_t>(i)] = static_cast<uint8_t>(picture[i]);
  std::string error;
  if (!WritePngGrey(path, greys.data(), kFrameWidth, kFrameHeight, &error)) {
    std::fprintf(stderr, "picstats: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool png = argc == 4 && std::strcmp(argv[1], "--png") == 0;
  if (argc != 1 && !png) {
    std::fprintf(stderr, "usage: picstats [--png N|all FILE|DIR]\n");
    return 2;
  }
  int32_t only = 0;  // 0: every picture
  if (png && std::strcmp(argv[2], "all") != 0) {
    only = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
    if (only < 1 || only > kPictureCount) {
      std::fprintf(stderr, "picstats: no picture %s (1..%d)\n", argv[2], kPictureCount);
      return 2;
    }
  }

  std::unique_ptr<GreyPicture[]> set(new GreyPicture[kPictureCount]());
  DecodePictureSet(set.get());

  std::printf("picture  bytes  black %%  mean grey  greys\n");
  for (int32_t number = 1; number <= kPictureCount; ++number) {
    const GreyPicture& picture = set[number - 1];
    long black = 0;
    long long sum = 0;
    bool seen[256] = {};
    for (int32_t i = 0; i < kFramePixels; ++i) {
      black += picture[i] == 0;
      sum += picture[i];
      seen[picture[i] & 0xFF] = true;
    }
    int distinct = 0;
    for (bool s : seen) distinct += s;
    std::printf("%7d %6d %8.2f %10.2f %6d\n", number, EmbeddedPicture(number).size,
                100.0 * black / kFramePixels, static_cast<double>(sum) / kFramePixels, distinct);
  }

  if (png) {
    for (int32_t number = 1; number <= kPictureCount; ++number) {
      if (only != 0 && number != only) continue;
      char name[32];
      std::snprintf(name, sizeof name, "/picture%02d.png", number);
      const std::string path = only != 0 ? std::string(argv[3]) : std::string(argv[3]) + name;
      if (!WritePicture(set[number - 1], path)) return 1;
    }
  }
  return 0;
}
