// Waiting for the vertical blank where SDL's renderer does not (vblank.cpp).
// Not for use outside platform/sdl_presenter.
#pragma once

#include <SDL.h>

namespace sdlpresenter {

// Waits until the display has shown the window's last picture, at the next
// vertical blank (the X server's Present extension; at most 100 ms). For
// renderers that do not wait themselves. Returns at once without X. True
// when the server's answer came: it has then done every request sent before.
bool WaitForVerticalBlank(SDL_Window* window);
// Forgets what WaitForVerticalBlank set up for the window, before it goes.
void ForgetVerticalBlank(SDL_Window* window);

}  // namespace sdlpresenter
