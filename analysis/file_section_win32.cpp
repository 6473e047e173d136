// Opening a byte range of a regular file (file_section.h) on Windows.
#include <windows.h>
#include <io.h>

#include "analysis/file_section.h"

namespace {

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

std::FILE* OpenRegularFileSection(const char* path, uint64_t offset, uint64_t length,
                                  uint64_t* range, std::string* error) {
  // Look before opening: a device name (CON, COM1, a pipe) could block or
  // have an effect of its own.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SetError(error, "cannot open: no such file");
    return nullptr;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    SetError(error, "not a regular file");
    return nullptr;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    SetError(error, "cannot open the file");
    return nullptr;
  }
  // The same check on what was opened.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    std::fclose(file);
    SetError(error, "not a regular file");
    return nullptr;
  }
  const uint64_t fileSize = uint64_t(size.QuadPart);
  if (offset > fileSize || (length > 0 && length > fileSize - offset)) {
    std::fclose(file);
    SetError(error, "the range lies outside the file");
    return nullptr;
  }
  if (_fseeki64(file, int64_t(offset), SEEK_SET) != 0) {
    std::fclose(file);
    SetError(error, "the file is too large");
    return nullptr;
  }
  *range = length > 0 ? length : fileSize - offset;
  return file;
}
