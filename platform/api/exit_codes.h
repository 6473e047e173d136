// The exit codes of the project's programs, as README.md's tables give them.
// The show's three mains (driver/main_linux.cpp, driver/main_web.cpp, and
// WinMain itself on Windows) return what WinMain returns; the Linux back end
// ends the show with kExitDisplayLost when the display goes away; capture
// returns its own codes. Values repeat between programs, never within one.
#pragma once

enum ExitCode : int {
  // The show.
  kExitOk = 0,             // ended with Escape; also after the audio library's version message
  kExitCancelled = 1,      // the start dialog was cancelled
  kExitDisplayFailed = 2,  // the display could not be opened
  kExitDisplayLost = 3,    // the display went away during the dialog or the show

  // capture (line-field-capture); kExitOk when done.
  kExitInternal = 1,       // something that should not happen (out of memory, ...)
  kExitBadArguments = 2,   // unknown option, bad value, nothing to write
  kExitMusic = 3,          // the music file is unusable (and no --silent-if-no-music)
  kExitOutput = 4,         // the output cannot be written: no such folder, no permission, disk full
  kExitFfmpeg = 5,         // ffmpeg is not on PATH, or it failed
  kExitInterrupted = 130,  // stopped by SIGINT, SIGTERM or SIGHUP; nothing is left behind

  // The launcher (line-field, a shell script: packaging/line-field.in says
  // the same numbers); otherwise it ends with the show's code.
  kExitUsage = 64,          // a bad argument
  kExitNotInstalled = 127,  // the show or its folder is missing from the installation
};
