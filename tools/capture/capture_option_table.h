// The capture program's options as a table: the values they set
// (CaptureOptions) and one row per option with its name, the form of its
// value, the value's range, its default and its help text. The parser
// (capture_options.cpp) and --help (capture_option_table.cpp) both read the
// rows; what a row says of its values (OptionCalled, OptionRange) is said here
// once for both.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

enum class OutputKind {
  kNone,       // no -o: only hashes and/or a contact sheet
  kMp4,        // -o NAME.mp4, encoded by ffmpeg
  kPngFolder,  // -o DIR (or --png): DIR/frame_000000.png, ...
};

struct CaptureOptions {
  std::string output;  // as given, without trailing slashes for a folder
  OutputKind outputKind = OutputKind::kNone;
  int fps = 60;
  // Length in milliseconds; -1 for the default (the track's audible length +
  // 2 s, or 60 s without a track). `frames`, when set, wins.
  int64_t lengthMs = -1;
  int64_t frames = -1;
  int scale = 1;  // output size 640*scale x 480*scale
  std::string music = "st_t1.ogg";
  bool silentIfNoMusic = false;
  bool png = false;  // --png: the output is a folder of PNG frames, whatever its name
  std::string contactSheet;  // a PNG path, or empty
  bool quiet = false;
  bool hashes = false;  // one line per frame on standard output
  std::string preset = "veryfast";  // libx264 preset
  int crf = 20;                     // libx264 constant rate factor, 0..51
};

inline constexpr int kMaxScale = 6;
inline constexpr int kMaxFps = 1000;
inline constexpr int64_t kMaxLengthMs = 24LL * 3600 * 1000;

enum class ParseOutcome { kRun, kHelp, kVersion, kError };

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

// The options in the order --help lists them.
std::span<const OptionRow> CaptureOptionRows();

// The option as messages name it: "--fps", "-o/--output".
std::string OptionCalled(const OptionRow& option);

// The values the option takes, as its messages and --help say them
// ("1..1000", "ultrafast, ... or placebo"); "" for flags and names.
std::string OptionRange(const OptionRow& option);

// The --help text, for the program started as `program`.
std::string CaptureUsage(const std::string& program);
