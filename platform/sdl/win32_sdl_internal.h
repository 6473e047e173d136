// What the parts of the SDL layer and its presenter (platform/sdl_presenter)
// share: the one display window, the window system's start and the window's
// listener. Not for use outside those two folders.
#pragma once

#include <SDL.h>

#include "platform/api/windows_api.h"

namespace win32sdl::detail {

// SHOW_DEBUG set to anything but "" or "0": the layer then says on standard
// error which renderer it chose and how long the start-up steps took.
bool DebugWanted();
// Milliseconds since the program was loaded (for those lines).
double MsSinceLoad();

// SDL's video started once for the process; false when there is no display.
// A Wayland seat without a keyboard ends the program here (one line).
bool EnsureVideo();
// The same start without ending anything, while the dialog is on screen:
// the show then finds SDL ready.
void StartVideo();
// Whether EnsureVideo found an X server that refuses us (GTK then keeps
// away from it too).
bool DisplayRefused();
// Makes a lost connection to the X server end the program with
// kExitDisplayLost (again after GTK has put in its own handler).
void WatchDisplay();

// The SDL window behind a window handle of ours, or null.
SDL_Window* WindowFor(HWND window);

// Hands a message to the window's procedure now, as Windows would (0 when
// the window or its procedure is gone).
LRESULT DeliverToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the window tells whoever shows pictures in it (DirectDraw's
// presenter, a library above this one that listens once it opens): the
// window's life events, as they happen.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // Before the SDL window is destroyed (what shows in it goes first).
  virtual void WindowGoing(SDL_Window* window) = 0;
  // SDL reports that the renderer lost its textures.
  virtual void ScreenLost() = 0;
  // The window was exposed: what lies around the picture is drawn again
  // with the next picture.
  virtual void WindowExposed() = 0;
  // At every key poll: after Ctrl+C (SIGINT, SIGTERM, SIGHUP) in the show's
  // own display mode, the display gets its mode back and the process ends by
  // that signal; nothing happens without such a signal.
  virtual void KeyPolled() = 0;
  // The display's own size while the show has changed its mode (false when
  // it has not), for giving the mode back when SDL's connection is gone.
  virtual bool ChangedModeDesktopSize(int* width, int* height) = 0;
};
// The listener from now on (null: none).
void ListenToWindow(WindowListener* listener);

}  // namespace win32sdl::detail
