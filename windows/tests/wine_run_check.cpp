// What the show put on screen and out of the sound device in a run under
// Wine.
//
//   wine_run_check shot SHOT.ppm PICTURE [--depth16 | --depth32]
//   wine_run_check audio CAPTURE.raw sound|silence
//
// shot: pixel statistics of a screenshot.
// Finds the 640x480 frame in the screenshot (a binary PPM of the whole X
// screen, the frame's top-left corner within 64 pixels of the screen's), as
// the placement whose greys correlate best with the expected picture, and
// prints, for that placement: the correlation with each of the thirteen
// pictures, the share of lit pixels, of pixels away from the picture's grey
// (the lines and their smear) and of coloured pixels (the feedback filter's
// colours), and the number of distinct levels of red and green.
//
// Passes (exit code 0) when the expected picture correlates best and clearly
// (at least 0.35), at least 3% of the frame is lit, at least 2% of it departs
// from the picture (lines glow over it, it is no still copy) and at least
// 0.5% is coloured; with --depth16 when red has at most 32 and green at most
// 64 levels (a 5-6-5 display), with --depth32 when red has more than 64.
//
// audio: what the ALSA file device captured, read as 16-bit words: "sound"
// passes when at least 44100 words (a quarter of a second of stereo) stand
// above 256 in size, "silence" when none does.
//
// Exit code 1 when a check fails, 2 when the input cannot be read.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

bool ReadPpm(const char* path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  size_t at = 0;
  auto token = [&](std::string& out) {
    out.clear();
    while (at < b.size()) {
      if (b[at] == '#') {
        while (at < b.size() && b[at] != '\n') ++at;
      } else if (std::isspace(b[at])) {
        ++at;
      } else {
        break;
      }
    }
    while (at < b.size() && !std::isspace(b[at])) out.push_back(char(b[at++]));
    return !out.empty();
  };
  std::string magic, w, h, maxval;
  if (!token(magic) || magic != "P6" || !token(w) || !token(h) || !token(maxval)) return false;
  ++at;  // the one whitespace after the header
  image.width = std::atoi(w.c_str());
  image.height = std::atoi(h.c_str());
  if (maxval != "255" || image.width <= 0 || image.height <= 0 || image.width > 16384 ||
      image.height > 16384)
    return false;
  const size_t bytes = size_t(image.width) * size_t(image.height) * 3;
  if (b.size() < at + bytes) return false;
  image.rgb.assign(b.begin() + long(at), b.begin() + long(at + bytes));
  return true;
}

double Correlation(const Image& shot, int ox, int oy, const uint32_t* picture, int step) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, n = 0;
  for (int y = 0; y < kFrameHeight; y += step) {
    for (int x = 0; x < kFrameWidth; x += step) {
      const uint8_t* p = &shot.rgb[(size_t(oy + y) * size_t(shot.width) + size_t(ox + x)) * 3];
      const double a = (p[0] + p[1] + p[2]) / 3.0;
      const double g = picture[y * kFrameWidth + x];
      sx += a; sy += g; sxx += a * a; syy += g * g; sxy += a * g; n += 1;
    }
  }
  const double cov = sxy - sx * sy / n;
  const double va = sxx - sx * sx / n, vg = syy - sy * sy / n;
  return va > 0 && vg > 0 ? cov / std::sqrt(va * vg) : 0.0;
}

int CheckAudio(const char* path, const std::string& want) {
  std::ifstream in(path, std::ios::binary);
  if (!in || (want != "sound" && want != "silence")) {
    std::fprintf(stderr, "wine_run_check: cannot read %s\n", path);
    return 2;
  }
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  long loud = 0;
  int peak = 0;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    const int v = std::abs(int(int16_t(uint16_t(b[i] | (b[i + 1] << 8)))));
    loud += v > 256;
    peak = std::max(peak, v);
  }
  std::printf("captured %zu bytes, %ld loud words, peak %d\n", b.size(), loud, peak);
  const bool ok = want == "sound" ? loud >= 44100 : loud == 0;
  std::printf(ok ? "audio ok\n" : "audio FAILED: expected %s\n", want.c_str());
  return ok ? 0 : 1;
}

