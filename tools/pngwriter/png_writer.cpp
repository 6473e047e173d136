// PNG output through libpng (see png_writer.h); a file whose writing fails
// is removed again.

#include "tools/pngwriter/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Turns pixels into one byte vector per row, which both public writers pass to WriteRows for the
// single route through libpng. Failures there return through Fail, so the caller gets false and a
// reason, or just false when error is null. Once the file is open, a failure also closes and
// removes it.
bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// libpng's own handlers print to standard error; the caller reports instead.
// The error handler keeps errno (the failed write's reason) for the message.
void QuietError(png_structp png, png_const_charp) {
  *static_cast<int*>(png_get_error_ptr(png)) = errno;
  // libpng does not allow an error handler to return; the jump lands in the setjmp branch of
  // WriteRows.
  png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}

bool WriteRows(const std::string& path, int width, int height, int colourType,
               const std::vector<std::vector<uint8_t>>& rows, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Fail(error, path + ": " + std::strerror(errno));
  int failedErrno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failedErrno, QuietError, QuietWarning);
  // A null info stands for either allocation failing, so one test covers both.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    std::remove(path.c_str());
    return Fail(error, path + ": out of memory");
  }
  // Errors in the libpng calls below come back here with a nonzero value. The rows were built
  // before this point, so the jump skips none of their destructors.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::remove(path.c_str());
    return Fail(error, path + ": write failed" +
                           (failedErrno != 0 ? std::string(" (") + std::strerror(failedErrno) + ")" : ""));
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // libpng reads width bytes per row for grey and three times that for RGB, so the rows must match
  // colourType.
  for (const auto& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may leave only at the close, so a full disk can first show here.
  if (std::fclose(file) != 0) {
    std::remove(path.c_str());
    return Fail(error, path + ": " + std::strerror(errno));
  }
  return true;
}

}  // namespace

bool WritePngRgb(const std::string& path, const uint32_t* pixels, int width, int height, std::string* error) {
  std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(static_cast<size_t>(width) * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixels[static_cast<size_t>(y) * width + x];
      rows[y][3 * x + 0] = static_cast<uint8_t>(v >> 16);
      // The cast keeps the low byte: 0x00123456 shifted by 8 is 0x1234, stored as 0x34.
      rows[y][3 * x + 1] = static_cast<uint8_t>(v >> 8);
      rows[y][3 * x + 2] = static_cast<uint8_t>(v);
    }
  }
  return WriteRows(path, width, height, PNG_COLOR_TYPE_RGB, rows, error);
}

bool WritePngGrey(const std::string& path, const uint8_t* greys, int width, int height, std::string* error) {
  std::vector<std::vector<uint8_t>> rows(height);
  for (int y = 0; y < height; ++y)
    rows[y].assign(greys + static_cast<size_t>(y) * width, greys + static_cast<size_t>(y + 1) * width);
  return WriteRows(path, width, height, PNG_COLOR_TYPE_GRAY, rows, error);
}
