// The renderer path (screen.h): SDL's renderers, accelerated first, then
// every other one SDL has (for a back end without window memory of its own,
// like Wayland's). The picture goes into a streaming texture of its size and
// form, copied to where it belongs, with black around it where it leaves
// some of the output uncovered. Full screen keeps the picture's shape by the
// renderer's logical size and waits for the vertical blank by its vsync.
#include <strings.h>

#include <cstring>
#include <string>

#include "platform/sdl_presenter/screen.h"
#include "platform/sdl_presenter/sdl_presenter.h"

namespace sdlpresenter {
namespace {

// The name OpenGL gives its renderer ("llvmpipe (LLVM 15.0.6, 256 bits)",
// "AMD Radeon ..."), read from the context that SDL's renderer made current;
// empty when the renderer is not OpenGL.
std::string GlRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return "";
  if (std::strcmp(info.name, "opengl") != 0 && std::strcmp(info.name, "opengles2") != 0) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// Whether a copy to `dst` (null: all of it) covers the renderer's whole
// output: without a logical size, or with one of the output's own size.
bool CoversOutput(SDL_Renderer* renderer, const SDL_Rect* dst) {
  int outW = 0, outH = 0, logicalW = 0, logicalH = 0;
  if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) return false;
  SDL_RenderGetLogicalSize(renderer, &logicalW, &logicalH);
  if (logicalW != 0 && (logicalW != outW || logicalH != outH)) return false;
  return dst == nullptr ||
         (dst->x <= 0 && dst->y <= 0 && dst->x + dst->w >= outW && dst->y + dst->h >= outH);
}

}  // namespace

void DropTexture() {
  Screen& s = TheScreen();
  if (s.texture != nullptr && s.renderer != nullptr) SDL_DestroyTexture(s.texture);
  s.texture = nullptr;
}

bool TryRenderers(Screen& s, std::string* why) {
  const Uint32 vsync = s.fullscreen ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | vsync);
  for (int i = 0; renderer == nullptr && i < SDL_GetNumRenderDrivers(); ++i) {
    *why += std::string("renderer ") + std::to_string(i) + ": " + SDL_GetError() + "; ";
    renderer = SDL_CreateRenderer(s.window, i, vsync);
  }
  if (renderer == nullptr) {
    *why += SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  s.renderer = renderer;
  s.path = Path::Renderer;
  s.pathName = info.name != nullptr ? info.name : "renderer";
  s.softwareRenderer = s.pathName == "software";
  const std::string gl = GlRendererName(renderer);
  *why += "SDL's renderer";
  if (!gl.empty())
    *why += " (OpenGL renderer: " + gl + (sdlpresenter::IsCpuRasteriser(gl.c_str()) ? ", a CPU rasteriser)" : ")");
  return true;
}

HRESULT ShowThroughRenderer(const ddmem::Picture& picture, const RECT& source, const SDL_Rect* dst) {
  Screen& s = TheScreen();
  const Uint32 format = SdlFormatFor(picture.bits);
  if (s.texture == nullptr || s.textureWidth != static_cast<int>(picture.width) ||
      s.textureHeight != static_cast<int>(picture.height) || s.textureFormat != format) {
    DropTexture();
    s.texture = SDL_CreateTexture(s.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                  static_cast<int>(picture.width), static_cast<int>(picture.height));
    if (s.texture == nullptr) return DDERR_OUTOFMEMORY;
    s.textureWidth = static_cast<int>(picture.width);
    s.textureHeight = static_cast<int>(picture.height);
    s.textureFormat = format;
  }
  const SDL_Rect src{source.left, source.top, source.right - source.left, source.bottom - source.top};
  const uint8_t* from = picture.pixels + static_cast<size_t>(src.y) * picture.pitch +
                        static_cast<size_t>(src.x) * ddmem::BytesPerPixel(picture.bits);
  if (SDL_UpdateTexture(s.texture, &src, from, picture.pitch) != 0) return DDERR_GENERIC;
  // Black around the picture only where it leaves some of the output
  // uncovered (letterboxed, or a Blt to part of the window).
  if (!CoversOutput(s.renderer, dst)) {
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
  }
  SDL_RenderCopy(s.renderer, s.texture, &src, dst);
  SDL_RenderPresent(s.renderer);
  return DD_OK;
}

bool IsCpuRasteriser(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (strcasestr(glRenderer, name) != nullptr) return true;
  return false;
}

}  // namespace sdlpresenter
