/*
 * Turns a command line into a set of capture options and turns those options into a number of
 * frames. ParseCaptureOptions walks the arguments with getopt_long, hands numbers, seconds and
 * sizes to small strict parsers that reject trailing text, then checks the combination once all
 * options are read. It fills a local copy and hands it over only when everything holds, so an
 * early return leaves the caller's options alone. CaptureFrameCount is a later step: it needs the
 * parsed options together with how long the music is heard. The parser goes through getopt's
 * global state, so two calls must not overlap.
 */
#include "tools/capture/capture_options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Values for options that have no short letter. They start at 1000 to stay clear of the character
// codes getopt_long returns for 'h', 'o', 'q', ':' and '?', since all of them meet in one switch.
enum LongOnly : int {
  kOptFps = 1000,
  kOptLength,
  kOptFrames,
  kOptSize,
  kOptMusic,
  kOptSilent,
  kOptContactSheet,
  kOptPng,
  kOptHashes,
  kOptPreset,
  kOptCrf,
  kOptVersion,
};

// A null flag pointer in each entry makes getopt_long return the last field. The all-null entry
// must stay last: getopt_long and the name search in ParseCaptureOptions both stop there.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {"output", required_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"fps", required_argument, nullptr, kOptFps},
    {"length", required_argument, nullptr, kOptLength},
    {"frames", required_argument, nullptr, kOptFrames},
    {"size", required_argument, nullptr, kOptSize},
    {"music", required_argument, nullptr, kOptMusic},
    {"silent-if-no-music", no_argument, nullptr, kOptSilent},
    {"contact-sheet", required_argument, nullptr, kOptContactSheet},
    {"png", no_argument, nullptr, kOptPng},
    {"hashes", no_argument, nullptr, kOptHashes},
    {"preset", required_argument, nullptr, kOptPreset},
    {"crf", required_argument, nullptr, kOptCrf},
    {nullptr, 0, nullptr, 0},
};

// Accepts a decimal number within lo..hi, both ends included. On failure *out keeps its old value.
bool ParseInteger(const char* text, int64_t lo, int64_t hi, int64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // The end pointer catches partial numbers: "12x" stops at the x and fails, although strtoll
  // itself returns 12.
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Seconds as a plain decimal ("2", "2.5", "0.25"), to whole milliseconds.
bool ParseSeconds(const char* text, int64_t* ms) {
  if (!text || !*text) return false;
  // strtod alone would also take signs, exponents, hexadecimal, "inf" and "nan"; letting through
  // digits and dots only rules these out. A second dot, as in "1.2.3", passes here but stops
  // strtod early and fails the end check.
  for (const char* p = text; *p; ++p)
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return false;
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(s)) return false;
  // "2.5" becomes 2500, while "0.0004" rounds to 0 and is refused. The range is tested while the
  // value is still a double, because converting one that does not fit int64_t is undefined.
  const double rounded = std::round(s * 1000.0);
  if (rounded < 1.0 || rounded > double(kMaxLengthMs)) return false;
  *ms = static_cast<int64_t>(rounded);
  return true;
}

// "WxH", a whole multiple of 640x480.
bool ParseSize(const char* text, int* scale) {
  // The text must not be null, as strchr reads it at once. It is split at the first x, so in
  // "640x480x2" the right part is "480x2", which ParseInteger refuses.
  int64_t w = 0, h = 0;
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  const std::string left(text, x);
  if (!ParseInteger(left.c_str(), 1, 100000, &w) || !ParseInteger(x + 1, 1, 100000, &h))
    return false;
  // Both sides must give the same factor: 1280x960 gives 2 and 2, so the scale is 2, but 1280x480
  // gives 2 and 1 and fails.
  if (w % 640 != 0 || h % 480 != 0 || w / 640 != h / 480) return false;
  if (w / 640 > kMaxScale) return false;
  *scale = static_cast<int>(w / 640);
  return true;
}

// Ignores case, so "CLIP.MP4" counts too. The length test comes first because size() - 4 would
// wrap around for a shorter path.
bool EndsWithMp4(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mp4";
}

// The last path component.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of the last path component ("" when it has none).
std::string ExtensionOf(const std::string& path) {
  const std::string base = BaseName(path);
  // Searching only the last component keeps a dot in a folder name, as in "a.b/c", from counting.
  // A leading dot does not start an extension either, so ".frames" has none.
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

}  // namespace

// A null argv0, an empty one or one ending in a slash leaves no base name, and the fixed name is
// used instead.
std::string CaptureProgramName(const char* argv0) {
  const std::string base = BaseName(argv0 ? argv0 : "");
  return base.empty() ? "capture" : base;
}

