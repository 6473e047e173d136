// The start dialog and the message box in the page: the window-less layer
// reads the template and runs the dialog procedure; the page shows the
// dialog's elements, its controls placed in dialog units turned into pixels
// by the template's font (with the dialog units themselves, from which the
// page stretches the dialog for fingers, rounding each rectangle once), and
// reports a click on the button or a toggled
// check box as WM_COMMAND, Enter as IDOK and Escape as IDCANCEL. The page
// runs while the dialog waits for the next command.
#include "platform/web/win32_web_internal.h"

namespace {

class PageDialog final : public windowless::DialogFace {
 public:
  dialogshared::BaseUnits Units(const DialogTemplate& t) override {
    int32_t letters[2] = {0, 0};
    web_MeasureLetters(Typeface(t), Points(t), letters);
    units_ = dialogshared::FromLetterLine(letters[0], letters[1]);
    return units_;
  }

  void Build(const DialogTemplate& t, const RECT& size,
             const std::vector<dialogshared::ControlRecord>& controls) override {
    // Pixels per dialog unit across and down.
    const double unitX = units_.x / 4.0, unitY = units_.y / 8.0;
    web_DialogCreate(t.title != nullptr ? t.title : "", size.right, size.bottom, Typeface(t),
                     Points(t), (t.style & DS_CENTER) != 0, unitX * t.cx, unitY * t.cy);
    for (const dialogshared::ControlRecord& c : controls) {
      const RECT& r = c.place;
      const DialogItemTemplate* item = ItemOf(t, c.id);
      if (item == nullptr) continue;
      const double exact[4] = {unitX * item->x, unitY * item->y, unitX * (item->x + item->cx),
                               unitY * (item->y + item->cy)};
      web_DialogAddControl(c.id, c.checkBox ? 1 : 0, c.text != nullptr ? c.text : "", r.left,
                           r.top, r.right - r.left, r.bottom - r.top, exact, c.visible ? 1 : 0);
    }
  }

  void Show(int focusId) override { web_DialogShow(focusId); }

  bool NextMessage(UINT* message, WPARAM* wParam, LPARAM* lParam) override {
    const int id = web_WaitForDialogCommand();
    *message = WM_COMMAND;
    *wParam = MAKEWPARAM(id, BN_CLICKED);
    *lParam = reinterpret_cast<LPARAM>(windowless::ControlHandle(id));
    return true;
  }

  void SetCheck(int id, UINT state) override { web_DialogSetCheck(id, static_cast<int>(state)); }
  UINT Check(int id) override { return static_cast<UINT>(web_DialogGetCheck(id)); }
  void Destroy() override { web_DialogDestroy(); }

 private:
  static const char* Typeface(const DialogTemplate& t) {
    return t.typeface != nullptr ? t.typeface : "";
  }
  static int Points(const DialogTemplate& t) { return t.pointsize > 0 ? t.pointsize : 8; }
  static const DialogItemTemplate* ItemOf(const DialogTemplate& t, int id) {
    for (uint16_t i = 0; i < t.cDlgItems && t.items != nullptr; ++i)
      if (static_cast<int>(t.items[i].id) == id) return &t.items[i];
    return nullptr;
  }

  dialogshared::BaseUnits units_;
};

}  // namespace

windowless::DialogFace& win32web::Dialog() {
  static PageDialog dialog;
  return dialog;
}
