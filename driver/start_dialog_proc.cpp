// The start dialog's procedure (see show_driver.h): the two boxes set from
// the settings and read back into them, the button or Enter to start,
// Escape to cancel.
#include "driver/show_driver.h"
#include "resources/start_dialog.h"

namespace {

uint8_t IsChecked(HWND dialog, int id) {
  // Only a plain check counts; BST_INDETERMINATE is off.
  return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0;
}

}  // namespace

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG:
      CheckDlgButton(dialog, IDC_FULLSCREEN, showSettings.fullscreen ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, IDC_MUSIC, showSettings.music ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;  // the dialog manager sets the first focus
    case WM_COMMAND:
      // The control id alone decides; the notification code is not looked at,
      // so a box is re-read whatever it reports.
      switch (LOWORD(wParam)) {
        case IDOK:
          EndDialog(dialog, 1);
          break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          break;
        case IDC_MUSIC:
          showSettings.music = IsChecked(dialog, IDC_MUSIC);
          break;
        case IDC_FULLSCREEN:
          showSettings.fullscreen = IsChecked(dialog, IDC_FULLSCREEN);
          break;
        default:
          break;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
