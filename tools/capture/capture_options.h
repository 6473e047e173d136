// The capture program's command line: what to render and where to put it.
// Every option is one row of a table (capture_options.cpp): its name, the
// form of its value, the value's range, its default and its help text. The
// parser, its messages for a bad value ("--fps takes a whole number
// 1..1000, not '0'") and --help all come from that table. Parsing only reads
// the arguments; it prints nothing and touches no file.
#pragma once

#include <cstdint>
#include <string>

// The capture program's exit codes (kExitOk, kExitBadArguments, ...).
#include "platform/api/exit_codes.h"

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

// Parses argv[1..argc-1] with getopt_long (which it resets first; argv may be
// permuted). On kError, *error says what is wrong in one line.
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options,
                                 std::string* error);

// The name the program was started by (the last part of argv[0]: capture in
// the build tree, line-field-capture installed), for its usage and "Try" lines;
// "capture" when argv[0] gives none.
std::string CaptureProgramName(const char* argv0);

// The --help text, for the program started as `program`.
std::string CaptureUsage(const std::string& program);

// The number of frames to render for a track heard for `audibleSeconds`
// (AudibleSeconds; -1: no track): --frames, else ceil(length * fps) with the
// length from --length or the default, at least 1.
int64_t CaptureFrameCount(const CaptureOptions& options, double audibleSeconds);
