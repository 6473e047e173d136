// Opening a byte range of a regular file for the Ogg decoders (library
// `audio_analysis`), the one part of them that differs between systems:
// file_section_posix.cpp (Linux and other POSIX systems) and
// file_section_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The system's part: a path that is not null or empty.
std::FILE* OpenRegularFileSection(const char* path, uint64_t offset, uint64_t length,
                                  uint64_t* range, std::string* error);

// Opens `path` for reading, positioned at `offset`, when it names a regular
// file (never a device or a pipe, so nothing blocks or has an effect of its
// own) and the bytes [offset, offset + length) lie inside it; length 0 means
// to the end of the file. *range receives the range's length. Null, with a
// reason in *error when given, otherwise.
inline std::FILE* OpenFileSection(const char* path, uint64_t offset, uint64_t length,
                                  uint64_t* range, std::string* error) {
  if (!path || !*path) {
    if (error) *error = "no file name";
    return nullptr;
  }
  return OpenRegularFileSection(path, offset, length, range, error);
}
