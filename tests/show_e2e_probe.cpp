// Measures what the show put on screen and out of the speakers, for the
// end-to-end run of the real program:
//
//   show_e2e_probe pictures SHOT.xwd|SHOT.png X Y W H
//       the region's greys against each of the thirteen embedded pictures:
//       one line "N CORRELATION" per picture (the region is sampled onto the
//       640x480 grid, so a scaled window compares as well), then
//       "mean M" (mean grey of the region) and "best N".
//   show_e2e_probe tone FILE.raw s16|f32 CHANNELS RATE FREQUENCY [SKIP_SECONDS]
//       the mono mix of raw interleaved samples after SKIP seconds:
//       "seconds S rms R audible A audible_rms B ratio Q": A seconds of it
//       above -60 dBFS with their RMS B, and Q the power at FREQUENCY over
//       the mean power at eight other frequencies around it (a pure tone
//       gives a large Q, noise about 1).
//
// Exit code 0 when the input could be read, 1 otherwise.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

#include "pictures/pictures.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;  // width * height
};

int Shift(uint32_t mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// An XWD dump (as xwd writes it: big-endian header, ZPixmap, 24 or 32 bits
// per pixel of a TrueColor visual), turned into greys.
bool ReadXwd(const char* path, Image& image) {
  const std::vector<uint8_t> b = ReadFile(path);
  if (b.size() < 100) return false;
  const uint32_t headerSize = Be32(b, 0);
  const uint32_t format = Be32(b, 8);
  const uint32_t width = Be32(b, 16), height = Be32(b, 20);
  const uint32_t byteOrder = Be32(b, 28);
  const uint32_t bitsPerPixel = Be32(b, 44), bytesPerLine = Be32(b, 48);
  const uint32_t redMask = Be32(b, 60), greenMask = Be32(b, 64), blueMask = Be32(b, 68);
  const uint32_t colours = Be32(b, 76);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) return false;
  const size_t data = size_t{headerSize} + size_t{colours} * 12;
  if (width == 0 || height == 0 || b.size() < data + size_t{bytesPerLine} * height) return false;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.grey.assign(size_t{width} * height, 0);
  const int bytes = static_cast<int>(bitsPerPixel / 8);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = b.data() + data + size_t{y} * bytesPerLine + size_t{x} * bytes;
      uint32_t v = 0;
      for (int i = 0; i < bytes; ++i) {
        const int shift = byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i);
        v |= uint32_t{p[i]} << shift;
      }
      const uint32_t r = (v & redMask) >> Shift(redMask);
      const uint32_t g = (v & greenMask) >> Shift(greenMask);
      const uint32_t bl = (v & blueMask) >> Shift(blueMask);
      image.grey[size_t{y} * width + x] = static_cast<uint8_t>((r * 77 + g * 150 + bl * 29) >> 8);
    }
  }
  return true;
}

// A PNG screenshot (a browser's), turned into greys the same way.
bool ReadPng(const char* path, Image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (png.width == 0 || png.height == 0 ||
      !png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.grey.assign(size_t{png.width} * png.height, 0);
  for (size_t i = 0; i < image.grey.size(); ++i) {
    const uint32_t r = rgb[3 * i], g = rgb[3 * i + 1], bl = rgb[3 * i + 2];
    image.grey[i] = static_cast<uint8_t>((r * 77 + g * 150 + bl * 29) >> 8);
  }
  return true;
}

bool ReadShot(const char* path, Image& image) {
  const size_t n = std::strlen(path);
  if (n > 4 && std::strcmp(path + n - 4, ".png") == 0) return ReadPng(path, image);
  return ReadXwd(path, image);
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = a.size();
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return (saa > 0 && sbb > 0) ? sab / std::sqrt(saa * sbb) : 0.0;
}

int Pictures(int argc, char** argv) {
  if (argc != 7) return 1;
  Image shot;
  if (!ReadShot(argv[2], shot)) {
    std::fprintf(stderr, "probe: cannot read %s as a PNG or a 24/32-bit XWD dump\n", argv[2]);
    return 1;
  }
  const int rx = std::atoi(argv[3]), ry = std::atoi(argv[4]);
  const int rw = std::atoi(argv[5]), rh = std::atoi(argv[6]);
  if (rw <= 0 || rh <= 0 || rx < 0 || ry < 0 || rx + rw > shot.width || ry + rh > shot.height) {
    std::fprintf(stderr, "probe: region outside the %dx%d screenshot\n", shot.width, shot.height);
    return 1;
  }
  std::vector<double> region(kFramePixels);
  double mean = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const int sx = rx + static_cast<int>((x + 0.5) * rw / kFrameWidth);
      const int sy = ry + static_cast<int>((y + 0.5) * rh / kFrameHeight);
      region[y * kFrameWidth + x] = shot.grey[size_t(sy) * shot.width + sx];
      mean += region[y * kFrameWidth + x];
    }
  }
  static GreyPicture pictures[kPictureCount];
  DecodePictureSet(pictures);
  int best = 0;
  double bestCorrelation = -2;
  for (int n = 1; n <= kPictureCount; ++n) {
    const std::vector<double> picture(pictures[n - 1], pictures[n - 1] + kFramePixels);
    const double c = Correlation(region, picture);
    std::printf("%d %.4f\n", n, c);
    if (c > bestCorrelation) {
      bestCorrelation = c;
      best = n;
    }
  }
  std::printf("mean %.3f\nbest %d\n", mean / kFramePixels, best);
  return 0;
}

