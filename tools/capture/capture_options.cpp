// Parsing the capture program's command line (see capture_options.h): the
// option table's rows given to getopt_long, each value read and checked as
// its row says, then the output's kind told from its name.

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

// getopt_long's code for a long-only option: kLongOnly + its row.
constexpr int kLongOnly = 1000;

// What a bad value is told: "--fps takes a whole number 1..1000, not '0'".
std::string Complaint(const OptionRow& option, const std::string& given) {
  if (option.form == Form::kName) return OptionCalled(option) + " needs " + option.needs;
  std::string takes = OptionRange(option);
  if (option.form == Form::kWhole) takes = "a whole number " + takes;
  if (option.form == Form::kSeconds) takes = "seconds, " + takes + " (e.g. 2.5)";
  return OptionCalled(option) + " takes " + takes + ", not '" + given + "'";
}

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

// getopt_long's tables for the rows: each option's code is its letter, or
// kLongOnly + its row.
struct GetoptTables {
  std::vector<option> longOptions;
  std::string shortOptions = ":";
};

int CodeOf(const OptionRow& row, size_t index) { return row.letter ? row.letter : kLongOnly + int(index); }

GetoptTables MakeGetoptTables(std::span<const OptionRow> rows) {
  GetoptTables tables;
  for (size_t i = 0; i < rows.size(); ++i) {
    const OptionRow& row = rows[i];
    const int hasValue = row.form == Form::kFlag ? no_argument : required_argument;
    tables.longOptions.push_back({row.name, hasValue, nullptr, CodeOf(row, i)});
    if (row.letter) tables.shortOptions += std::string(1, row.letter) + (hasValue ? ":" : "");
  }
  tables.longOptions.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

// What getopt_long's answer `c` for the element `given` that is no option
// of the table means: a missing value, a value for a flag, an unknown name.
std::string OptionError(int c, const std::string& given, std::span<const OptionRow> rows) {
  if (c == ':') return "option '" + given + "' needs a value";
  if (given.rfind("--", 0) == 0) {
    const std::string name = given.substr(0, given.find('='));
    bool known = false;
    for (const OptionRow& s : rows) known = known || name == std::string("--") + s.name;
    return known ? "option '" + name + "' takes no value" : "unknown option '" + name + "'";
  }
  if (optopt != 0) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  return "unknown option '" + given + "'";
}

// Sets o->outputKind from the name given to -o (trailing slashes taken off)
// and --png; false, with *error, for a name that is neither an .mp4 nor a
// folder of its own, or --png without -o.
bool TellOutput(CaptureOptions* o, std::string* error) {
  if (o->output.empty()) {
    if (o->png) *error = "--png needs -o FOLDER";
    return !o->png;
  }
  while (o->output.size() > 1 && o->output.back() == '/') o->output.pop_back();
  const bool mp4 = EndsWithMp4(o->output);
  if (o->png && mp4) {
    *error = "--png writes a folder of frames: give a folder name, not '" + o->output + "'";
    return false;
  }
  if (mp4) {
    o->outputKind = OutputKind::kMp4;
    return true;
  }
  if (!o->png && !ExtensionOf(o->output).empty()) {
    *error = "cannot write '" + o->output + "': use NAME.mp4 for a video, or a folder name "
             "(or --png) for PNG frames";
    return false;
  }
  const std::string base = BaseName(o->output);
  if (base.empty() || base == "." || base == "..") {
    *error = "give the PNG folder a name of its own, not '" + o->output + "'";
    return false;
  }
  o->outputKind = OutputKind::kPngFolder;
  return true;
}

// Reads the options into *o; kRun when all were good (the arguments left
// are not looked at), kHelp or kVersion at once, or kError with *error.
ParseOutcome ReadOptions(int argc, char** argv, CaptureOptions* o, std::string* error) {
  const std::span<const OptionRow> rows = CaptureOptionRows();
  const GetoptTables tables = MakeGetoptTables(rows);
  optind = 0;  // full re-initialisation in glibc
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, tables.shortOptions.c_str(), tables.longOptions.data(), nullptr);
    if (c == -1) return ParseOutcome::kRun;
    const OptionRow* option = nullptr;
    for (size_t i = 0; i < rows.size() && !option; ++i)
      if (c == CodeOf(rows[i], i)) option = &rows[i];
    if (!option) {
      // The element getopt_long has just read.
      const std::string given =
          (optind >= 1 && optind - 1 < argc && argv[optind - 1]) ? argv[optind - 1] : "";
      *error = OptionError(c, given, rows);
      return ParseOutcome::kError;
    }
    if (option->outcome != ParseOutcome::kRun) return option->outcome;
    if (!Take(*option, optarg, o)) {
      *error = Complaint(*option, optarg ? optarg : "");
      return ParseOutcome::kError;
    }
  }
}

}  // namespace

// A null argv0, an empty one or one ending in a slash leaves no base name, and the fixed name is
// used instead.
std::string CaptureProgramName(const char* argv0) {
  const std::string base = BaseName(argv0 ? argv0 : "");
  return base.empty() ? "capture" : base;
}

ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options,
                                 std::string* error) {
  CaptureOptions o;
  const ParseOutcome read = ReadOptions(argc, argv, &o, error);
  if (read != ParseOutcome::kRun) return read;
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "' (the output goes after -o)";
    return ParseOutcome::kError;
  }
  if (o.lengthMs > 0 && o.frames > 0) {
    *error = "give --length or --frames, not both";
    return ParseOutcome::kError;
  }
  if (!TellOutput(&o, error)) return ParseOutcome::kError;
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
