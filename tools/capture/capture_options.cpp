#include "tools/capture/capture_options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include "canvas/canvas.h"

namespace {

// How an option's value is written, and so how it is read, checked and told.
enum class Form {
  kFlag,     // no value
  kWhole,    // a whole number, lo..hi
  kSeconds,  // seconds as a plain decimal ("2", "2.5"), to whole milliseconds lo..hi
  kSize,     // "WxH", 640x480 times a whole scale lo..hi
  kChoice,   // one of the words
  kName,     // a file or folder name, not empty
};

// Where a value goes in CaptureOptions (nothing for --help and --version).
using Field = std::variant<std::monostate, bool CaptureOptions::*, int CaptureOptions::*,
                           int64_t CaptureOptions::*, std::string CaptureOptions::*>;

struct OptionRow {
  const char* name;     // the long name, without "--"
  char letter = 0;      // the short name, if any
  Form form = Form::kFlag;
  const char* value = "";  // the value in --help: N, SECONDS, FILE, ...
  int64_t lo = 0, hi = 0;  // the range of kWhole, kSeconds (ms) and kSize (the scale)
  const char* const* words = nullptr;  // kChoice: the words, null-terminated
  const char* needs = "";  // kName: what an empty value lacks
  Field field{};
  ParseOutcome outcome = ParseOutcome::kRun;  // kHelp, kVersion: the option's whole meaning
  // The default when the field's own (a default CaptureOptions) cannot say it.
  const char* fallback = nullptr;
  const char* help = "";
};

const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo",
                                nullptr};

// The options in the order --help lists them.
const OptionRow kOptions[] = {
    {.name = "output", .letter = 'o', .form = Form::kName, .value = "PATH",
     .needs = "a file or folder name", .field = &CaptureOptions::output,
     .help = "NAME.mp4: H.264 video with the track's audio, made by the ffmpeg program; a "
             "folder (or --png): PNG frames PATH/frame_000000.png ..."},
    {.name = "png", .field = &CaptureOptions::png,
     .help = "write PNG frames into the folder PATH"},
    {.name = "fps", .form = Form::kWhole, .value = "N", .lo = 1, .hi = kMaxFps,
     .field = &CaptureOptions::fps, .help = "frames per second"},
    {.name = "length", .form = Form::kSeconds, .value = "SECONDS", .lo = 1, .hi = kMaxLengthMs,
     .field = &CaptureOptions::lengthMs,
     .fallback = "until 2 s after the music is last heard; 60 s when there is no track",
     .help = "how long"},
    {.name = "frames", .form = Form::kWhole, .value = "N", .lo = 1, .hi = kMaxLengthMs,
     .field = &CaptureOptions::frames, .help = "exactly N frames (instead of --length)"},
    {.name = "size", .form = Form::kSize, .value = "WxH", .lo = 1, .hi = kMaxScale,
     .field = &CaptureOptions::scale, .help = "the frame size, larger ones scaled up pixel by pixel"},
    {.name = "music", .form = Form::kName, .value = "FILE", .needs = "a file name",
     .field = &CaptureOptions::music, .help = "the Ogg Vorbis track"},
    {.name = "silent-if-no-music", .field = &CaptureOptions::silentIfNoMusic,
     .help = "render silently, at music level 0, when the music file is unusable, instead of "
             "failing"},
    {.name = "contact-sheet", .form = Form::kName, .value = "FILE.png", .needs = "a file name",
     .field = &CaptureOptions::contactSheet,
     .help = "a PNG with a thumbnail from the middle of each of the 13 scenes, labelled with "
             "scene number and time"},
    {.name = "hashes", .field = &CaptureOptions::hashes,
     .help = "print 'frame elapsed_ms hash' per frame on standard output (FNV-1a 64 of the "
             "frame's 32-bit words)"},
    {.name = "preset", .form = Form::kChoice, .value = "NAME", .words = kPresets,
     .field = &CaptureOptions::preset, .help = "libx264 preset"},
    {.name = "crf", .form = Form::kWhole, .value = "N", .lo = 0, .hi = 51,
     .field = &CaptureOptions::crf, .help = "libx264 quality, lower is better"},
    {.name = "quiet", .letter = 'q', .field = &CaptureOptions::quiet,
     .help = "no progress bar and no summary"},
    {.name = "help", .letter = 'h', .outcome = ParseOutcome::kHelp, .help = "this text"},
    {.name = "version", .outcome = ParseOutcome::kVersion,
     .help = "the version of the show this program belongs to"},
};
constexpr int kOptionCount = int(sizeof kOptions / sizeof kOptions[0]);
// getopt_long's code for a long-only option: kLongOnly + its row.
constexpr int kLongOnly = 1000;

// The option as messages name it: "--fps", "-o/--output".
std::string Called(const OptionRow& option) {
  std::string called = std::string("--") + option.name;
  if (option.letter) called = std::string("-") + option.letter + "/" + called;
  return called;
}

