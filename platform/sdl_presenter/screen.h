// What the parts of the SDL presenter share: the one screen it shows on (the
// SDL window, full screen or not, and the path its pictures take), and each
// part's calls. Not for use outside platform/sdl_presenter.
//
//   screen.cpp        the screen, and the surface placed in its window's memory
//   fullscreen.cpp    full screen in and out, and the stop signals that must
//                     not leave the display in the show's mode
//   paths.cpp         choosing the path a picture takes, and dropping it
//   window_memory.cpp the window-memory path: the show's surface placed in
//                     the window's memory, or the picture scaled into it
//   server_scale.cpp  the window-memory path on X11 for a picture of another
//                     size: scaled by the X server (XRender)
//   renderer.cpp      the renderer path: SDL's renderers and a texture
//   sdl_presenter.cpp the presenter DirectDraw calls, and the window's life
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/ddraw/ddraw_memory.h"

namespace sdlpresenter {

// The SDL format with the same bytes as DirectDraw's: 32 bits is the word
// 0x??RRGGBB, 24 bits the bytes blue, green, red, 16 bits 5-6-5.
inline Uint32 SdlFormatFor(DWORD bits) {
  switch (bits) {
    case 32: return SDL_PIXELFORMAT_RGB888;
    case 24: return SDL_PIXELFORMAT_BGR24;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 15: return SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}

inline bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

enum class Path { Unchosen, WindowMemory, Renderer };

struct Screen {
  SDL_Window* window = nullptr;
  bool fullscreen = false;
  bool exclusiveMode = false;
  Path path = Path::Unchosen;
  std::string pathName;  // for the debug line and tests
  // The window path: the window's memory, the surface placed in it, and
  // where the picture went last in it (the bars were drawn around that).
  SDL_Surface* windowSurface = nullptr;
  ddmem::Surface* placed = nullptr;
  uint8_t* placedIn = nullptr;  // the memory it is placed in
  SDL_Rect drawnAt{0, 0, 0, 0};
  // A picture of another depth, described to SDL for its blit: made once
  // for a picture's memory and form, not for every frame.
  SDL_Surface* blitSource = nullptr;
  // The renderer path.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  Uint32 textureFormat = 0;
  bool softwareRenderer = false;  // SDL's software renderer: the vblank is waited for here
  int logicalWidth = 0, logicalHeight = 0;
  const char* way = nullptr;  // how pictures reach the window (NameTheWay)
  SDL_Rect wayFrom{0, 0, 0, 0}, wayTo{0, 0, 0, 0};
  uint64_t presented = 0;  // pictures put on screen, for the debug line
  double firstPresentMs = 0;
};

Screen& TheScreen();

// The surface placed in the window's memory (if any) goes back into its own.
void ReturnPlaced();
// Places `surface` in `memory` (pitch `pitch`), returning whichever was there.
void Place(ddmem::Surface* surface, uint8_t* memory, LONG pitch);
// `picture` once no surface is placed in `memory` any more: a picture that
// was read from there is then read from its surface's own memory.
ddmem::Picture PictureOutOf(const uint8_t* memory, const ddmem::Picture& picture);
// How the picture of `from`'s size went to `to` in the window: with
// SHOW_DEBUG=1 a line "show: pictures WxH to WxH by WAY" whenever that changes.
void NameTheWay(const char* way, const SDL_Rect& from, const SDL_Rect& to);

// ---- fullscreen.cpp
// Exclusive width x height where the display has that mode; otherwise the
// borderless window covers the display at the desktop's mode and the
// picture is letterboxed. Never fails: some picture is better than none.
void EnterFullscreen(SDL_Window* window, int width, int height);
// Back to a window, the display's own mode given back.
void LeaveFullscreen();
// A stop signal noted while the display was in the show's mode: the mode is
// given back and the process ends by that signal (nothing without one).
void EndOnPendingStop();
// The display's own size while the show has changed its mode (false when it
// has not).
bool ChangedModeDesktopSize(int* width, int* height);

// ---- paths.cpp
// The path chosen (the window's memory first, unless SHOW_RENDERER=
// accelerated asks for the renderers first) and set for full screen or a
// window; false when there is no window or no path at all.
bool EnsurePath();
// Everything of the path goes (the window stays): chosen again next time.
void DropPath();

// ---- window_memory.cpp
// The window's memory as the path, where SDL gives it.
bool TryWindowMemory(Screen& s, std::string* why);
HRESULT ShowInWindow(ddmem::Picture picture, const RECT& source, const SDL_Rect* destination,
                     ddmem::Surface* drawn);

// ---- server_scale.cpp
// Whether the X server scales a picture of width x height into the window
// (made once per size; false where the server cannot, never asked again).
bool EnsureScale(SDL_Window* window, int width, int height);
// The picture at `at` in the window, scaled by the server from `src`: sent,
// and done once ServerScaleDone has returned.
HRESULT ShowScaledByServer(ddmem::Picture picture, const SDL_Rect& src, const SDL_Rect& at,
                           int windowWidth, int windowHeight, ddmem::Surface* drawn);
// Returns once the server has done the scale sent last, before the show
// draws into its memory again: at once where the server has answered a
// later request since (`answeredSince`: the vertical blank's wait), else
// after a round trip.
void ServerScaleDone(bool answeredSince);
void FreeScale();

// ---- renderer.cpp
bool TryRenderers(Screen& s, std::string* why);
HRESULT ShowThroughRenderer(const ddmem::Picture& picture, const RECT& source, const SDL_Rect* dst);
// The texture goes (made again at the next picture).
void DropTexture();

}  // namespace sdlpresenter