double Goertzel(const std::vector<double>& x, double frequency, double rate) {
  const double w = 2.0 * M_PI * frequency / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

int Tone(int argc, char** argv) {
  if (argc != 7 && argc != 8) return 1;
  const std::vector<uint8_t> b = ReadFile(argv[2]);
  const bool isFloat = std::strcmp(argv[3], "f32") == 0;
  const int channels = std::atoi(argv[4]);
  const double rate = std::atof(argv[5]);
  const double frequency = std::atof(argv[6]);
  const double skip = argc == 8 ? std::atof(argv[7]) : 0.0;
  if (channels <= 0 || rate <= 0 || frequency <= 0) return 1;
  const size_t sampleBytes = isFloat ? 4 : 2;
  const size_t frames = b.size() / (sampleBytes * channels);
  std::vector<double> mono;
  mono.reserve(frames);
  const size_t first = static_cast<size_t>(skip * rate);
  for (size_t f = first; f < frames; ++f) {
    double sum = 0;
    for (int ch = 0; ch < channels; ++ch) {
      const uint8_t* p = b.data() + (f * channels + ch) * sampleBytes;
      if (isFloat) {
        float v;
        std::memcpy(&v, p, 4);
        sum += std::isfinite(v) ? v : 0.0;
      } else {
        int16_t v;
        std::memcpy(&v, p, 2);
        sum += v / 32768.0;
      }
    }
    mono.push_back(sum / channels);
  }
  double energy = 0;
  for (double v : mono) energy += v * v;
  const double rms = mono.empty() ? 0 : std::sqrt(energy / mono.size());
  // The audible part: blocks of 1024 frames above -60 dBFS.
  constexpr size_t kBlock = 1024;
  double activeEnergy = 0;
  size_t activeFrames = 0;
  for (size_t start = 0; start + kBlock <= mono.size(); start += kBlock) {
    double e = 0;
    for (size_t i = start; i < start + kBlock; ++i) e += mono[i] * mono[i];
    if (std::sqrt(e / kBlock) > 0.001) {
      activeEnergy += e;
      activeFrames += kBlock;
    }
  }
  const double activeRms = activeFrames ? std::sqrt(activeEnergy / activeFrames) : 0.0;
  const double at = Goertzel(mono, frequency, rate);
  double others = 0;
  const double factors[] = {0.5, 0.6, 0.75, 0.85, 1.2, 1.35, 1.6, 2.3};
  for (double f : factors) others += Goertzel(mono, frequency * f, rate);
  others /= std::size(factors);
  std::printf("seconds %.3f rms %.5f audible %.3f audible_rms %.5f ratio %.1f\n",
              mono.size() / rate, rms, activeFrames / rate, activeRms,
              others > 0 ? at / others : (at > 0 ? 1e9 : 0.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "pictures") == 0) return Pictures(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "tone") == 0) return Tone(argc, argv);
  std::fprintf(stderr,
               "usage: show_e2e_probe pictures SHOT.xwd|SHOT.png X Y W H\n"
               "       show_e2e_probe tone FILE.raw s16|f32 CHANNELS RATE FREQUENCY [SKIP]\n");
  return 1;
}
