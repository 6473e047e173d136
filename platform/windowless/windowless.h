// The Win32 calls of windows_api.h that a back end without a window system
// of its own answers alike (library `win32_windowless`): module and library
// handles, the window class and the one window's record, the rectangles, the
// start dialog run through the program's own dialog procedure, the message
// box, the clock and the key poll. What differs per back end is a Host: where
// its window is, its frame, its clock, its keys, its dialog on screen and its
// message box. Each back end defines TheHost(); the page and the recording
// double are the two. Not for use outside platform/.
//
// The calls themselves are the functions below under their Win32 names, in
// namespace windowless; library `win32_windowless_calls` defines the Win32
// names over them. A back end that does something of its own at each call
// (the recording double records it) defines the Win32 names itself and calls
// these.
#pragma once

#include <map>
#include <vector>

#include "platform/api/windows_api.h"
#include "platform/dialog/dialog_shared.h"
#include "resources/start_dialog.h"

namespace windowless {

// The start dialog as a back end shows it. The layer reads the template,
// places its controls with the face's base units, runs the procedure and
// keeps the controls; the face puts them on screen and reports what the user
// does.
class DialogFace {
 public:
  virtual ~DialogFace() = default;
  // The dialog's base units, from the template's font (by default those
  // of dialogshared::BaseUnits).
  virtual dialogshared::BaseUnits Units(const DialogTemplate& dialog) {
    (void)dialog;
    return {};
  }
  // Puts the dialog (`size` in pixels) and its controls up, not yet shown
  // (by default: nothing to put up).
  virtual void Build(const DialogTemplate& dialog, const RECT& size,
                     const std::vector<dialogshared::ControlRecord>& controls) {
    (void)dialog;
    (void)size;
    (void)controls;
    checks.clear();
  }
  // Shows it, the focus on the control `focusId` (0: the face's choice).
  virtual void Show(int focusId) { (void)focusId; }
  // The next message for the dialog procedure, waiting for the user as long
  // as it takes; false when no more will ever come.
  virtual bool NextMessage(UINT* message, WPARAM* wParam, LPARAM* lParam) = 0;
  // Hands a message to the dialog procedure (a back end may note it).
  virtual INT_PTR Deliver(DLGPROC procedure, HWND dialog, UINT message, WPARAM wParam,
                          LPARAM lParam) {
    return procedure(dialog, message, wParam, lParam);
  }
  // A check box's state (BST_*), set and read (by default kept here).
  virtual void SetCheck(int id, UINT state) { checks[id] = state; }
  virtual UINT Check(int id) { return checks.count(id) ? checks[id] : BST_UNCHECKED; }
  // The dialog goes.
  virtual void Destroy() {}
  // What DialogBoxParamA answers when the messages ran out before EndDialog.
  virtual INT_PTR Abandoned() { return -1; }

 private:
  std::map<int, UINT> checks;
};

class Host {
 public:
  virtual ~Host() = default;

  // ---- The window
  // CreateWindowExA of the one window (class and count checked): whether the
  // back end made it, at that place and size (outer, frame included). By
  // default it is made, a rectangle of memory.
  virtual bool OpenWindow(DWORD style, int x, int y, int width, int height) {
    (void)style;
    created = RECT{x, y, x + width, y + height};
    return true;
  }
  // DestroyWindow of it.
  virtual void CloseWindow() {}
  // The client area in screen coordinates (GetClientRect's size,
  // ClientToScreen's origin); by default the window as made.
  virtual RECT ClientArea() { return created; }
  // The widths of the frame that a window of `style` (with a menu or not)
  // has around its client area, for AdjustWindowRect: left, top, right and
  // bottom. None by default.
  virtual RECT FrameOf(DWORD style, bool menu) {
    (void)style;
    (void)menu;
    return RECT{0, 0, 0, 0};
  }
  // ShowCursor's count went to `count`: the cursor shows while it is >= 0.
  virtual void CursorCount(int count) { (void)count; }
  // GetForegroundWindow while the show's window is not in front: some other
  // program's window, or null.
  virtual HWND OtherForeground() { return nullptr; }

  // ---- Keys and clock
  // Runs at every key poll before the key is read: where the back end hands
  // the window's pending events to its procedure (DeliverToWindow).
  virtual void Poll() {}
  // GetAsyncKeyState's answer: 0x8000 while held, 1 when pressed since the
  // last poll of it.
  virtual SHORT Key(int vKey) = 0;
  // timeGetTime: milliseconds, cut to 32 bits.
  virtual DWORD Now() = 0;

  // ---- Dialog and message box
  virtual DialogFace& Dialog() = 0;
  // MessageBoxA (which answers IDOK): the text and caption shown (by
  // default one line on standard error).
  virtual void Message(const char* text, const char* caption);

 private:
  RECT created{0, 0, 0, 0};
};

// The back end's host (one per process), defined by the back end.
Host& TheHost();

// ---- For back ends
// The one window, or null while there is none.
HWND TheWindow();
// The procedure of the window class registered, or null while none is.
WNDPROC RegisteredProcedure();
// Hands a message to the window's procedure now, as the system would (0
// without a window or a procedure).
LRESULT DeliverToWindow(UINT message, WPARAM wParam, LPARAM lParam);
// ShowCursor's count (0 at start).
int CursorCount();
// The handle of the open dialog's control `id`, or null.
HWND ControlHandle(int id);
// Everything back to the start: no class, no window, no dialog.
void Reset();

// ---- The calls, as windows_api.h declares them
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();
int ShowCursor(BOOL bShow);
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL OffsetRect(LPRECT lprc, int dx, int dy);
BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
SHORT GetAsyncKeyState(int vKey);
DWORD timeGetTime();

}  // namespace windowless