// Milliseconds as seconds: 1 -> "0.001", 86400000 -> "86400".
std::string SecondsText(int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    char part[8];
    std::snprintf(part, sizeof part, ".%03d", int(ms % 1000));
    text += part;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

std::string SizeText(int64_t scale) {
  return std::to_string(kFrameWidth * scale) + "x" + std::to_string(kFrameHeight * scale);
}

// The values the option takes, as its messages and --help say them.
std::string Range(const OptionRow& option) {
  switch (option.form) {
    case Form::kWhole:
      return std::to_string(option.lo) + ".." + std::to_string(option.hi);
    case Form::kSeconds:
      return SecondsText(option.lo) + ".." + SecondsText(option.hi);
    case Form::kSize: {
      std::string text = SizeText(option.lo) + " or a whole multiple of it (";
      for (int64_t k = option.lo + 1; k <= option.lo + 2 && k < option.hi; ++k) text += SizeText(k) + ", ";
      return text + "... up to " + SizeText(option.hi) + ")";
    }
    case Form::kChoice: {
      std::string text;
      for (const char* const* w = option.words; *w; ++w)
        text += (w == option.words ? "" : w[1] ? ", " : " or ") + std::string(*w);
      return text;
    }
    case Form::kFlag:
    case Form::kName:
      break;
  }
  return "";
}

// What a bad value is told: "--fps takes a whole number 1..1000, not '0'".
std::string Complaint(const OptionRow& option, const std::string& given) {
  if (option.form == Form::kName) return Called(option) + " needs " + option.needs;
  std::string takes = Range(option);
  if (option.form == Form::kWhole) takes = "a whole number " + takes;
  if (option.form == Form::kSeconds) takes = "seconds, " + takes + " (e.g. 2.5)";
  return Called(option) + " takes " + takes + ", not '" + given + "'";
}

// The default --help tells, or "" when the option has none.
std::string DefaultText(const OptionRow& option) {
  if (option.fallback) return std::string(": ") + option.fallback;
  static const CaptureOptions defaults;
  std::string text;
  if (const auto* number = std::get_if<int CaptureOptions::*>(&option.field)) {
    const int v = defaults.**number;
    if (v >= 0) text = option.form == Form::kSize ? SizeText(v) : std::to_string(v);
  } else if (const auto* count = std::get_if<int64_t CaptureOptions::*>(&option.field)) {
    if (defaults.**count >= 0) text = std::to_string(defaults.**count);
  } else if (const auto* word = std::get_if<std::string CaptureOptions::*>(&option.field)) {
    text = defaults.**word;
  }
  return text.empty() ? "" : " " + text;
}

bool ParseInteger(const char* text, int64_t lo, int64_t hi, int64_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Seconds as a plain decimal ("2", "2.5", "0.25"), to whole milliseconds.
bool ParseSeconds(const char* text, int64_t lo, int64_t hi, int64_t* ms) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return false;
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(s)) return false;
  const double rounded = std::round(s * 1000.0);
  if (rounded < double(lo) || rounded > double(hi)) return false;
  *ms = static_cast<int64_t>(rounded);
  return true;
}

// "WxH", a whole multiple lo..hi of 640x480: the multiple.
bool ParseSize(const char* text, int64_t lo, int64_t hi, int64_t* scale) {
  if (!text) return false;
  int64_t w = 0, h = 0;
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  const std::string left(text, x);
  if (!ParseInteger(left.c_str(), 1, 100000, &w) || !ParseInteger(x + 1, 1, 100000, &h))
    return false;
  if (w % kFrameWidth != 0 || h % kFrameHeight != 0 || w / kFrameWidth != h / kFrameHeight)
    return false;
  if (w / kFrameWidth < lo || w / kFrameWidth > hi) return false;
  *scale = w / kFrameWidth;
  return true;
}

// Reads the value `text` of `option` into `o`; false when it is not one the
// option takes.
bool Take(const OptionRow& option, const char* text, CaptureOptions* o) {
  int64_t number = 0;
  const std::string given = text ? text : "";
  switch (option.form) {
    case Form::kFlag:
      break;
    case Form::kWhole:
      if (!ParseInteger(text, option.lo, option.hi, &number)) return false;
      break;
    case Form::kSeconds:
      if (!ParseSeconds(text, option.lo, option.hi, &number)) return false;
      break;
    case Form::kSize:
      if (!ParseSize(text, option.lo, option.hi, &number)) return false;
      break;
    case Form::kChoice: {
      bool known = false;
      for (const char* const* w = option.words; *w; ++w) known = known || given == *w;
      if (!known) return false;
      break;
    }
    case Form::kName:
      if (given.empty()) return false;
      break;
  }
  struct Store {
    CaptureOptions* o;
    int64_t number;
    const std::string& text;
    void operator()(std::monostate) const {}
    void operator()(bool CaptureOptions::*f) const { o->*f = true; }
    void operator()(int CaptureOptions::*f) const { o->*f = static_cast<int>(number); }
    void operator()(int64_t CaptureOptions::*f) const { o->*f = number; }
    void operator()(std::string CaptureOptions::*f) const { o->*f = text; }
  };
  std::visit(Store{o, number, given}, option.field);
  return true;
}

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
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

// `text` broken into lines of at most `width` columns at spaces, each line
// after the first indented by `indent` columns.
std::string Wrap(const std::string& text, size_t indent, size_t width, size_t column) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (at > 0) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = end + 1;
  }
  return out;
}

