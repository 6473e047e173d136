// DirectDraw's presenter over an SDL2 window (screen.h lists its parts).
//
// Full screen is the exclusive mode of the size asked for where the display
// offers one, else the desktop's mode with the picture as large as fits,
// centred between black bars; each flip then waits for the vertical blank
// (vblank.cpp, or the renderer's vsync). In a window, Blt puts the picture
// where it is told (the client area, however the window has been resized).
// The picture reaches the window by the cheapest path SDL has (paths.cpp).
// The window tells the presenter of its life through the listener the
// presenter registers when DirectDraw opens it.
#include <cstdio>

#include "platform/sdl/win32_sdl_internal.h"
#include "platform/sdl_presenter/screen.h"
#include "platform/sdl_presenter/sdl_presenter.h"
#include "platform/sdl_presenter/vblank.h"

namespace sdlpresenter {
namespace {

using win32sdl::detail::DebugWanted;
using win32sdl::detail::MsSinceLoad;

class SdlPresenter final : public ddmem::Presenter, public win32sdl::detail::WindowListener {
 public:
  bool Open() override {
    if (!win32sdl::detail::EnsureVideo()) return false;
    win32sdl::detail::ListenToWindow(this);
    return true;
  }

  // Any size at 32, 24, 16 or 15 bits: the presenter converts, so the
  // monitor's own depth does not matter.
  bool OffersBits(DWORD bits) override { return SdlFormatFor(bits) != SDL_PIXELFORMAT_UNKNOWN; }

  ddmem::Mode Desktop() override {
    Screen& s = TheScreen();
    SDL_DisplayMode desktop{};
    const int display = s.window != nullptr ? SDL_GetWindowDisplayIndex(s.window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) != 0) {
      desktop.w = 640;
      desktop.h = 480;
    }
    return {static_cast<DWORD>(desktop.w), static_cast<DWORD>(desktop.h), ddmem::FormatFor(32)};
  }

  ddmem::Mode DefaultMode() override { return {640, 480, ddmem::FormatFor(32)}; }

  HRESULT SetLevel(HWND hWnd, bool fullscreen, const ddmem::Mode& mode) override {
    SDL_Window* window = win32sdl::detail::WindowFor(hWnd);
    if (window == nullptr) return DDERR_INVALIDPARAMS;
    Screen& s = TheScreen();
    if (s.window != nullptr && s.window != window) DropPath();
    s.window = window;
    s.logicalWidth = static_cast<int>(mode.width);
    s.logicalHeight = static_cast<int>(mode.height);
    if (fullscreen) {
      EnterFullscreen(window, s.logicalWidth, s.logicalHeight);
    } else {
      LeaveFullscreen();
    }
    return EnsurePath() ? DD_OK : DDERR_GENERIC;
  }

  HRESULT Show(const ddmem::Picture& picture, const RECT& source, const RECT* destination,
               ddmem::Surface* drawn) override {
    Screen& s = TheScreen();
    if (s.window == nullptr || !EnsurePath()) return DDERR_SURFACELOST;
    SDL_Rect dst{};
    const SDL_Rect* dstPointer = nullptr;
    if (destination != nullptr) {
      // The primary is the whole screen: in a window, screen coordinates
      // become the client area's.
      int x = 0, y = 0;
      if (!s.fullscreen) SDL_GetWindowPosition(s.window, &x, &y);
      dst = SDL_Rect{destination->left - x, destination->top - y,
                     destination->right - destination->left, destination->bottom - destination->top};
      dstPointer = &dst;
    }
    const HRESULT shown = s.path == Path::WindowMemory
                              ? ShowInWindow(picture, source, dstPointer, drawn)
                              : ShowThroughRenderer(picture, source, dstPointer);
    if (shown != DD_OK) {
      ServerScaleDone(false);
      return shown;
    }
    // The vertical blank's answer comes after the server has done the
    // picture: then no round trip more to know it is done.
    const bool waited = s.fullscreen && (s.path == Path::WindowMemory || s.softwareRenderer) &&
                        WaitForVerticalBlank(s.window);
    ServerScaleDone(waited);
    if (s.presented++ == 0) {
      s.firstPresentMs = MsSinceLoad();
      if (DebugWanted()) std::fprintf(stderr, "show: the first picture presented %.1f ms after load\n", s.firstPresentMs);
    }
    return DD_OK;
  }

  void Close() override {
    Screen& s = TheScreen();
    DropPath();
    LeaveFullscreen();
    s.window = nullptr;
    if (DebugWanted() && s.presented > 1) {
      const double seconds = (MsSinceLoad() - s.firstPresentMs) / 1000;
      std::fprintf(stderr, "show: %llu frames presented in %.2f s (%.1f per second)\n",
                   static_cast<unsigned long long>(s.presented), seconds,
                   static_cast<double>(s.presented - 1) / seconds);
    }
    s.presented = 0;
  }

  void Forget(const ddmem::Surface* surface) override {
    if (TheScreen().placed == surface) {
      TheScreen().placed = nullptr;
      TheScreen().placedIn = nullptr;
    }
  }

  // ---- The window's life -------------------------------------------------------------

  void WindowGoing(SDL_Window* window) override {
    Screen& s = TheScreen();
    if (s.window != window) return;
    DropPath();
    LeaveFullscreen();
    s.window = nullptr;
  }

  // The renderer lost its textures: the surfaces are lost until restored,
  // and the texture is made again at the next picture.
  void ScreenLost() override {
    DropTexture();
    ddmem::MarkAllLost();
  }

  void WindowExposed() override { TheScreen().drawnAt = SDL_Rect{0, 0, 0, 0}; }

  void KeyPolled() override { EndOnPendingStop(); }

  bool ChangedModeDesktopSize(int* width, int* height) override {
    return sdlpresenter::ChangedModeDesktopSize(width, height);
  }
};

}  // namespace

bool FullscreenIsExclusive() { return TheScreen().fullscreen && TheScreen().exclusiveMode; }

const char* RendererName() { return TheScreen().pathName.c_str(); }

}  // namespace sdlpresenter

ddmem::Presenter& ddmem::ThePresenter() {
  static sdlpresenter::SdlPresenter presenter;
  return presenter;
}
