// Opening a byte range of a regular file (file_section.h) on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "analysis/file_section.h"

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

std::FILE* OpenRegularFileSection(const char* path, uint64_t offset, uint64_t length,
                                  uint64_t* range, std::string* error) {
  // Look before opening: opening a pipe or a device could block, or have an
  // effect of its own.
  struct stat before {};
  if (::stat(path, &before) != 0) {
    SetError(error, std::string("cannot open: ") + std::strerror(errno));
    return nullptr;
  }
  if (!S_ISREG(before.st_mode)) {
    SetError(error, "not a regular file");
    return nullptr;
  }
  // O_NONBLOCK in case it was swapped for a pipe since; fstat checks again.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, std::string("cannot open: ") + std::strerror(errno));
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    SetError(error, "not a regular file");
    return nullptr;
  }
  const uint64_t fileSize = uint64_t(opened.st_size);
  if (offset > fileSize || (length > 0 && length > fileSize - offset)) {
    ::close(fd);
    SetError(error, "the range lies outside the file");
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    SetError(error, std::string("cannot open: ") + std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  if (::fseeko(file, off_t(offset), SEEK_SET) != 0) {
    std::fclose(file);
    SetError(error, "the range lies outside the file");
    return nullptr;
  }
  *range = length > 0 ? length : fileSize - offset;
  return file;
}
