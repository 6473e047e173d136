// Renders the effect headless: N frames of one picture at a fixed music level
// and mode, then writes the last frame as a PNG. A way to see the effect
// without a display.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linefield/line_field.h"
#include "pictures/pictures.h"
#include "tools/pngwriter/png_writer.h"

namespace {

// Reads the command line into one Settings, runs a LineField over a single picture for the
// requested number of frames, and writes what the frame buffer holds at the end. ParseArgs walks
// the options and hands each value to TakeValue, and the first bad one ends the run before
// anything is rendered. Bad arguments exit with 2, a failed write with 1.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: firstlook [--picture N] [--level L] [--frames N] [--mode respawn|jitter] --out FILE.png\n"
               "  --picture N   picture 1..13 (default 2)\n"
               "  --level L     music level 0..1 fed through spectrum bin 12 (default 0.5)\n"
               "  --frames N    number of frames to render (default 300)\n"
               "  --mode M      respawn or jitter (default respawn)\n"
               "  --out FILE    the PNG to write\n");
}

// The whole text must be one decimal number within lo..hi, both included, so "12x" and "" fail;
// *out is left alone on failure.
bool ParseInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale value would reject
  // good input.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The defaults here are repeated in the usage text, so change both together.
struct Settings {
  long picture = 2, frames = 300;
  double level = 0.5;
  LineFieldMode mode = RespawnWalk;
  std::string out;
};

// Reads `value` for the option `arg`; false, after one line on stderr (and
// the usage for an unknown option), when either is bad.
bool TakeValue(const std::string& arg, const char* value, Settings* s) {
  if (arg == "--picture") {
    if (ParseInt(value, 1, kPictureCount, &s->picture)) return true;
    std::fprintf(stderr, "firstlook: --picture takes 1..13, not '%s'\n", value);
  } else if (arg == "--frames") {
    if (ParseInt(value, 1, 1000000, &s->frames)) return true;
    std::fprintf(stderr, "firstlook: --frames takes 1..1000000, not '%s'\n", value);
  } else if (arg == "--level") {
    char* end = nullptr;
    s->level = std::strtod(value, &end);
    // strtod also accepts "nan", which fails both comparisons and so is refused here like any
    // value out of range.
    if (end != value && !*end && s->level >= 0.0 && s->level <= 1.0) return true;
    std::fprintf(stderr, "firstlook: --level takes 0..1, not '%s'\n", value);
  } else if (arg == "--mode") {
    if (std::strcmp(value, "respawn") == 0 || std::strcmp(value, "jitter") == 0) {
      s->mode = std::strcmp(value, "respawn") == 0 ? RespawnWalk : JitterWalk;
      return true;
    }
    std::fprintf(stderr, "firstlook: --mode takes respawn or jitter, not '%s'\n", value);
  } else if (arg == "--out") {
    s->out = value;
    return true;
  } else {
    std::fprintf(stderr, "firstlook: unknown option %s\n", arg.c_str());
    Usage(stderr);
  }
  // Every branch that has printed a complaint falls through to here; accepted values have returned
  // already.
  return false;
}

// Reads the command line into *s: -1 to go on, or the exit code to end with.
int ParseArgs(int argc, char** argv, Settings* s) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Tested before the check for a value, so that --help works as the last argument.
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    if (!value) {
      std::fprintf(stderr, "firstlook: %s needs a value\n", arg.c_str());
      return 2;
    }
    // Steps over the value, so that the loop's own ++i lands on the next option.
    ++i;
    if (!TakeValue(arg, value, s)) return 2;
  }
  // True both when --out was left out and when it was given an empty value.
  if (s->out.empty()) {
    Usage(stderr);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  const int exitCode = ParseArgs(argc, argv, &s);
  if (exitCode >= 0) return exitCode;
  const long picture = s.picture, frames = s.frames;
  const double level = s.level;
  const std::string& out = s.out;

  // Static storage keeps the decoded pictures off the stack.
  static GreyPicture pictures[kPictureCount];
  DecodePictureSet(pictures);
  std::vector<uint32_t> frame(kFramePixels, 0);
  std::vector<float> spectrum(kSpectrumBins, 0.0f);
  // The default level 0.5 puts 0.125 into bin 12, and all other bins stay 0.
  spectrum[12] = static_cast<float>(level / 4.0);

  LineField field;
  field.Init(kFrameWidth, kFrameHeight);
  // All frames go through the same buffer, which starts as zeros, so only the last state is left
  // to write. Pictures count from 1 on the command line and from 0 in the array.
  for (long n = 0; n < frames; ++n) field.Update(frame.data(), pictures[picture - 1], spectrum.data(), s.mode);

  std::string error;
  if (!WritePngRgb(out, frame.data(), kFrameWidth, kFrameHeight, &error)) {
    std::fprintf(stderr, "firstlook: cannot write %s\n", error.c_str());
    return 1;
  }
  std::printf("firstlook: %ld frames of picture %ld at level %.3f written to %s\n", frames, picture, level,
              out.c_str());
  return 0;
}
