// Access to the SDL layer's own objects, for tests and benchmarks only: the
// show itself sees nothing but windows_api.h.
#pragma once

#include <SDL.h>

#include "platform/api/windows_api.h"

namespace win32sdl {

// The SDL window of a window made by CreateWindowExA, or null.
SDL_Window* SdlWindow(HWND window);
}  // namespace win32sdl
