// The Win32 names of the window-less layer's calls (windowless.h), for a back
// end that does nothing of its own at the calls (the page).
#include "platform/windowless/windowless.h"

// Defines the global Win32 functions by passing their arguments on unchanged to the function of
// the same name in namespace windowless, whose answer they return. Nothing is kept here: the
// window class, the window, the cursor count and the open dialog are records of that layer, so the
// order it asks for holds here too, with RegisterClassA before CreateWindowExA and DestroyWindow
// before UnregisterClassA. The windowless:: prefix matters in each body, since the bare name would
// find the global function itself and recurse without end.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  return windowless::GetModuleHandleA(lpModuleName);
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  return windowless::LoadLibraryA(lpLibFileName);
}

// Finds an entry only in the handle that GetModuleHandleA and LoadLibraryA give for ddraw.dll; the
// executable's own handle gets null.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  return windowless::GetProcAddress(hModule, lpProcName);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA *lpWndClass) {
  return windowless::RegisterClassA(lpWndClass);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  return windowless::UnregisterClassA(lpClassName, hInstance);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  return windowless::LoadCursorA(hInstance, lpCursorName);
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  return windowless::AdjustWindowRect(lpRect, dwStyle, bMenu);
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
  return windowless::CreateWindowExA(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth,
                                     nHeight, hWndParent, hMenu, hInstance, lpParam);
}

BOOL WINAPI DestroyWindow(HWND hWnd) { return windowless::DestroyWindow(hWnd); }

BOOL WINAPI SetForegroundWindow(HWND hWnd) { return windowless::SetForegroundWindow(hWnd); }

HWND WINAPI GetForegroundWindow() { return windowless::GetForegroundWindow(); }

// The answer is the count after the change: two hides from 0 answer -1 and -2, and two shows are
// then needed to reach 0 again.
int WINAPI ShowCursor(BOOL bShow) { return windowless::ShowCursor(bShow); }

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return windowless::DefWindowProcA(hWnd, Msg, wParam, lParam);
}

void WINAPI PostQuitMessage(int nExitCode) { windowless::PostQuitMessage(nExitCode); }

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  return windowless::ClientToScreen(hWnd, lpPoint);
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  return windowless::GetClientRect(hWnd, lpRect);
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) { return windowless::OffsetRect(lprc, dx, dy); }

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  return windowless::SetRect(lprc, xLeft, yTop, xRight, yBottom);
}

// Returns only once the dialog is over. The dialog procedure runs inside this call, and its own
// calls to EndDialog, CheckDlgButton and MapDialogRect come back through the functions below.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return windowless::DialogBoxParamA(hInstance, lpTemplateName, hWndParent, lpDialogFunc,
                                     dwInitParam);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) { return windowless::EndDialog(hDlg, nResult); }

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  return windowless::CheckDlgButton(hDlg, nIDButton, uCheck);
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  return windowless::IsDlgButtonChecked(hDlg, nIDButton);
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  return windowless::MapDialogRect(hDlg, lpRect);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return windowless::MessageBoxA(hWnd, lpText, lpCaption, uType);
}

// More than a read: the host's Poll runs first and may call the window procedure before this
// returns.
SHORT WINAPI GetAsyncKeyState(int vKey) { return windowless::GetAsyncKeyState(vKey); }

DWORD WINAPI timeGetTime() { return windowless::timeGetTime(); }
