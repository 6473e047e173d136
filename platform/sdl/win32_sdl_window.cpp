// The Win32 services over SDL2: module handles, the window class and its one
// window, the window's messages, the Escape key and the millisecond clock.
//
// The show has no message loop, so the window's messages reach its
// procedure only inside GetAsyncKeyState, which pumps SDL's events and hands
// them over synchronously: focus gained or lost as WM_ACTIVATEAPP, exposure
// as WM_PAINT, the close request as WM_CLOSE.
//
// A display that goes away ends the program: the X server dying or closing
// our connection, or another program destroying the show's window, is
// reported in one line on standard error and ends the process with
// kExitDisplayLost, the audio stopped on the way out (exit handlers run).
// Which window system, and how a refusing, keyboardless or lost one is
// found out: platform/sdl/window_system.h.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/api/exit_codes.h"
#include "platform/api/seam.h"
#include "platform/sdl/sdl_start.h"
#include "platform/sdl/window_identity.h"
#include "platform/sdl/window_system.h"
#include "platform/sdl/win32_sdl.h"
#include "platform/sdl/win32_sdl_internal.h"
#include "platform/windowless/win32_shared.h"

namespace {

using win32shared::Handle;
using win32shared::kClassAtom;

HWND const kWindowHandle = Handle<HWND>(0x10010);

struct KeyLatch {
  bool down = false;
  bool pressedSincePoll = false;
};

struct WindowState {
  // The class: one at a time, like the show needs.
  win32shared::WindowClass windowClass;
  // The window: one at a time.
  SDL_Window* window = nullptr;
  bool popup = false;
  int cursorCount = 0;
  bool quitPosted = false;
  KeyLatch escape;
  KeyLatch enter;
  bool videoTried = false;
  bool videoReady = false;
  bool x11Refused = false;
  bool noKeyboard = false;
  bool noDesktopShell = false;
};

WindowState& W() {
  static WindowState state;
  return state;
}

win32sdl::detail::WindowListener* listener = nullptr;

KeyLatch* LatchFor(SDL_Scancode code) {
  if (code == SDL_SCANCODE_ESCAPE) return &W().escape;
  if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) return &W().enter;
  return nullptr;
}

bool IsOurWindow(Uint32 windowID) {
  return W().window != nullptr && SDL_GetWindowID(W().window) == windowID;
}

using windowsystem::EndWithLostDisplay;

// SDL's connection is gone, and with it SDL's way of giving the display its
// mode back: a connection of our own does that through RandR. (A server
// that has ended refuses it at once.)
void GiveModeBackWithoutSdl(Display* lost) {
  int width = 0, height = 0;
  if (listener == nullptr || !listener->ChangedModeDesktopSize(&width, &height)) return;
  alarm(2);  // should the X library not come back, the process still ends
  Display* display = XOpenDisplay(DisplayString(lost));
  if (display == nullptr) return;
  const Window root = DefaultRootWindow(display);
  if (XRRScreenConfiguration* config = XRRGetScreenInfo(display, root)) {
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    Rotation rotation = RR_Rotate_0;
    XRRConfigCurrentConfiguration(config, &rotation);
    for (int i = 0; i < count; ++i) {
      if (sizes[i].width == width && sizes[i].height == height) {
        XRRSetScreenConfig(display, config, root, i, rotation, CurrentTime);
        break;
      }
    }
    XRRFreeScreenConfigInfo(config);
  }
  XCloseDisplay(display);
}

int OnDisplayConnectionLost(Display* display) {
  GiveModeBackWithoutSdl(display);
  EndWithLostDisplay("the connection to the X server was closed");
}

// The X window of ours that a DestroyNotify names, other than by our own
// DestroyWindow (which forgets the window first).
bool DestroysOurWindow(const SDL_SysWMmsg* message) {
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11 || W().window == nullptr)
    return false;
  const XEvent& event = message->msg.x11.event;
  if (event.type != DestroyNotify) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(W().window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  return event.xdestroywindow.window == info.info.x11.window;
}

// Events are read from the window system at most every this many
// milliseconds: a poll sooner answers from the latches as they stand.
constexpr double kPumpIntervalMs = 4;