// The limits and durations in this text are written out by hand. A change to the parsers, the
// preset list or the lengths in CaptureFrameCount has to be repeated here and in the error
// messages.
std::string CaptureUsage(const std::string& program) {
  return
      "usage: " + program + " -o OUTPUT [options]\n"
      "Renders the show offline on a virtual clock, frame n at n*1000/fps ms, with the\n"
      "music's spectrum at that moment: the same frames on every run.\n"
      "\n"
      "  -o, --output PATH       NAME.mp4: H.264 video with the track's audio, made by\n"
      "                          the ffmpeg program; a folder (or --png): PNG frames\n"
      "                          PATH/frame_000000.png ...\n"
      "      --png               write PNG frames into the folder PATH\n"
      "      --fps N             frames per second, 1..1000 (default 60)\n"
      "      --length SECONDS    how long (default: until 2 s after the music is last\n"
      "                          heard; 60 s when there is no track)\n"
      "      --frames N          exactly N frames (instead of --length)\n"
      "      --size WxH          640x480 (default) or a whole multiple of it, up to\n"
      "                          3840x2880, scaled up pixel by pixel (1280x960, 1920x1440)\n"
      "      --music FILE        the Ogg Vorbis track (default st_t1.ogg)\n"
      "      --silent-if-no-music  render silently, at music level 0, when the music file\n"
      "                          is unusable, instead of failing\n"
      "      --contact-sheet FILE.png  a PNG with a thumbnail from the middle of each of\n"
      "                          the 13 scenes, labelled with scene number and time\n"
      "      --hashes            print 'frame elapsed_ms hash' per frame on standard\n"
      "                          output (FNV-1a 64 of the frame's 32-bit words)\n"
      "      --preset NAME       libx264 preset, ultrafast .. placebo (default veryfast)\n"
      "      --crf N             libx264 quality, 0..51, lower is better (default 20)\n"
      "  -q, --quiet             no progress bar and no summary\n"
      "  -h, --help              this text\n"
      "      --version           the version of the show this program belongs to\n"
      "\n"
      "At least one of -o, --contact-sheet and --hashes is needed. Files appear only\n"
      "when complete: they are written under a temporary name and renamed at the end.\n"
      "\n"
      "Exit codes: 0 done; 2 bad arguments; 3 music file unusable; 4 output cannot be\n"
      "written (no such folder, no permission, disk full); 5 ffmpeg not on PATH or it\n"
      "failed; 130 interrupted; 1 anything else.\n";
}

