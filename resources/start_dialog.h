// The start dialog template, as data. Its values live here once: the Linux
// dialog is built from this record, and SerializeDialogTemplate turns it into
// the exact bytes of an extended dialog template (DLGTEMPLATEEX) for a Windows
// build to embed as its RT_DIALOG resource 101.
//
// Coordinates and sizes are dialog units. A class or menu of 0 means "none"
// (the standard dialog class, no menu); a non-zero item class is a predefined
// class ordinal (0x0080 is the button class).
#pragma once

#include <cstdint>
#include <vector>

// Resource and control ids.
inline constexpr int IDD_START = 101;
inline constexpr int IDC_MUSIC = 1000;
inline constexpr int IDC_FULLSCREEN = 1001;

// The language of the show's resources (Portuguese, Portugal).
inline constexpr uint16_t kResourceLanguage = 0x0816;

// Predefined window class ordinals of dialog items.
inline constexpr uint16_t kButtonClassOrdinal = 0x0080;

// Style bits the templates use, under their Win32 names' values.
namespace dialog_style {
inline constexpr uint32_t kPopup = 0x80000000;       // WS_POPUP
inline constexpr uint32_t kChild = 0x40000000;       // WS_CHILD
inline constexpr uint32_t kVisible = 0x10000000;     // WS_VISIBLE
inline constexpr uint32_t kCaption = 0x00C00000;     // WS_CAPTION
inline constexpr uint32_t kTabStop = 0x00010000;     // WS_TABSTOP
inline constexpr uint32_t kCenter = 0x00000800;      // DS_CENTER
inline constexpr uint32_t k3dLook = 0x00000004;      // DS_3DLOOK
inline constexpr uint32_t kModalFrame = 0x00000080;  // DS_MODALFRAME
inline constexpr uint32_t kSetFont = 0x00000040;     // DS_SETFONT
inline constexpr uint32_t kAbsAlign = 0x00000001;    // DS_ABSALIGN
inline constexpr uint32_t kPushButton = 0x00000000;  // BS_PUSHBUTTON
inline constexpr uint32_t kAutoCheckBox = 0x00000003;  // BS_AUTOCHECKBOX
inline constexpr uint32_t kStaticEdge = 0x00020000;    // WS_EX_STATICEDGE
}  // namespace dialog_style

// One control (DLGITEMTEMPLATEEX), in the order of its fields.
struct DialogItemTemplate {
  uint32_t helpID;
  uint32_t exStyle;
  uint32_t style;
  int16_t x, y, cx, cy;
  uint32_t id;
  uint16_t windowClass;  // predefined class ordinal
  const char* title;     // ASCII text
  uint16_t extraCount;   // creation data bytes; always 0 here
};

// One dialog (DLGTEMPLATEEX header), in the order of its fields.
struct DialogTemplate {
  int id;  // resource id
  uint16_t dlgVer;
  uint16_t signature;
  uint32_t helpID;
  uint32_t exStyle;
  uint32_t style;
  uint16_t cDlgItems;
  int16_t x, y, cx, cy;
  uint16_t menu;         // 0: none
  uint16_t windowClass;  // 0: the standard dialog class
  const char* title;     // ASCII text
  uint16_t pointsize;
  uint16_t weight;
  uint8_t italic;
  uint8_t charset;
  const char* typeface;  // ASCII text
  const DialogItemTemplate* items;  // cDlgItems of them
};

// The template with that resource id, or nullptr.
const DialogTemplate* FindDialogTemplate(int id);

// The DLGTEMPLATEEX bytes: little-endian fields, strings as UTF-16LE with a
// terminating zero, every item starting on a 4-byte boundary (counted from
// the start of the template). An empty vector for a null template.
std::vector<uint8_t> SerializeDialogTemplate(const DialogTemplate* dialog);
