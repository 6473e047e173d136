// Writes frames and pictures as 8-bit PNG files for looking at without a
// display. Returns false (with a reason in *error when given) when the file
// cannot be written; a failed write removes what it had started.
#pragma once

#include <cstdint>
#include <string>

// An RGB image from frame words 0x00RRGGBB (the top byte is ignored).
bool WritePngRgb(const std::string& path, const uint32_t* pixels, int width, int height,
                 std::string* error = nullptr);

// A grey image from 8-bit values.
bool WritePngGrey(const std::string& path, const uint8_t* greys, int width, int height,
                  std::string* error = nullptr);
