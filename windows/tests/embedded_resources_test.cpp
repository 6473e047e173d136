// The resources linked into a Windows program, read back through Win32: the
// blocks are the bytes that resources/ serialises, in language 0x0816, and the
// dialog manager builds the start dialog from the template as laid out there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "resources/show_icon.h"
#include "resources/start_dialog.h"

namespace {

// Reads the dialog and icon resources out of the running program and compares them with what
// resources/ serialises, then checks which languages they exist in. The last test lets Windows
// build the dialog and compares the resulting windows with the template structure, control by
// control. ResourceBytes passes a null module, which means the executable itself, and copies the
// locked data into a vector. A failure at any step gives an empty vector, so callers must make
// sure that the bytes they expect are not empty.
std::vector<uint8_t> ResourceBytes(int id, int type) {
  HRSRC found = FindResourceExA(nullptr, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(id),
                                kResourceLanguage);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + SizeofResource(nullptr, found));
}

struct Block {
  const char* name;
  int id;
  int type;
  std::vector<uint8_t> expected;
};

TEST(EmbeddedResources, BlocksAreTheSerialisedBytesInLanguage0816) {
  const Block blocks[] = {
      {"start dialog", IDD_START, 5 /* RT_DIALOG */,
       SerializeDialogTemplate(FindDialogTemplate(IDD_START))},
      {"icon image", kIconId, 3 /* RT_ICON */, IconImageBytes(kShowIcon)},
      {"icon group", kIconGroupId, 14 /* RT_GROUP_ICON */, IconGroupBytes(kShowIcon)},
  };
  for (const Block& b : blocks) {
    const std::vector<uint8_t> actual = ResourceBytes(b.id, b.type);
    // Without this check, a missing resource and an empty serialisation would compare as equal.
    ASSERT_FALSE(b.expected.empty()) << b.name;
    EXPECT_EQ(actual.size(), b.expected.size())
        << b.name << ": resource " << b.id << " of type " << b.type << " in language 0x0816";
    EXPECT_TRUE(actual == b.expected) << b.name << ": the embedded bytes differ from resources/";
  }
}

// The LONG_PTR carries the address of the caller's vector. Returning TRUE continues the
// enumeration, so a second language would be collected too instead of being missed.
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR out) {
  reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
  return TRUE;
}

TEST(EmbeddedResources, EachBlockExistsInLanguage0816Only) {
  const int blocks[][2] = {{IDD_START, 5}, {kIconId, 3}, {kIconGroupId, 14}};
  for (const auto& b : blocks) {
    std::vector<WORD> languages;
    EnumResourceLanguagesA(nullptr, MAKEINTRESOURCEA(b[1]), MAKEINTRESOURCEA(b[0]),
                           CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
    // Asserted before languages[0] is read: a missing resource leaves the vector empty, and an
    // extra language makes the size 2.
    ASSERT_EQ(languages.size(), 1u) << "resource " << b[0] << " of type " << b[1];
    EXPECT_EQ(languages[0], kResourceLanguage)
        << std::hex << "resource " << std::dec << b[0] << " language 0x" << std::hex
        << languages[0];
  }
}

// TRUE for WM_INITDIALOG lets the system set the default focus, and FALSE leaves other messages to
// the dialog manager's own handling.
INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The buffer starts zeroed, so a failed call gives an empty string. Text beyond 127 characters
// would be cut off.
std::string WindowText(HWND window) {
  char text[128] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

TEST(EmbeddedResources, DialogManagerBuildsTheStartDialogFromTheTemplate) {
  // This creates a modeless dialog, so the call returns at once and the test can inspect the
  // window without running a message loop.
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_START),
                                   nullptr, QuietProc, 0);
  ASSERT_NE(dialog, nullptr) << "CreateDialogParamA from resource 101, error "
                             << GetLastError();
  const DialogTemplate* t = FindDialogTemplate(IDD_START);
  ASSERT_NE(t, nullptr);

  const LONG style = GetWindowLongA(dialog, GWL_STYLE);
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the masked value is compared as
  // a whole; a test for non-zero would accept only one of them.
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION), static_cast<LONG>(WS_POPUP | WS_CAPTION))
      << std::hex << "dialog style " << style;
  EXPECT_EQ(style & WS_SYSMENU, 0) << "no system menu, so no close button";
  EXPECT_EQ(WindowText(dialog), "") << "empty caption";

  for (uint16_t i = 0; i < t->cDlgItems; ++i) {
    const DialogItemTemplate& item = t->items[i];
    HWND control = GetDlgItem(dialog, static_cast<int>(item.id));
    ASSERT_NE(control, nullptr) << "control " << item.id << " \"" << item.title << "\"";
    // ClassOf and WindowText return std::string, so these comparisons are by content and not by
    // pointer.
    EXPECT_EQ(ClassOf(control), "Button") << "control " << item.id;
    EXPECT_EQ(WindowText(control), item.title) << "control " << item.id;
    // The mask keeps the general window styles in the high word and the button type in the lowest
    // four bits. The remaining button-specific bits are not compared.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) & 0xFFFF000Fu,
              item.style & 0xFFFF000Fu)
        << std::hex << "control " << std::dec << item.id << " style";
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE)) & WS_EX_STATICEDGE,
              item.exStyle & WS_EX_STATICEDGE)
        << "control " << item.id << " static edge";
    // The control's size in dialog units comes back through MapDialogRect
    // (the dialog manager maps the size, not the two corners).
    RECT units = {0, 0, item.cx, item.cy};
    // The conversion from dialog units depends on the dialog's font, so it needs the live dialog
    // and cannot use fixed factors.
    MapDialogRect(dialog, &units);
    RECT placed;
    GetWindowRect(control, &placed);
    // Treats the rectangle as two points and moves them from screen to client coordinates. The
    // shift leaves the width and height unchanged.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.right - placed.left, units.right - units.left) << "control " << item.id;
    EXPECT_EQ(placed.bottom - placed.top, units.bottom - units.top) << "control " << item.id;
  }

  // The client area is the template's size in dialog units.
  RECT size = {0, 0, t->cx, t->cy};
  MapDialogRect(dialog, &size);
  RECT client;
  GetClientRect(dialog, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  EXPECT_EQ(client.right, size.right) << "client width";
  EXPECT_EQ(client.bottom, size.bottom) << "client height";

  // The font named by the template.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr) << "DS_SETFONT gives the dialog a font";
  LOGFONTA face = {};
  // LOGFONTA holds the face name the font was requested with, so this matches the template even
  // where the system draws with a substitute.
  GetObjectA(font, sizeof face, &face);
  EXPECT_STREQ(face.lfFaceName, t->typeface);

  // Automatic check boxes toggle themselves when clicked.
  HWND music = GetDlgItem(dialog, IDC_MUSIC);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MUSIC), static_cast<UINT>(BST_UNCHECKED));
  // SendMessageA returns only after the click has been processed, so the new state can be read on
  // the next line.
  SendMessageA(music, BM_CLICK, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_MUSIC), static_cast<UINT>(BST_CHECKED));

  // Destroying the dialog destroys its child controls too, so the control handles end here.
  DestroyWindow(dialog);
}

}  // namespace
