// The encoder child: the ffmpeg program as a process of capture's own, fed
// raw frames on a pipe.
//
// Start runs it in a process group of its own (a Ctrl-C at the terminal
// reaches capture alone), dying with capture, also when capture is killed
// outright. Its standard input is a pipe whose write end never blocks, its
// standard output /dev/null, and what it says goes to an unnamed temporary
// file, read back when it fails. Feed hands it bytes; Finish closes the pipe
// and waits for it to end; Stop ends it and all it started (SIGTERM and
// SIGCONT, for a group that was stopped, then SIGKILL after 2 s). Every wait (for room in the pipe, for it to end) is a
// poll that gives way to a stop signal (stop_signals.h) within a tenth of a
// second.
//
// It has stalled when it makes no progress for FfmpegStallSeconds(): it takes
// no bytes, or, after the last frame, neither its file nor what it says
// changes. Every failure ends it and says why: exit code 130 for a stop
// signal, 5 when it failed or stalled, 4 when it failed because its file
// cannot be written (a full disk, no permission, a read-only disk, a file
// size limit), 1 when there is no pipe or temporary file for it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/output_error.h"

// How long ffmpeg may make no progress before it is ended. For tests,
// CAPTURE_FFMPEG_STALL_SECONDS sets another bound (seconds, > 0).
inline constexpr double kFfmpegStallSeconds = 30;
double FfmpegStallSeconds();

class EncoderChild {
 public:
  EncoderChild() = default;
  ~EncoderChild();
  EncoderChild(const EncoderChild&) = delete;
  EncoderChild& operator=(const EncoderChild&) = delete;

  // Starts args[0] with the arguments args[1..]. `writes` is the file it
  // writes (its progress after the last frame), named `shownAs` in messages.
  bool Start(std::vector<std::string> args, const std::string& writes, const std::string& shownAs,
             OutputError* error);
  // Writes all of `size` bytes to its input.
  bool Feed(const uint8_t* data, size_t size, OutputError* error);
  // Closes its input and waits for it to end: true when it ended with exit
  // status 0.
  bool Finish(OutputError* error);
  // Ends it, if it still runs, and closes its pipe and messages. Safe at any
  // time, and more than once.
  void Stop();

 private:
  int Spawn(const std::string& program, std::vector<std::string>& args, int input, int log);
  int WaitForExit(OutputError* error);
  std::string Footprint() const;
  bool Reap(bool block);
  void EndProcess();
  bool Interrupted(OutputError* error);
  bool Stalled(const std::string& why, OutputError* error);
  std::string Said();
  bool Failed(const std::string& why, OutputError* error, int status = -1);

  std::string writes_, shownAs_;
  FILE* log_ = nullptr;
  pid_t child_ = -1;
  pid_t group_ = -1;
  int status_ = 0;
  int pipe_ = -1;
};