// One option's lines of --help.
std::string HelpLines(const OptionRow& option) {
  constexpr size_t kIndent = 26, kWidth = 80;
  std::string head = option.letter ? std::string("  -") + option.letter + ", --" : "      --";
  head += option.name;
  if (option.form != Form::kFlag) head += std::string(" ") + option.value;
  std::string text = option.help;
  const std::string range = Range(option);
  if (!range.empty())
    text += (option.form == Form::kWhole || option.form == Form::kSeconds ? ", " : ": ") + range;
  const std::string fallback = DefaultText(option);
  if (!fallback.empty()) text += " (default" + fallback + ")";
  if (head.size() + 2 <= kIndent) {
    head.resize(kIndent, ' ');
  } else {
    head += "  ";
  }
  return head + Wrap(text, kIndent, kWidth, head.size()) + "\n";
}

}  // namespace

std::string CaptureProgramName(const char* argv0) {
  const std::string base = BaseName(argv0 ? argv0 : "");
  return base.empty() ? "capture" : base;
}

std::string CaptureUsage(const std::string& program) {
  std::string options;
  for (const OptionRow& option : kOptions) options += HelpLines(option);
  return "usage: " + program + " -o OUTPUT [options]\n"
         "Renders the show offline on a virtual clock, frame n at n*1000/fps ms, with the\n"
         "music's spectrum at that moment: the same frames on every run.\n"
         "\n" +
         options +
         "\n"
         "At least one of -o, --contact-sheet and --hashes is needed. Files appear only\n"
         "when complete: they are written under a temporary name and renamed at the end.\n"
         "\n"
         "Exit codes: 0 done; 2 bad arguments; 3 music file unusable; 4 output cannot be\n"
         "written (no such folder, no permission, disk full); 5 ffmpeg not on PATH or it\n"
         "failed; 130 interrupted; 1 anything else.\n";
}

ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options,
                                 std::string* error) {
  std::vector<option> longOptions;
  std::string shortOptions = ":";
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionRow& option = kOptions[i];
    const int hasValue = option.form == Form::kFlag ? no_argument : required_argument;
    longOptions.push_back({option.name, hasValue, nullptr, option.letter ? option.letter : kLongOnly + i});
    if (option.letter) shortOptions += std::string(1, option.letter) + (hasValue ? ":" : "");
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  CaptureOptions o;
  optind = 0;  // full re-initialisation in glibc
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    // The element getopt_long has just read (for messages).
    const std::string given =
        (optind >= 1 && optind - 1 < argc && argv[optind - 1]) ? argv[optind - 1] : "";
    const OptionRow* option = nullptr;
    for (int i = 0; i < kOptionCount && !option; ++i)
      if (c == (kOptions[i].letter ? kOptions[i].letter : kLongOnly + i)) option = &kOptions[i];
    if (option) {
      if (option->outcome != ParseOutcome::kRun) return option->outcome;
      if (!Take(*option, optarg, &o)) {
        *error = Complaint(*option, optarg ? optarg : "");
        return ParseOutcome::kError;
      }
      continue;
    }
    if (c == ':') {
      *error = "option '" + given + "' needs a value";
    } else if (given.rfind("--", 0) == 0) {
      const std::string name = given.substr(0, given.find('='));
      bool known = false;
      for (const OptionRow& s : kOptions) known = known || name == std::string("--") + s.name;
      *error = known ? "option '" + name + "' takes no value" : "unknown option '" + name + "'";
    } else if (optopt != 0) {
      *error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    } else {
      *error = "unknown option '" + given + "'";
    }
    return ParseOutcome::kError;
  }
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "' (the output goes after -o)";
    return ParseOutcome::kError;
  }
  if (o.lengthMs > 0 && o.frames > 0) {
    *error = "give --length or --frames, not both";
    return ParseOutcome::kError;
  }

  if (!o.output.empty()) {
    while (o.output.size() > 1 && o.output.back() == '/') o.output.pop_back();
    const bool mp4 = EndsWithMp4(o.output);
    if (o.png && mp4) {
      *error = "--png writes a folder of frames: give a folder name, not '" + o.output + "'";
      return ParseOutcome::kError;
    }
    if (mp4) {
      o.outputKind = OutputKind::kMp4;
    } else {
      const std::string ext = ExtensionOf(o.output);
      if (!o.png && !ext.empty()) {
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
  } else if (o.png) {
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

int64_t CaptureFrameCount(const CaptureOptions& options, double audibleSeconds) {
  if (options.frames > 0) return options.frames;
  int64_t ms = options.lengthMs;
  if (ms <= 0) {
    if (audibleSeconds >= 0.0 && std::isfinite(audibleSeconds) &&
        audibleSeconds * 1000.0 < double(kMaxLengthMs)) {
      ms = static_cast<int64_t>(std::ceil(audibleSeconds * 1000.0)) + 2000;
    } else {
      ms = 60000;
    }
  }
  const int64_t frames = (ms * options.fps + 999) / 1000;
  return frames < 1 ? 1 : frames;
}
