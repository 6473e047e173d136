// What every back end without the system's own Win32 answers alike, the SDL
// layer (win32_sdl) as well as the window-less layer (windowless.h): the
// handles given out for the executable, ddraw.dll, the arrow cursor and the
// window class, the module calls, ddraw.dll's one entry, and the rectangle
// helpers. Not for use outside platform/.
#pragma once

#include <cstdint>
#include <cstring>
#include <strings.h>
#include <string>

#include "platform/api/windows_api.h"

namespace win32shared {

template <typename H>
H Handle(uintptr_t value) {
  return reinterpret_cast<H>(value);
}

inline HINSTANCE const kInstance = Handle<HINSTANCE>(0x400000);
inline HMODULE const kDdrawModule = Handle<HMODULE>(0x6D000000);
inline HCURSOR const kArrowCursor = Handle<HCURSOR>(0x10003);
inline constexpr ATOM kClassAtom = 0xC001;

// Whether a module name names ddraw.dll ("ddraw.dll" or "ddraw", any case).
inline bool IsDdrawName(LPCSTR name) {
  return name != nullptr && !IS_INTRESOURCE(name) &&
         (strcasecmp(name, "ddraw.dll") == 0 || strcasecmp(name, "ddraw") == 0);
}

// GetModuleHandleA: the executable for null, ddraw.dll (always loaded), else
// null. LoadLibraryA: ddraw.dll and no other library.
inline HMODULE ModuleHandle(LPCSTR name) {
  if (name == nullptr) return kInstance;
  return IsDdrawName(name) ? kDdrawModule : nullptr;
}
inline HMODULE LoadedLibrary(LPCSTR name) { return IsDdrawName(name) ? kDdrawModule : nullptr; }

// GetProcAddress on ddraw.dll: "DirectDrawCreate" (by name) and nothing else.
inline FARPROC DdrawEntry(HMODULE module, LPCSTR name) {
  if (module == kDdrawModule && name != nullptr && !IS_INTRESOURCE(name) &&
      std::strcmp(name, "DirectDrawCreate") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DirectDrawCreate));
  return nullptr;
}

// LoadCursorA: the system's arrow cursor only.
inline HCURSOR SystemCursor(HINSTANCE instance, LPCSTR name) {
  return (instance == nullptr && name == IDC_ARROW) ? kArrowCursor : nullptr;
}

// OffsetRect and SetRect; FALSE for a null rectangle.
inline BOOL OffsetRectBy(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

inline BOOL SetRectTo(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

// The one window class a layer keeps (the show registers one): its name and
// procedure.
struct WindowClass {
  bool registered = false;
  std::string name;
  WNDPROC procedure = nullptr;

  // Whether `name` is a class name (not an atom) that names this class.
  bool Names(LPCSTR className) const {
    return registered && className != nullptr && !IS_INTRESOURCE(className) && name == className;
  }
  // RegisterClassA: the atom, or 0 for a nameless class or when one is held.
  ATOM Register(const WNDCLASSA* c) {
    if (c == nullptr || c->lpszClassName == nullptr || IS_INTRESOURCE(c->lpszClassName) || registered)
      return 0;
    registered = true;
    name = c->lpszClassName;
    procedure = c->lpfnWndProc;
    return kClassAtom;
  }
  // UnregisterClassA: FALSE for another name or while a window of it exists.
  BOOL Unregister(LPCSTR className, bool windowExists) {
    if (!Names(className) || windowExists) return FALSE;
    *this = WindowClass{};
    return TRUE;
  }
};

}  // namespace win32shared
