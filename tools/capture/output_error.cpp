// The exit code and the one line of a failed output (see output_error.h).

#include "tools/capture/output_error.h"

#include <cerrno>
#include <cstring>

bool Fail(OutputError* error, int code, const std::string& message) {
  if (error) {
    error->exitCode = code;
    error->message = message;
  }
  return false;
}

std::string ErrnoText() { return std::strerror(errno); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}
