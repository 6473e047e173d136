// The modal dialog and the message box in the page.
//
// DialogBoxParamA builds the dialog's elements from the template that
// resources/ keeps under the resource id, its controls placed in dialog
// units turned into pixels by the template's font, and runs its own loop
// until EndDialog: the page runs while the loop waits for the next command.
// The dialog procedure sees what a Windows dialog manager would send: first
// WM_INITDIALOG, then WM_COMMAND for a click on the button or a toggled
// check box, IDOK for Enter and IDCANCEL for Escape.
#include <vector>

#include "platform/web/win32_web_internal.h"
#include "platform/dialog/dialog_shared.h"
#include "resources/start_dialog.h"

namespace {

using dialogshared::kDialogHandle;

using Control = dialogshared::ControlRecord;

struct Dialog {
  DLGPROC procedure = nullptr;
  std::vector<Control> controls;
  dialogshared::BaseUnits units;
  bool ended = false;
  INT_PTR result = 0;
};

Dialog* current = nullptr;

const Control* FindControl(HWND dialog, int id) {
  if (dialog != kDialogHandle || current == nullptr) return nullptr;
  for (const Control& c : current->controls)
    if (c.id == id) return &c;
  return nullptr;
}

void Build(Dialog& d, const DialogTemplate& t) {
  const char* typeface = t.typeface != nullptr ? t.typeface : "";
  const int points = t.pointsize > 0 ? t.pointsize : 8;
  int32_t letters[2] = {0, 0};
  web_MeasureLetters(typeface, points, letters);
  d.units = dialogshared::FromLetterLine(letters[0], letters[1]);

  RECT size{0, 0, t.cx, t.cy};
  dialogshared::ToPixels(d.units, size);
  web_DialogCreate(t.title != nullptr ? t.title : "", size.right, size.bottom, typeface, points,
                   (t.style & DS_CENTER) != 0);
  for (uint16_t i = 0; i < t.cDlgItems && t.items != nullptr; ++i) {
    const DialogItemTemplate& item = t.items[i];
    Control c;
    if (!dialogshared::ControlOf(item, i, d.units, &c)) continue;
    const RECT& r = c.place;
    web_DialogAddControl(c.id, c.checkBox ? 1 : 0, item.title != nullptr ? item.title : "", r.left,
                         r.top, r.right - r.left, r.bottom - r.top, c.visible ? 1 : 0);
    d.controls.push_back(c);
  }
}

}  // namespace

INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR lpTemplateName, HWND, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  if (current != nullptr || lpDialogFunc == nullptr || !IS_INTRESOURCE(lpTemplateName)) return -1;
  const DialogTemplate* t = FindDialogTemplate(LOWORD(lpTemplateName));
  if (t == nullptr) return -1;

  Dialog d;
  d.procedure = lpDialogFunc;
  current = &d;
  Build(d, *t);

  const Control* first = nullptr;
  for (const Control& c : d.controls)
    if (c.tabStop && c.visible) {
      first = &c;
      break;
    }
  const INT_PTR setFocus = d.procedure(
      kDialogHandle, WM_INITDIALOG, reinterpret_cast<WPARAM>(first ? first->handle : nullptr),
      dwInitParam);

  if (!d.ended) {
    web_DialogShow(setFocus && first != nullptr ? first->id : 0);
    while (!d.ended) {
      const int id = web_WaitForDialogCommand();
      const Control* c = FindControl(kDialogHandle, id);
      d.procedure(kDialogHandle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                  reinterpret_cast<LPARAM>(c ? c->handle : nullptr));
    }
  }

  web_DialogDestroy();
  current = nullptr;
  return d.result;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  if (hDlg != kDialogHandle || current == nullptr || current->ended) return FALSE;
  current->ended = true;
  current->result = nResult;
  return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  const Control* c = FindControl(hDlg, nIDButton);
  if (c == nullptr) return FALSE;
  if (c->checkBox) web_DialogSetCheck(c->id, static_cast<int>(uCheck));
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  const Control* c = FindControl(hDlg, nIDButton);
  if (c == nullptr || !c->checkBox) return BST_UNCHECKED;
  return static_cast<UINT>(web_DialogGetCheck(c->id));
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (hDlg != kDialogHandle || current == nullptr || lpRect == nullptr) return FALSE;
  dialogshared::ToPixels(current->units, *lpRect);
  return TRUE;
}

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
  web_MessageBox(lpText ? lpText : "", lpCaption ? lpCaption : "Error");
  return IDOK;
}