// Takes every pending event, with one read of the window system's queue.
// Keys are latched so that a press and release between two polls is still
// seen, however far apart the reads; window events go to the procedure.
void PumpEvents() {
  if (!W().videoReady) return;
  static double lastPumpMs = -kPumpIntervalMs;
  const double now = win32sdl::detail::MsSinceLoad();
  if (now - lastPumpMs < kPumpIntervalMs) return;
  lastPumpMs = now;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (!IsOurWindow(e.key.windowID)) break;
        KeyLatch* latch = LatchFor(e.key.keysym.scancode);
        if (!latch) break;
        if (e.type == SDL_KEYDOWN) {
          if (!e.key.repeat) latch->pressedSincePoll = true;
          latch->down = true;
        } else {
          latch->down = false;
        }
        break;
      }
      case SDL_WINDOWEVENT:
        if (!IsOurWindow(e.window.windowID)) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            win32sdl::detail::DeliverToWindow(kWindowHandle, WM_ACTIVATEAPP, TRUE, 0);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            W().escape.down = false;
            W().enter.down = false;
            win32sdl::detail::DeliverToWindow(kWindowHandle, WM_ACTIVATEAPP, FALSE, 0);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            if (listener != nullptr) listener->WindowExposed();
            win32sdl::detail::DeliverToWindow(kWindowHandle, WM_PAINT, 0, 0);
            break;
          case SDL_WINDOWEVENT_CLOSE:
            win32sdl::detail::DeliverToWindow(kWindowHandle, WM_CLOSE, 0, 0);
            break;
          default:
            break;
        }
        break;
      case SDL_RENDER_DEVICE_RESET:
        if (listener != nullptr) listener->ScreenLost();
        break;
      case SDL_SYSWMEVENT:
        if (DestroysOurWindow(e.syswm.msg))
          EndWithLostDisplay("the show's window was destroyed by another program");
        break;
      default:
        break;
    }
  }
}

}  // namespace

namespace win32sdl::detail {

void ListenToWindow(WindowListener* l) { listener = l; }

const std::chrono::steady_clock::time_point loaded = std::chrono::steady_clock::now();

double MsSinceLoad() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loaded)
      .count();
}

bool DebugWanted() {
  const char* debug = std::getenv("SHOW_DEBUG");
  return debug != nullptr && *debug != '\0' && std::strcmp(debug, "0") != 0;
}

bool EnsureVideo() {
  StartVideo();
  if (W().noDesktopShell) windowsystem::EndForNoDesktopShell();
  if (W().noKeyboard) windowsystem::EndForNoKeyboard();
  return W().videoReady;
}

void StartVideo() {
  WindowState& w = W();
  if (!w.videoTried) {
    w.videoTried = true;
    const double start = MsSinceLoad();
    // Ctrl+C should end the show like any program, not become a quit event
    // that nothing reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdlstart::SetEnvironment();  // made at load already
    windowsystem::ChooseVideoDriver();
    const bool x11 = windowsystem::SdlWantsX11();
    w.x11Refused = x11 && !windowsystem::X11Accepts();
    const bool wayland = !w.x11Refused && windowsystem::SdlWantsWayland();
    w.noDesktopShell = wayland && !windowsystem::WaylandHasDesktopShell();
    w.noKeyboard = wayland && !windowsystem::WaylandSeatHasKeyboard();
    if (w.x11Refused || w.noDesktopShell || w.noKeyboard) return;
    {
      // A connection refused while the X server resets is tried again.
      std::lock_guard<std::mutex> lock(sdlstart::SubsystemLock());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!(w.videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) && x11 &&
             std::chrono::steady_clock::now() < deadline)
        SDL_Delay(50);
    }
    windowsystem::ReleaseX11Probe();
    // With no display SDL falls back to drivers that show nothing; a show
    // nobody can see is a failure to open the display, unless such a driver
    // was asked for by name (benchmarks and headless tools do).
    const char* driver = w.videoReady ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (requested == nullptr || std::strstr(requested, driver) == nullptr)) {
      std::lock_guard<std::mutex> lock(sdlstart::SubsystemLock());
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      w.videoReady = false;
    }
    if (DebugWanted())
      std::fprintf(stderr, "show: SDL video started in %.1f ms, %.1f ms after load\n",
                   MsSinceLoad() - start, MsSinceLoad());
    if (w.videoReady && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
      WatchDisplay();
      // Another program destroying the window is seen in X's own events.
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
  }
}

bool DisplayRefused() { return W().x11Refused; }

void WatchDisplay() { XSetIOErrorHandler(OnDisplayConnectionLost); }

SDL_Window* WindowFor(HWND window) {
  return (window == kWindowHandle) ? W().window : nullptr;
}

LRESULT DeliverToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != kWindowHandle || W().window == nullptr || W().windowClass.procedure == nullptr)
    return 0;
  return W().windowClass.procedure(window, message, wParam, lParam);
}

}  // namespace win32sdl::detail

namespace win32sdl {
SDL_Window* SdlWindow(HWND window) { return detail::WindowFor(window); }
}  // namespace win32sdl

