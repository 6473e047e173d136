// Choosing the path a picture takes to the window (screen.h), tried in turn
// until one works: the window's own memory first (window_memory.cpp), then
// SDL's renderers (renderer.cpp); SHOW_RENDERER=accelerated starts with the
// renderers instead. Anything else, "software" included, keeps the window's
// memory first, which is the default. No renderer is made where the window's
// memory serves, so no OpenGL (and none of its rasteriser's threads) is
// loaded for nothing. SHOW_DEBUG=1 says which path was taken and why.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/win32_sdl_internal.h"
#include "platform/sdl_presenter/screen.h"
#include "platform/sdl_presenter/vblank.h"

namespace sdlpresenter {
namespace {

bool RenderersFirst() {
  const char* wish = std::getenv("SHOW_RENDERER");
  return wish != nullptr && std::strcmp(wish, "accelerated") == 0;
}

}  // namespace

bool EnsurePath() {
  Screen& s = TheScreen();
  if (s.window == nullptr) return false;
  if (s.path == Path::Unchosen) {
    std::string why;
    const bool made = RenderersFirst() ? (TryRenderers(s, &why) || TryWindowMemory(s, &why))
                                       : (TryWindowMemory(s, &why) || TryRenderers(s, &why));
    if (win32sdl::detail::DebugWanted())
      std::fprintf(stderr, "show: renderer %s (%s)\n", made ? s.pathName.c_str() : "none", why.c_str());
    if (!made) return false;
  }
  if (s.path == Path::Renderer) {
    SDL_RenderSetVSync(s.renderer, s.fullscreen ? 1 : 0);
    // Full screen keeps the picture's shape; a window shows it where Blt says.
    if (s.fullscreen) {
      SDL_RenderSetLogicalSize(s.renderer, s.logicalWidth, s.logicalHeight);
    } else {
      SDL_RenderSetLogicalSize(s.renderer, 0, 0);
    }
  }
  return true;
}

void DropPath() {
  Screen& s = TheScreen();
  FreeScale();
  ReturnPlaced();
  SDL_FreeSurface(s.blitSource);
  s.blitSource = nullptr;
  s.windowSurface = nullptr;  // SDL frees it with the window
  s.drawnAt = SDL_Rect{0, 0, 0, 0};
  if (s.renderer != nullptr) {
    DropTexture();
    SDL_DestroyRenderer(s.renderer);
    s.renderer = nullptr;
  }
  if (s.window != nullptr) ForgetVerticalBlank(s.window);
  s.path = Path::Unchosen;
  s.pathName.clear();
  s.way = nullptr;
  s.softwareRenderer = false;
}

}  // namespace sdlpresenter
