// How an output says that it failed: the exit code the program ends with
// (capture's ExitCode) and the one line it says on standard error. Messages name
// the output as the user gave it, never the temporary name it is written
// under.
#pragma once

#include <string>

struct OutputError {
  int exitCode = 0;  // capture's ExitCode
  std::string message;
};

// Sets *error (when given) and returns false, so a failure reads
// `return Fail(error, kExitOutput, "...")`.
bool Fail(OutputError* error, int code, const std::string& message);

// strerror(errno), as text.
std::string ErrnoText();

// `text` with every `from` replaced by `to` (a temporary name by the
// output's own name, in what a writer or ffmpeg said).
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
