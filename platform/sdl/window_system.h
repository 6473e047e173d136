// Which window system the show talks to, and how it finds out that one
// refuses it, cannot give it keys, or has gone away.
//
// Wayland where WAYLAND_DISPLAY is set (SDL's and GTK's Wayland back ends),
// else X11; SDL_VIDEODRIVER and GDK_BACKEND still choose otherwise.
//
// X11: the server is probed quietly (standard error on /dev/null, so Xlib's
// own complaints never appear) and a refused connection is tried again for
// about a second. Many X servers (Xvfb, kiosk and xinit set-ups) reset when
// their last client leaves and refuse whoever connects during the reset, so
// the probe's connection stays open until the show's own connections are
// made; where the dialog's GTK already holds one, there is no probe at all.
//
// Wayland: a compositor whose seat has no keyboard cannot give the show its
// Escape (and SDL's Wayland start crashes without a seat): the show says so
// in one line and ends with kExitDisplayFailed. So does one without the
// desktop shell (xdg_wm_base: kiosk set-ups, weston's fullscreen shell),
// where neither GTK nor SDL can make a window (and SDL's start crashes),
// unless DISPLAY names an X server that is not XWayland, which is then used
// instead (the compositor's own XWayland would not show the windows).
// Both are found in one pass over the compositor's globals, made once. A
// compositor that ends or closes our connection is the same fault as a lost
// X display.
#pragma once

struct wl_display;

namespace windowsystem {

// Sets SDL's video driver hint as above (the environment still wins): X11
// alone where the compositor has no desktop shell and DISPLAY names an X
// server other than XWayland.
void ChooseVideoDriver();
// Whether SDL is about to use X11, or Wayland.
bool SdlWantsX11();
bool SdlWantsWayland();

// Runs `call` with standard error on /dev/null and returns its result.
template <typename Call>
auto Quietly(Call call);

// X11: whether the server accepts us, tried for about a second; the
// connection is then held until ReleaseX11Probe. True at once when the
// dialog's connection holds the server already (NoteX11Held).
bool X11Accepts();
void NoteX11Held();
void ReleaseX11Probe();

// Wayland, on a connection of its own: whether a seat of the compositor has
// a keyboard, and whether it has the desktop shell. True too when there is
// no compositor to ask (opening the display then fails in the usual way).
bool WaylandSeatHasKeyboard();
bool WaylandHasDesktopShell();
// One line each, then kExitDisplayFailed.
[[noreturn]] void EndForNoKeyboard();
[[noreturn]] void EndForNoDesktopShell();

// One line "show: lost the display: WHAT" on standard error, then
// kExitDisplayLost; exit handlers run (the sound stops).
[[noreturn]] void EndWithLostDisplay(const char* what);
// Ends the program when the compositor behind `display` goes away: watched
// on a thread of its own (the show may sit in a present call that never
// returns once the compositor is gone), which says the same line and ends
// the process at once with kExitDisplayLost, no exit handler run while the
// main thread may still draw. Once per process.
void WatchCompositor(wl_display* display);
// The same for GTK's connection while its main loop runs (the dialog): a
// source that GLib checks before GTK's own, which would end the program
// with its own message.
void WatchCompositorInMainLoop(wl_display* display);

}  // namespace windowsystem

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

template <typename Call>
auto windowsystem::Quietly(Call call) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool redirected = saved >= 0 && null >= 0 && dup2(null, STDERR_FILENO) >= 0;
  auto result = call();
  std::fflush(stderr);
  if (redirected) dup2(saved, STDERR_FILENO);
  if (saved >= 0) close(saved);
  if (null >= 0) close(null);
  return result;
}