// ---- Modules -------------------------------------------------------------------

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) { return win32shared::ModuleHandle(lpModuleName); }

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) { return win32shared::LoadedLibrary(lpLibFileName); }

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  return win32shared::DdrawEntry(hModule, lpProcName);
}

// ---- The window class and the window ------------------------------------------------

// No exception leaves a call (platform/api/seam.h): a class or a window
// that cannot be had in memory is the call's failure.
ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  return seam::Answer(ATOM{0}, [&] { return W().windowClass.Register(lpWndClass); });
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
  return W().windowClass.Unregister(lpClassName, W().window != nullptr);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  return win32shared::SystemCursor(hInstance, lpCursorName);
}

// SDL sizes the client area itself, so no frame is added: the rectangle
// asked for is the client area the window gets.
BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD, BOOL) { return lpRect != nullptr; }

namespace {
HWND MakeWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                int nHeight) {
  WindowState& w = W();
  if (!w.windowClass.Names(lpClassName) || w.window != nullptr) return nullptr;
  if (!win32sdl::detail::EnsureVideo()) return nullptr;
  const bool popup = (dwStyle & WS_POPUP) != 0;
  Uint32 flags = popup ? SDL_WINDOW_BORDERLESS : 0;
  if (dwStyle & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  if (!(dwStyle & WS_VISIBLE)) flags |= SDL_WINDOW_HIDDEN;
  const char* title = (lpWindowName && !IS_INTRESOURCE(lpWindowName)) ? lpWindowName : "";
  SDL_Window* window =
      SDL_CreateWindow(title, X, Y, nWidth > 0 ? nWidth : 1, nHeight > 0 ? nHeight : 1, flags);
  if (window == nullptr) return nullptr;
  windowidentity::SetIcon(window);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND)
    windowsystem::WatchCompositor(info.info.wl.display);
  w.window = window;
  w.popup = popup;
  w.escape = KeyLatch{};
  w.enter = KeyLatch{};
  w.quitPosted = false;
  return kWindowHandle;
}
}  // namespace

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND, HMENU, HINSTANCE,
                            LPVOID) {
  return seam::Answer(HWND{}, [&] {
    return MakeWindow(lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight);
  });
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  SDL_Window* window = win32sdl::detail::WindowFor(hWnd);
  if (window == nullptr) return FALSE;
  SDL_RaiseWindow(window);
  // Without a window manager nobody hands out the keyboard: take it.
  SDL_SetWindowInputFocus(window);
  return TRUE;
}

HWND WINAPI GetForegroundWindow() {
  SDL_Window* window = W().window;
  if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS)) return kWindowHandle;
  return nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  SDL_Window* window = win32sdl::detail::WindowFor(hWnd);
  if (window == nullptr) return FALSE;
  if (listener != nullptr) listener->WindowGoing(window);
  SDL_DestroyWindow(window);
  W().window = nullptr;
  // Let the window system take the window off the screen now.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  return TRUE;
}

int WINAPI ShowCursor(BOOL bShow) {
  WindowState& w = W();
  w.cursorCount += bShow ? 1 : -1;
  if (w.videoReady) SDL_ShowCursor(w.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return w.cursorCount;
}

LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Recorded only: the show never retrieves posted messages.
void WINAPI PostQuitMessage(int) { W().quitPosted = true; }

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  SDL_Window* window = win32sdl::detail::WindowFor(hWnd);
  if (window == nullptr || lpPoint == nullptr) return FALSE;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  lpPoint->x += x;
  lpPoint->y += y;
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  SDL_Window* window = win32sdl::detail::WindowFor(hWnd);
  if (window == nullptr || lpRect == nullptr) return FALSE;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  *lpRect = RECT{0, 0, width, height};
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
  return win32shared::OffsetRectBy(lprc, dx, dy);
}

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  return win32shared::SetRectTo(lprc, xLeft, yTop, xRight, yBottom);
}

// ---- Keys and clock --------------------------------------------------------------------

// 0x8000 while the key is down, 1 when it was pressed since the last poll.
SHORT WINAPI GetAsyncKeyState(int vKey) {
  if (listener != nullptr) listener->KeyPolled();
  PumpEvents();
  KeyLatch* latch = nullptr;
  if (vKey == VK_ESCAPE) latch = &W().escape;
  if (vKey == VK_RETURN) latch = &W().enter;
  if (latch == nullptr) return 0;
  unsigned result = (latch->down ? 0x8000u : 0u) | (latch->pressedSincePoll ? 1u : 0u);
  latch->pressedSincePoll = false;
  return static_cast<SHORT>(result);
}

// Milliseconds of the monotonic clock, cut to 32 bits: it wraps after
// 2^32 ms like the system's own counter.
DWORD WINAPI timeGetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}
