// The capture program's command line: what to render and where to put it.
// Every option is one row of a table (capture_option_table.h): its name, the
// form of its value, the value's range, its default and its help text. The
// parser, its messages for a bad value ("--fps takes a whole number
// 1..1000, not '0'") and --help (CaptureUsage) all come from that table.
// Parsing only reads the arguments; it prints nothing and touches no file.
#pragma once

#include <cstdint>
#include <string>

// The capture program's exit codes (kExitOk, kExitBadArguments, ...).
#include "platform/api/exit_codes.h"
// CaptureOptions, its limits and ParseOutcome; CaptureUsage.
#include "tools/capture/capture_option_table.h"

// Parses argv[1..argc-1] with getopt_long (which it resets first; argv may be
// permuted). On kError, *error says what is wrong in one line.
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions* options,
                                 std::string* error);

// The name the program was started by (the last part of argv[0]: capture in
// the build tree, line-field-capture installed), for its usage and "Try" lines;
// "capture" when argv[0] gives none.
std::string CaptureProgramName(const char* argv0);

// The number of frames to render for a track heard for `audibleSeconds`
// (AudibleSeconds; -1: no track): --frames, else ceil(length * fps) with the
// length from --length or the default, at least 1.
int64_t CaptureFrameCount(const CaptureOptions& options, double audibleSeconds);
