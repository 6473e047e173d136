// What the parts of the SDL layer share: the one display window and the
// window system's start. Not for use outside platform/sdl.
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

// DirectDraw's side of the window's life: called before the SDL window is
// destroyed (the renderer goes first) and when SDL reports that the
// renderer lost its textures.
void ReleaseScreenOf(SDL_Window* window);
void MarkSurfacesLost();
// The window was exposed: what lies around the picture is drawn again with
// the next picture.
void WindowExposed();

// After Ctrl+C (SIGINT, SIGTERM, SIGHUP) in the show's own display mode:
// gives the display its mode back and ends the process by that signal.
// Called by the key poll; does nothing without such a signal.
void EndOnPendingStopSignal();
// The display's own size while the show has changed its mode (false when it
// has not), for giving the mode back when SDL's connection is gone.
bool ChangedModeDesktopSize(int* width, int* height);

// Waits until the display has shown the window's last picture, at the next
// vertical blank (the X server's Present extension; at most 100 ms). For
// renderers that do not wait themselves. Returns at once without X.
void WaitForVerticalBlank(SDL_Window* window);
// Forgets what WaitForVerticalBlank set up for the window, before it goes.
void ForgetVerticalBlank(SDL_Window* window);

}  // namespace win32sdl::detail
