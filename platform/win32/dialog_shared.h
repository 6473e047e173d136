// What the layers that build dialogs from templates share (GTK on Linux,
// the page in a browser; not for use outside platform/): the handles they
// give out, the check box test, and dialog units to pixels, as a Windows
// dialog manager turns a template's coordinates into a window's.
//
// The base units come from the dialog's font: baseX is the average width of
// the 52 letters A-Z and a-z, rounded, and baseY the height of a line. A
// horizontal unit is baseX / 4 pixels, a vertical one baseY / 8, each product
// rounded to the nearest pixel.
#pragma once

#include <cstdint>

#include "platform/win32/windows_api.h"

namespace dialogshared {

// The one dialog and its controls, the first at kFirstControlHandle.
inline HWND const kDialogHandle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x20010));
inline constexpr uintptr_t kFirstControlHandle = 0x20100;

// Whether a button's style makes it a check box (BS_CHECKBOX 2 or
// BS_AUTOCHECKBOX 3); the other buttons are push buttons.
inline bool IsCheckBox(uint32_t style) {
  const uint32_t type = style & 0x0Fu;
  return type == 0x02u || type == BS_AUTOCHECKBOX;
}

struct BaseUnits {
  int x = 6;   // average character width in pixels
  int y = 13;  // character height in pixels
};

// From the pixel size of the 52 letters set in one line of the dialog's font;
// a size that is not positive keeps that unit's default.
inline BaseUnits FromLetterLine(int width, int height) {
  BaseUnits units;
  if (width > 0) units.x = (width / 26 + 1) / 2;
  if (height > 0) units.y = height;
  return units;
}

// value * numerator / denominator, rounded half away from zero.
inline int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>(product >= 0 ? (product + denominator / 2) / denominator
                                       : (product - denominator / 2) / denominator);
}

inline void ToPixels(const BaseUnits& units, RECT& r) {
  r.left = MulDiv(r.left, units.x, 4);
  r.right = MulDiv(r.right, units.x, 4);
  r.top = MulDiv(r.top, units.y, 8);
  r.bottom = MulDiv(r.bottom, units.y, 8);
}

}  // namespace dialogshared
