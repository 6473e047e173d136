// Standard input, output and error made safe to open files beside: each of
// them that is closed (a launcher or a service that closed them) becomes
// /dev/null. Otherwise the next file opened takes its number, and the
// program's own messages are written into the music track, an output file or
// the window system's connection. The POSIX programs' mains call it before
// anything of theirs opens a file, static constructors included.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

inline void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, as the lower ones are open.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// Defines a function that runs OpenClosedStandardStreams as the program is
// loaded, before the program's own static constructors (the earliest
// priority they may have); used once, in the file of main().
#define SHOW_OPEN_CLOSED_STANDARD_STREAMS_FIRST                    \
  [[gnu::constructor(101)]] static void OpenStandardStreamsFirst() { \
    OpenClosedStandardStreams();                                   \
  }
