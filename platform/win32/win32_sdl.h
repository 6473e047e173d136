// Access to the SDL layer's own objects, for tests and benchmarks only: the
// show itself sees nothing but windows_api.h.
#pragma once

#include <SDL.h>

#include "platform/win32/windows_api.h"

namespace win32sdl {

// The SDL window of a window made by CreateWindowExA, or null.
SDL_Window* SdlWindow(HWND window);

// Whether the full-screen display got the exclusive 640x480 mode (true) or
// shows the picture scaled and letterboxed on the desktop's mode (false).
bool FullscreenIsExclusive();

}  // namespace win32sdl
