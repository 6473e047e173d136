// Full screen in and out (screen.h), and the stop signals.
//
// Full screen is the exclusive mode of the size asked for where the display
// offers one, else the desktop's mode with the picture as large as fits,
// centred between black bars (the window covering the display). Where no
// window manager runs on an X server, nothing would answer SDL's full-screen
// request, and SDL would wait 100 ms for an answer before the first picture:
// the window placed over the display is then all there is to it.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/sdl/win32_sdl_internal.h"
#include "platform/sdl_presenter/screen.h"

namespace sdlpresenter {
namespace {

// Ctrl+C or a kill while the display runs in the show's own mode: the X
// server would keep that mode after the process is gone. So while the mode
// is changed (from just before the switch until it is back), the handler
// only notes the signal; the next key poll (every frame), or giving the mode
// back at the end, ends the process by the same signal, as it would have
// ended. Should neither come, an alarm ends it two seconds later. A signal
// that was ignored stays ignored. Handlers run on whatever thread the signal
// meets (audio, decoder threads), hence atomics, lock-free so that the
// handler may touch them.
std::atomic<int> modeChanged{0};
std::atomic<int> pendingStop{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The display's own size, while modeChanged.
int desktopWidth = 0, desktopHeight = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// In a handler the signal is blocked until it returns, and then ends the
// process.
void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStopSignal(int sig) {
  if (!modeChanged) {
    EndBySignal(sig);
    return;
  }
  pendingStop = sig;
  alarm(2);
  // The mode came back on another thread between the test above and the
  // note, and that thread may have looked for a note already.
  if (!modeChanged) EndBySignal(sig);
}

void CatchStopSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int sig : kStopSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// The display has its own mode again (or never lost it): a stop signal noted
// meanwhile ends the process now.
void ModeIsBack() {
  if (modeChanged.exchange(0) == 0) return;
  alarm(0);
  const int sig = pendingStop.exchange(0);
  if (sig == 0) return;
  SDL_PumpEvents();
  EndBySignal(sig);
}

bool trappedXError = false;
int TrapXError(Display*, XErrorEvent*) {
  trappedXError = true;
  return 0;
}

// The window that `of`'s _NET_SUPPORTING_WM_CHECK names (0: none).
Window CheckWindowOf(Display* d, Window of, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(d, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return named;
}

// Whether a window manager answers on the window's X server: the root
// window's _NET_SUPPORTING_WM_CHECK names a window that names itself (one
// left by a manager that is gone names nothing). Anything but X11: assumed.
bool WindowManagerAnswers(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* d = info.info.x11.display;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const Window named = CheckWindowOf(d, DefaultRootWindow(d), check);
  if (named == 0) return false;
  XSync(d, False);
  trappedXError = false;
  XErrorHandler previous = XSetErrorHandler(TrapXError);
  const Window itself = CheckWindowOf(d, named, check);
  XSync(d, False);
  XSetErrorHandler(previous);
  return !trappedXError && itself == named;
}

}  // namespace

void LeaveFullscreen() {
  Screen& s = TheScreen();
  if (s.fullscreen && s.window != nullptr) SDL_SetWindowFullscreen(s.window, 0);
  s.fullscreen = false;
  s.exclusiveMode = false;
  ModeIsBack();
}

// Exclusive width x height where the display has that mode; otherwise the
// borderless window covers the display at the desktop's mode and the
// picture is letterboxed. Never fails: some picture is better than none.
void EnterFullscreen(SDL_Window* window, int width, int height) {
  Screen& s = TheScreen();
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) display = 0;
  SDL_DisplayMode wanted{};
  wanted.w = width;
  wanted.h = height;
  SDL_DisplayMode closest{};
  bool exclusive = false;
  if (SDL_GetClosestDisplayMode(display, &wanted, &closest) != nullptr && closest.w == width &&
      closest.h == height) {
    // A stop signal is caught before the mode changes, not after.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
      desktopWidth = desktop.w;
      desktopHeight = desktop.h;
    }
    CatchStopSignals();
    modeChanged = 1;
    exclusive = SDL_SetWindowDisplayMode(window, &closest) == 0 &&
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
  }
  if (!exclusive) {
    // Placed over the display first, so that even without a window manager
    // to act on the full-screen request the window covers it.
    SDL_Rect bounds{0, 0, width, height};
    SDL_GetDisplayBounds(display, &bounds);
    const double start = win32sdl::detail::MsSinceLoad();
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    const bool asked = WindowManagerAnswers(window);
    if (asked) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (win32sdl::detail::DebugWanted())
      std::fprintf(stderr, "show: full screen over the display in %.1f ms (%s), %.1f ms after load\n",
                   win32sdl::detail::MsSinceLoad() - start,
                   asked ? "asked of the window manager" : "no window manager to ask",
                   win32sdl::detail::MsSinceLoad());
  }
  s.fullscreen = true;
  s.exclusiveMode = exclusive;
  if (!exclusive) ModeIsBack();
}

void EndOnPendingStop() {
  if (pendingStop != 0) LeaveFullscreen();  // ends the process by the signal
}

bool ChangedModeDesktopSize(int* width, int* height) {
  if (!modeChanged || desktopWidth <= 0 || desktopHeight <= 0) return false;
  *width = desktopWidth;
  *height = desktopHeight;
  return true;
}

}  // namespace sdlpresenter
