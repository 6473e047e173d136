// The Win32 services in the browser: module handles, the window class and its
// one window (the page's canvas), the window's messages, the Escape key and
// the millisecond clock.
//
// The show has no message loop, so the window's messages reach its procedure
// only inside GetAsyncKeyState, which hands over what the page recorded since
// the last poll: focus gained or lost as WM_ACTIVATEAPP. The canvas keeps its
// picture, so there is no WM_PAINT, and a tab has no close button for the
// show to ignore. GetAsyncKeyState is also where the loop gives the page its
// turn when no picture was presented in that pass (a full-screen show that is
// not active presents nothing), so the page never stops responding.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/web/win32_web_internal.h"
#include "platform/api/win32_shared.h"

namespace {

using win32shared::kClassAtom;
using win32shared::kDdrawModule;
using win32shared::kInstance;

HWND const kWindowHandle = win32shared::Handle<HWND>(0x10010);

struct WindowState {
  win32shared::WindowClass windowClass;
  bool window = false;
  int cursorCount = 0;
  bool presentedSincePoll = false;
};

WindowState& W() {
  static WindowState state;
  return state;
}

bool IsDdrawName(LPCSTR name) {
  return name != nullptr && !IS_INTRESOURCE(name) &&
         (strcasecmp(name, "ddraw.dll") == 0 || strcasecmp(name, "ddraw") == 0);
}

LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!W().window || W().windowClass.procedure == nullptr) return 0;
  return W().windowClass.procedure(kWindowHandle, message, wParam, lParam);
}

}  // namespace

namespace win32web {

HWND DisplayWindow() { return W().window ? kWindowHandle : nullptr; }

void NotePresented() { W().presentedSincePoll = true; }

}  // namespace win32web

// ---- Modules -------------------------------------------------------------------------

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName == nullptr) return kInstance;
  return IsDdrawName(lpModuleName) ? kDdrawModule : nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  return IsDdrawName(lpLibFileName) ? kDdrawModule : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  return win32shared::DdrawEntry(hModule, lpProcName);
}

// ---- The window class and the window ----------------------------------------------------

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  return W().windowClass.Register(lpWndClass);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
  return W().windowClass.Unregister(lpClassName, W().window);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  return win32shared::SystemCursor(hInstance, lpCursorName);
}

// The canvas is the client area: no frame is added.
BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD, BOOL) { return lpRect != nullptr; }

// The one window is the page's canvas; its size is the page's to choose
// (640x480 pixels, scaled with the browser's window).
HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR, DWORD, int, int, int, int, HWND,
                            HMENU, HINSTANCE, LPVOID) {
  WindowState& w = W();
  if (!w.windowClass.Names(lpClassName) || w.window) return nullptr;
  if (web_WindowCreate() == 0) return nullptr;
  w.window = true;
  w.presentedSincePoll = false;
  web_TakeKey(0);  // a key pressed before the show began is not the show's
  while (web_TakeActivation() != -1) {
  }
  return kWindowHandle;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) { return hWnd == kWindowHandle && W().window; }

HWND WINAPI GetForegroundWindow() { return win32web::DisplayWindow(); }

BOOL WINAPI DestroyWindow(HWND hWnd) {
  if (hWnd != kWindowHandle || !W().window) return FALSE;
  web_WindowDestroy();
  W().window = false;
  return TRUE;
}

int WINAPI ShowCursor(BOOL bShow) {
  WindowState& w = W();
  w.cursorCount += bShow ? 1 : -1;
  web_ShowCursor(w.cursorCount >= 0);
  return w.cursorCount;
}

LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The show never retrieves posted messages.
void WINAPI PostQuitMessage(int) {}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  if (hWnd != kWindowHandle || !W().window || lpPoint == nullptr) return FALSE;
  int32_t r[4];
  web_CanvasRect(r);
  lpPoint->x += r[0];
  lpPoint->y += r[1];
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (hWnd != kWindowHandle || !W().window || lpRect == nullptr) return FALSE;
  int32_t r[4];
  web_CanvasRect(r);
  *lpRect = RECT{0, 0, r[2], r[3]};
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) { return win32shared::OffsetRectBy(lprc, dx, dy); }

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  return win32shared::SetRectTo(lprc, xLeft, yTop, xRight, yBottom);
}

// ---- Keys and clock ----------------------------------------------------------------------

// 0x8000 while the key is down, 1 when it was pressed since the last poll.
SHORT WINAPI GetAsyncKeyState(int vKey) {
  WindowState& w = W();
  if (w.window) {
    if (!w.presentedSincePoll) web_WaitForFrame();
    w.presentedSincePoll = false;
    for (int change = web_TakeActivation(); change != -1; change = web_TakeActivation())
      Deliver(WM_ACTIVATEAPP, change ? TRUE : FALSE, 0);
  }
  if (vKey == VK_ESCAPE) return static_cast<SHORT>(web_TakeKey(0));
  if (vKey == VK_RETURN) return static_cast<SHORT>(web_TakeKey(1));
  return 0;
}

// Milliseconds of the page's monotonic clock, cut to 32 bits: it wraps after
// 2^32 ms like the system's own counter.
DWORD WINAPI timeGetTime() {
  const double now = web_Now();
  return static_cast<DWORD>(static_cast<uint64_t>(now > 0 ? std::floor(now) : 0));
}
