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

#include "platform/api/windows_api.h"
#include "resources/start_dialog.h"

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

// What both layers know of a control from its template item: its id, the
// handle the layer gives it (by its place in the template), its kind and
// flags, and its rectangle in pixels.
struct ControlRecord {
  int id = 0;
  HWND handle = nullptr;
  bool checkBox = false;
  bool tabStop = false;
  bool visible = false;
  RECT place{};
  const char* text = nullptr;  // the item's title
};

// The control that item number `index` of a template makes, with `units`;
// false for a window class other than the button, the only one the show's
// template uses.
inline bool ControlOf(const DialogItemTemplate& item, uint16_t index, const BaseUnits& units,
                      ControlRecord* control) {
  if (item.windowClass != kButtonClassOrdinal) return false;
  control->id = static_cast<int>(item.id);
  control->handle = reinterpret_cast<HWND>(kFirstControlHandle + index);
  control->checkBox = IsCheckBox(item.style);
  control->tabStop = (item.style & WS_TABSTOP) != 0;
  control->visible = (item.style & WS_VISIBLE) != 0;
  control->place = RECT{item.x, item.y, item.x + item.cx, item.y + item.cy};
  control->text = item.title;
  ToPixels(units, control->place);
  return true;
}

}  // namespace dialogshared
