// The window-memory path (screen.h): the picture goes into the window's own
// memory (on X11 an image in shared memory, MIT-SHM), which one update of
// the window shows.
//
// Where the picture is the whole window at its size at 32 bits, the surface
// the show draws into next is placed IN that memory (ddmem::PlaceInWindow),
// so the show draws straight into what the window shows and showing it is
// the update alone. Otherwise the picture is scaled (nearest neighbour)
// straight into the memory, as 5-6-5 words where the window has 16 bits, or,
// in full screen on X11 where the server offers it, scaled by the server
// (server_scale.cpp), which costs the two of them less there; another
// depth, or a picture partly outside the window, goes through SDL's blit,
// which converts and clips.
// The black bars around the picture are drawn when its place changes, not
// every frame.
#include <string>

#include "platform/sdl_presenter/nearest_scale.h"
#include "platform/sdl_presenter/screen.h"

namespace sdlpresenter {
namespace {

// The window's memory at the window's present size (`fresh`: made again in
// any case). SDL makes it anew when the size has changed, and frees the old
// one then: a surface placed in the old one is returned first (and the
// picture with it).
SDL_Surface* WindowMemory(bool fresh, ddmem::Picture* picture) {
  Screen& s = TheScreen();
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(s.window, &width, &height);
  if (s.windowSurface != nullptr && !fresh && s.windowSurface->w == width && s.windowSurface->h == height)
    return s.windowSurface;
  if (s.windowSurface != nullptr)
    *picture = PictureOutOf(static_cast<uint8_t*>(s.windowSurface->pixels), *picture);
  s.drawnAt = SDL_Rect{0, 0, 0, 0};
  s.windowSurface = SDL_GetWindowSurface(s.window);
  return s.windowSurface;
}

// The picture's place in the window: the 4:3 (or whatever its shape) picture
// as large as fits, centred.
SDL_Rect Fitted(int width, int height, int outWidth, int outHeight) {
  SDL_Rect r{0, 0, outWidth, outHeight};
  if (static_cast<int64_t>(outWidth) * height <= static_cast<int64_t>(outHeight) * width) {
    r.h = static_cast<int>(static_cast<int64_t>(outWidth) * height / width);
  } else {
    r.w = static_cast<int>(static_cast<int64_t>(outHeight) * width / height);
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

// The picture as an SDL surface over its own memory, for SDL's blit.
SDL_Surface* BlitSource(const ddmem::Picture& picture) {
  Screen& s = TheScreen();
  SDL_Surface* in = s.blitSource;
  const Uint32 format = SdlFormatFor(picture.bits);
  if (in != nullptr && in->pixels == picture.pixels && in->w == static_cast<int>(picture.width) &&
      in->h == static_cast<int>(picture.height) && in->pitch == static_cast<int>(picture.pitch) &&
      in->format->format == format)
    return in;
  SDL_FreeSurface(in);
  s.blitSource = SDL_CreateRGBSurfaceWithFormatFrom(
      picture.pixels, static_cast<int>(picture.width), static_cast<int>(picture.height),
      static_cast<int>(picture.bits), static_cast<int>(picture.pitch), format);
  return s.blitSource;
}

// Where the picture goes: `src` of the picture to `at` in the window, of
// which `visible` lies inside it.
struct Placing {
  SDL_Rect src, whole, at, visible;
  bool anyVisible;
  // The picture fills the window at its own size.
  bool wholeWindowAtItsSize;
};

Placing PlacingOf(const RECT& source, const SDL_Rect* destination) {
  Placing p{};
  p.src = SDL_Rect{source.left, source.top, source.right - source.left, source.bottom - source.top};
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSizeInPixels(TheScreen().window, &windowWidth, &windowHeight);
  p.whole = SDL_Rect{0, 0, windowWidth, windowHeight};
  p.at = destination != nullptr ? *destination : Fitted(p.src.w, p.src.h, windowWidth, windowHeight);
  p.anyVisible = SDL_IntersectRect(&p.at, &p.whole, &p.visible);
  p.wholeWindowAtItsSize = SameRect(p.at, p.whole) && p.src.w == p.at.w && p.src.h == p.at.h;
  return p;
}

// How the picture goes into the window's memory: its 32-bit words as they
// are or as 5-6-5 words, by the show's own scale (which also copies), or
// converted and clipped by SDL's blit.
enum class Way { Own32, Own565, SdlBlit };

Way WayInto(const ddmem::Picture& picture, const Placing& p, const SDL_Surface* out) {
  if (picture.bits != 32 || !SameRect(p.at, p.visible)) return Way::SdlBlit;
  if (out->format->format == SDL_PIXELFORMAT_RGB888) return Way::Own32;
  if (out->format->format == SDL_PIXELFORMAT_RGB565) return Way::Own565;
  return Way::SdlBlit;
}

// The picture into `out`, the window's memory.
HRESULT Draw(const ddmem::Picture& picture, const Placing& p, SDL_Surface* out, Way way) {
  if (way != Way::SdlBlit) {
    const int bytes = way == Way::Own32 ? 4 : 2;
    const uint8_t* from = picture.pixels + static_cast<size_t>(p.src.y) * picture.pitch +
                          static_cast<size_t>(p.src.x) * 4;
    uint8_t* to = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(p.at.y) * out->pitch +
                  static_cast<size_t>(p.at.x) * bytes;
    (way == Way::Own32 ? sdlshow::ScaleNearest32 : sdlshow::ScaleNearest32To565)(
        from, picture.pitch, p.src.w, p.src.h, to, out->pitch, p.at.w, p.at.h);
    return DD_OK;
  }
  SDL_Surface* in = BlitSource(picture);
  if (in == nullptr) return DDERR_GENERIC;
  SDL_Rect from = p.src, to = p.at;
  return SDL_BlitScaled(in, &from, out, &to) == 0 ? DD_OK : DDERR_GENERIC;
}

// One try at showing the picture in the window's memory (`freshMemory`: that
// memory made again first). `*stale` when the window's update failed, the
// memory gone stale underneath.
HRESULT ShowInMemory(ddmem::Picture& picture, const Placing& p, ddmem::Surface* drawn,
                     bool freshMemory, bool* stale) {
  Screen& s = TheScreen();
  SDL_Surface* out = WindowMemory(freshMemory, &picture);
  if (out == nullptr) return DDERR_SURFACELOST;
  if (out->w != p.whole.w || out->h != p.whole.h) return DDERR_SURFACELOST;
  auto* memory = static_cast<uint8_t*>(out->pixels);
  const Way way = WayInto(picture, p, out);
  // The picture's 32-bit words are the window's own, the surface drawn next
  // then placed in the window's memory.
  const bool drawnGoesInWindow = way == Way::Own32 && p.wholeWindowAtItsSize && p.src.x == 0 &&
                                 p.src.y == 0 && drawn != nullptr &&
                                 ddmem::PictureOf(*drawn).width == static_cast<DWORD>(p.src.w) &&
                                 ddmem::PictureOf(*drawn).height == static_cast<DWORD>(p.src.h);
  // The picture is already in the window: the show drew it there.
  bool drawnThere = s.placed != nullptr && s.placedIn == memory && picture.pixels == memory;
  if (drawnThere && !drawnGoesInWindow) {
    picture = PictureOutOf(memory, picture);
    drawnThere = false;
  }
  const bool placeChanged = !SameRect(p.at, s.drawnAt);
  if (placeChanged) {
    if (!SameRect(p.visible, p.whole)) SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    s.drawnAt = p.at;
  }
  if (!drawnThere) {
    const HRESULT drawnIn = Draw(picture, p, out, way);
    if (drawnIn != DD_OK) return drawnIn;
  }
  NameTheWay(drawnGoesInWindow || drawnThere ? "drawn in the window's memory"
             : way == Way::Own32             ? "the show's scale"
             : way == Way::Own565            ? "the show's scale to 16 bits"
                                             : "SDL's blit",
             p.src, p.at);
  const int updated = placeChanged ? SDL_UpdateWindowSurface(s.window)
                                   : SDL_UpdateWindowSurfaceRects(s.window, &p.visible, 1);
  if (updated != 0) {
    *stale = true;
    return DDERR_SURFACELOST;
  }
  // From the next picture on, the show draws straight into the window.
  if (drawnGoesInWindow) Place(drawn, memory, out->pitch);
  return DD_OK;
}

// Whether the X server's scale costs the show and the server together less
// CPU a frame than the show's own, as measured (bench/present_cost.sh): in
// full screen (the picture 2.25 or 4.5 times its size, paced by the vertical
// blank) the server's scale costs about a quarter less; a resized window
// costs the same either way, and there the show's scale keeps the work in
// the show and the server free.
bool ServerScaleCheaper() { return TheScreen().fullscreen; }

}  // namespace

// SDL's window surface in its own memory, never one that SDL emulates with
// a renderer of its own.
bool TryWindowMemory(Screen& s, std::string* why) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  s.windowSurface = SDL_GetWindowSurface(s.window);
  if (s.windowSurface == nullptr) {
    *why += std::string("no window memory (") + SDL_GetError() + "); ";
    return false;
  }
  s.path = Path::WindowMemory;
  s.pathName = "window";
  *why += std::string("the window's memory, ") + SDL_GetPixelFormatName(s.windowSurface->format->format) +
          " on " + SDL_GetCurrentVideoDriver();
  return true;
}

// The window's memory can go stale underneath (a change of size or mode):
// then once more, the window measured again, with new memory.
HRESULT ShowInWindow(ddmem::Picture picture, const RECT& source, const SDL_Rect* destination,
                     ddmem::Surface* drawn) {
  for (const bool freshMemory : {false, true}) {
    const Placing p = PlacingOf(source, destination);
    if (!p.anyVisible) return DD_OK;  // all of it outside
    // A 32-bit picture of another size, wholly inside: the X server's scale
    // where it has one and it costs less than the show's own.
    if (!p.wholeWindowAtItsSize && ServerScaleCheaper() && picture.bits == 32 && SameRect(p.at, p.visible) &&
        p.src.x == 0 && p.src.y == 0 && picture.width == static_cast<DWORD>(p.src.w) &&
        picture.height == static_cast<DWORD>(p.src.h) &&
        EnsureScale(TheScreen().window, p.src.w, p.src.h))
      return ShowScaledByServer(picture, p.src, p.at, p.whole.w, p.whole.h, drawn);
    bool stale = false;
    const HRESULT shown = ShowInMemory(picture, p, drawn, freshMemory, &stale);
    if (!stale) return shown;
  }
  return DDERR_SURFACELOST;
}

}  // namespace sdlpresenter
