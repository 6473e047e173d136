#include "resources/start_dialog.h"

#include <cstddef>

namespace {

using namespace dialog_style;

// One wide start button over two automatic check boxes side by side. The
// button keeps its place and size; the dialog grows by a row for the boxes.
constexpr DialogItemTemplate kStartItems[] = {
    {0, kStaticEdge, kChild | kVisible | kPushButton, 0, 0, 140, 15, 1 /* IDOK */,
     kButtonClassOrdinal, "who cares", 0},
    {0, 0, kChild | kVisible | kTabStop | kAutoCheckBox, 6, 18, 52, 10, IDC_MUSIC,
     kButtonClassOrdinal, "music", 0},
    {0, 0, kChild | kVisible | kTabStop | kAutoCheckBox, 66, 18, 70, 10, IDC_FULLSCREEN,
     kButtonClassOrdinal, "full screen", 0},
};

constexpr DialogTemplate kStartDialog = {
    IDD_START,
    1,       // dlgVer
    0xFFFF,  // signature: the extended form
    0,       // helpID
    0,       // exStyle
    kPopup | kCaption | kCenter | kModalFrame | kSetFont | k3dLook | kAbsAlign,  // 0x80C008C5
    static_cast<uint16_t>(sizeof(kStartItems) / sizeof(kStartItems[0])),
    0, 0, 140, 31,
    0,   // no menu
    0,   // the standard dialog class
    "",  // no title: the caption bar stays empty
    7,   // pointsize
    0,   // weight
    0,   // italic
    1,   // charset: DEFAULT_CHARSET
    "Small Fonts",
    kStartItems,
};

static_assert(kStartDialog.style == 0x80C008C5u);
static_assert(kStartItems[0].style == 0x50000000u);
static_assert(kStartItems[1].style == 0x50010003u);

class Writer {
 public:
  void Word(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Dword(uint32_t v) {
    Word(static_cast<uint16_t>(v));
    Word(static_cast<uint16_t>(v >> 16));
  }
  void Byte(uint8_t v) { bytes.push_back(v); }
  void Short(int16_t v) { Word(static_cast<uint16_t>(v)); }
  // A string as UTF-16LE with its terminating zero; the text is ASCII, so
  // each byte widens to one code unit.
  void Text(const char* text) {
    if (text != nullptr) {
      for (const char* c = text; *c != '\0'; ++c) Word(static_cast<uint8_t>(*c));
    }
    Word(0);
  }
  // A menu, class or title field given by ordinal: 0 alone means none.
  void Ordinal(uint16_t ordinal) {
    if (ordinal == 0) {
      Word(0);
    } else {
      Word(0xFFFF);
      Word(ordinal);
    }
  }
  void AlignTo(size_t boundary) {
    while (bytes.size() % boundary != 0) bytes.push_back(0);
  }
  std::vector<uint8_t> bytes;
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  return id == IDD_START ? &kStartDialog : nullptr;
}

std::vector<uint8_t> SerializeDialogTemplate(const DialogTemplate* dialog) {
  if (dialog == nullptr) return {};
  Writer w;
  w.Word(dialog->dlgVer);
  w.Word(dialog->signature);
  w.Dword(dialog->helpID);
  w.Dword(dialog->exStyle);
  w.Dword(dialog->style);
  w.Word(dialog->cDlgItems);
  w.Short(dialog->x);
  w.Short(dialog->y);
  w.Short(dialog->cx);
  w.Short(dialog->cy);
  w.Ordinal(dialog->menu);
  w.Ordinal(dialog->windowClass);
  w.Text(dialog->title);
  // The font fields are present only with DS_SETFONT.
  if ((dialog->style & kSetFont) != 0) {
    w.Word(dialog->pointsize);
    w.Word(dialog->weight);
    w.Byte(dialog->italic);
    w.Byte(dialog->charset);
    w.Text(dialog->typeface);
  }
  for (uint16_t i = 0; i < dialog->cDlgItems && dialog->items != nullptr; ++i) {
    const DialogItemTemplate& item = dialog->items[i];
    w.AlignTo(4);
    w.Dword(item.helpID);
    w.Dword(item.exStyle);
    w.Dword(item.style);
    w.Short(item.x);
    w.Short(item.y);
    w.Short(item.cx);
    w.Short(item.cy);
    w.Dword(item.id);
    w.Ordinal(item.windowClass);
    w.Text(item.title);
    w.Word(item.extraCount);
  }
  return w.bytes;
}