// Writes *options only with kRun and *error only with kError. Arguments are handled in order and
// the first decisive one wins: "--fps 0 -h" is an error, while "-h --fps 0" asks for help. A
// repeated option overrides its earlier value.
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options,
                                 std::string* error) {
  CaptureOptions o;
  bool png = false;
  bool lengthGiven = false;
  optind = 0;  // full re-initialisation in glibc
  // Keeps getopt from printing its own messages, since the caller receives the text through
  // *error.
  opterr = 0;
  for (;;) {
    // The leading colon in the short option string makes a missing value come back as ':' instead
    // of '?', which gives it a message of its own.
    const int c = getopt_long(argc, argv, ":ho:q", kLongOptions, nullptr);
    if (c == -1) break;
    const char* arg = optarg;
    // The element getopt_long has just read (for messages).
    const std::string given =
        (optind >= 1 && optind - 1 < argc && argv[optind - 1]) ? argv[optind - 1] : "";
    // Scratch for values that are range-checked as 64-bit numbers before being narrowed to int.
    int64_t v = 0;
    switch (c) {
      case 'h':
        return ParseOutcome::kHelp;
      case kOptVersion:
        return ParseOutcome::kVersion;
      case 'o':
        if (!arg || !*arg) {
          *error = "-o/--output needs a file or folder name";
          return ParseOutcome::kError;
        }
        o.output = arg;
        break;
      case 'q':
        o.quiet = true;
        break;
      case kOptFps:
        if (!ParseInteger(arg, 1, kMaxFps, &v)) {
          *error = std::string("--fps takes a whole number 1..1000, not '") + arg + "'";
          return ParseOutcome::kError;
        }
        o.fps = static_cast<int>(v);
        break;
      case kOptLength:
        if (!ParseSeconds(arg, &o.lengthMs)) {
          *error = std::string("--length takes seconds, 0.001..86400 (e.g. 2.5), not '") + arg +
                   "'";
          return ParseOutcome::kError;
        }
        lengthGiven = true;
        break;
      case kOptFrames:
        if (!ParseInteger(arg, 1, kMaxLengthMs, &o.frames)) {
          *error = std::string("--frames takes a whole number of at least 1, not '") + arg + "'";
          return ParseOutcome::kError;
        }
        break;
      case kOptSize:
        if (!ParseSize(arg, &o.scale)) {
          *error = std::string("--size takes 640x480 or a whole multiple of it (1280x960, "
                               "1920x1440, ... up to 3840x2880), not '") +
                   arg + "'";
          return ParseOutcome::kError;
        }
        break;
      case kOptMusic:
        if (!arg || !*arg) {
          *error = "--music needs a file name";
          return ParseOutcome::kError;
        }
        o.music = arg;
        break;
      case kOptSilent:
        o.silentIfNoMusic = true;
        break;
      case kOptContactSheet:
        if (!arg || !*arg) {
          *error = "--contact-sheet needs a file name";
          return ParseOutcome::kError;
        }
        o.contactSheet = arg;
        break;
      case kOptPng:
        png = true;
        break;
      case kOptHashes:
        o.hashes = true;
        break;
      case kOptPreset: {
        const std::string p = arg ? arg : "";
        static const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                               "fast",      "medium",    "slow",     "slower",
                                               "veryslow",  "placebo"};
        bool known = false;
        for (const char* k : kPresets) known = known || p == k;
        if (!known) {
          *error = "--preset takes ultrafast, superfast, veryfast, faster, fast, medium, slow, "
                   "slower, veryslow or placebo, not '" + p + "'";
          return ParseOutcome::kError;
        }
        o.preset = p;
        break;
      }
      case kOptCrf:
        if (!ParseInteger(arg, 0, 51, &v)) {
          *error = std::string("--crf takes a whole number 0..51, not '") + arg + "'";
          return ParseOutcome::kError;
        }
        o.crf = static_cast<int>(v);
        break;
      case ':':
        *error = "option '" + given + "' needs a value";
        return ParseOutcome::kError;
      // getopt_long reports both an unknown option and a value given to an option that takes none
      // as '?'. For long options the table tells them apart: "--png=1" is cut to "--png", which is
      // found, so the message is about the value.
      default:
        if (given.rfind("--", 0) == 0) {
          const std::string name = given.substr(0, given.find('='));
          bool known = false;
          // This o is a table entry and hides the options being filled in.
          for (const option* o = kLongOptions; o->name; ++o)
            known = known || name == std::string("--") + o->name;
          *error = known ? "option '" + name + "' takes no value" : "unknown option '" + name + "'";
        } else if (optopt != 0) {
          *error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
        } else {
          *error = "unknown option '" + given + "'";
        }
        return ParseOutcome::kError;
    }
  }
  // By default glibc moves non-option arguments to the end while parsing, so whatever remains from
  // optind on is a stray argument, and the first is reported.
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "' (the output goes after -o)";
    return ParseOutcome::kError;
  }
  // A positive frame count means --frames was given, as its parser accepts nothing below 1.
  if (lengthGiven && o.frames > 0) {
    *error = "give --length or --frames, not both";
    return ParseOutcome::kError;
  }

  // Trailing slashes go first, because BaseName("frames/") would be empty and the folder refused.
  // A lone "/" is kept and is refused below for having no name.
  if (!o.output.empty()) {
    while (o.output.size() > 1 && o.output.back() == '/') o.output.pop_back();
    const bool mp4 = EndsWithMp4(o.output);
    if (png && mp4) {
      *error = "--png writes a folder of frames: give a folder name, not '" + o.output + "'";
      return ParseOutcome::kError;
    }
    if (mp4) {
      o.outputKind = OutputKind::kMp4;
    } else {
      const std::string ext = ExtensionOf(o.output);
      // A name such as "clip.avi" is more likely a video format than a folder, so it needs --png
      // to be taken as a folder.
      if (!png && !ext.empty()) {
        *error = "cannot write '" + o.output + "': use NAME.mp4 for a video, or a folder name "
                 "(or --png) for PNG frames";
        return ParseOutcome::kError;
      }
      const std::string base = BaseName(o.output);
      if (base.empty() || base == "." || base == "..") {
        *error = "give the PNG folder a name of its own, not '" + o.output + "'";
        return ParseOutcome::kError;
      }
      o.outputKind = OutputKind::kPngFolder;
    }
  } else if (png) {
    *error = "--png needs -o FOLDER";
    return ParseOutcome::kError;
  }
  if (o.output.empty() && o.contactSheet.empty() && !o.hashes) {
    *error = "nothing to write: give -o OUTPUT (and/or --contact-sheet FILE.png, --hashes)";
    return ParseOutcome::kError;
  }
  *options = o;
  return ParseOutcome::kRun;
}

// An explicit frame count wins over any length. Otherwise the length in milliseconds is used, and
// if that is not positive, it is derived from the music.
int64_t CaptureFrameCount(const CaptureOptions& options, double audibleSeconds) {
  if (options.frames > 0) return options.frames;
  int64_t ms = options.lengthMs;
  if (ms <= 0) {
    // Negative, infinite, NaN or overlong values fall through to 60 seconds. Otherwise 12.3
    // audible seconds give 12300 ms plus a 2000 ms tail, and 0 gives the tail alone.
    if (audibleSeconds >= 0.0 && std::isfinite(audibleSeconds) &&
        audibleSeconds * 1000.0 < double(kMaxLengthMs)) {
      ms = static_cast<int64_t>(std::ceil(audibleSeconds * 1000.0)) + 2000;
    } else {
      ms = 60000;
    }
  }
  // Rounds up so that a started frame interval gets its frame: 2500 ms at 60 fps is exactly 150
  // frames, and 2501 ms gives (150060 + 999) / 1000 = 151.
  const int64_t frames = (ms * options.fps + 999) / 1000;
  return frames < 1 ? 1 : frames;
}