int CheckShot(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: wine_run_check shot SHOT.ppm PICTURE [--depth16|--depth32]\n");
    return 2;
  }
  const int expected = std::atoi(argv[1]);
  const std::string depth = argc == 3 ? argv[2] : "";
  if (expected < 1 || expected > kPictureCount || (!depth.empty() && depth != "--depth16" &&
                                                   depth != "--depth32")) {
    std::fprintf(stderr, "wine_run_check: bad arguments\n");
    return 2;
  }
  Image shot;
  if (!ReadPpm(argv[0], shot) || shot.width < kFrameWidth || shot.height < kFrameHeight) {
    std::fprintf(stderr, "wine_run_check: cannot read a screenshot of at least 640x480 from %s\n",
                 argv[0]);
    return 2;
  }
  std::unique_ptr<GreyPicture[]> pictures(new GreyPicture[kPictureCount]());
  DecodePictureSet(pictures.get());
  const uint32_t* picture = pictures[expected - 1];

  // The placement: coarse over the corner's range, then every pixel.
  int bestX = 0, bestY = 0;
  double best = -2;
  const int maxX = std::min(64, shot.width - kFrameWidth);
  const int maxY = std::min(64, shot.height - kFrameHeight);
  for (int oy = 0; oy <= maxY; ++oy)
    for (int ox = 0; ox <= maxX; ++ox) {
      const double c = Correlation(shot, ox, oy, picture, 8);
      if (c > best) best = c, bestX = ox, bestY = oy;
    }
  std::printf("frame at %d,%d\n", bestX, bestY);

  int bestPicture = 0;
  double bestCorrelation = -2, expectedCorrelation = 0;
  for (int n = 1; n <= kPictureCount; ++n) {
    const double c = Correlation(shot, bestX, bestY, pictures[n - 1], 1);
    std::printf("picture %d correlation %.3f\n", n, c);
    if (c > bestCorrelation) bestCorrelation = c, bestPicture = n;
    if (n == expected) expectedCorrelation = c;
  }

  long lit = 0, departed = 0, coloured = 0;
  std::set<int> reds, greens;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* p =
          &shot.rgb[(size_t(bestY + y) * size_t(shot.width) + size_t(bestX + x)) * 3];
      const int r = p[0], g = p[1], b = p[2];
      const int grey = int(picture[y * kFrameWidth + x]);
      lit += (r + g + b) > 48;
      departed += std::abs((r + g + b) / 3 - grey) > 24;
      coloured += std::abs(r - g) > 24 || std::abs(g - b) > 24 || std::abs(r - b) > 24;
      reds.insert(r);
      greens.insert(g);
    }
  }
  const double pixels = double(kFramePixels);
  std::printf("lit %.2f%% departed %.2f%% coloured %.2f%% red levels %zu green levels %zu\n",
              100 * lit / pixels, 100 * departed / pixels, 100 * coloured / pixels, reds.size(),
              greens.size());

  bool ok = true;
  auto check = [&](bool pass, const std::string& what) {
    if (!pass) std::printf("FAILED: %s\n", what.c_str());
    ok = ok && pass;
  };
  check(bestPicture == expected, "picture " + std::to_string(expected) +
                                     " correlates best (best is " +
                                     std::to_string(bestPicture) + ")");
  check(expectedCorrelation >= 0.35, "correlation with the picture is at least 0.35");
  check(lit >= 0.03 * pixels, "at least 3% of the frame is lit");
  check(departed >= 0.02 * pixels, "at least 2% of the frame departs from the picture");
  check(coloured >= 0.005 * pixels, "at least 0.5% of the frame is coloured");
  if (depth == "--depth16")
    check(reds.size() <= 32 && greens.size() <= 64, "at most 32 red and 64 green levels (5-6-5)");
  if (depth == "--depth32") check(reds.size() > 64, "more than 64 red levels");
  std::printf(ok ? "shot ok\n" : "shot FAILED\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "shot") == 0) return CheckShot(argc - 2, argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "audio") == 0) return CheckAudio(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: wine_run_check shot SHOT.ppm PICTURE [--depth16|--depth32]\n"
               "       wine_run_check audio CAPTURE.raw sound|silence\n");
  return 2;
}
