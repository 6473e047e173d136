// The start dialog and the message box in the page: the window-less layer
// reads the template and runs the dialog procedure; the page shows the
// dialog's elements, its controls placed in dialog units turned into pixels
// by the template's font, and reports a click on the button or a toggled
// check box as WM_COMMAND, Enter as IDOK and Escape as IDCANCEL. The page
// runs while the dialog waits for the next command.
#include "platform/web/win32_web_internal.h"

namespace {

class PageDialog final : public windowless::DialogFace {
 public:
  dialogshared::BaseUnits Units(const DialogTemplate& t) override {
    int32_t letters[2] = {0, 0};
    web_MeasureLetters(Typeface(t), Points(t), letters);
    return dialogshared::FromLetterLine(letters[0], letters[1]);
  }

  void Build(const DialogTemplate& t, const RECT& size,
             const std::vector<dialogshared::ControlRecord>& controls) override {
    web_DialogCreate(t.title != nullptr ? t.title : "", size.right, size.bottom, Typeface(t),
                     Points(t), (t.style & DS_CENTER) != 0);
    for (const dialogshared::ControlRecord& c : controls) {
      const RECT& r = c.place;
      web_DialogAddControl(c.id, c.checkBox ? 1 : 0, c.text != nullptr ? c.text : "", r.left,
                           r.top, r.right - r.left, r.bottom - r.top, c.visible ? 1 : 0);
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
};

}  // namespace

windowless::DialogFace& win32web::Dialog() {
  static PageDialog dialog;
  return dialog;
}
