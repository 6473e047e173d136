// The DirectDraw subset over an SDL2 renderer.
//
// A surface is plain memory with a pitch wider than its rows until it first
// reaches the screen (Flip, Blt); from then on it is a streaming texture in
// its own pixel format, and Lock hands out the texture's own locked memory,
// so a frame is converted straight into what the renderer draws. Full
// screen is the exclusive 640x480 mode where the display offers one, else
// the desktop's mode with the picture scaled to fit and letterboxed; Flip
// then waits for the vertical blank. In a window, Blt scales the surface into
// the client area, however the window has been resized.
//
// The renderer: SDL's accelerated one on a real GPU; where its OpenGL is a
// CPU rasteriser (llvmpipe, softpipe, swrast) SDL's software renderer over
// the X server's shared memory, which costs a fraction of the CPU. The
// environment variable SHOW_RENDERER=software or =accelerated forces either;
// SHOW_DEBUG=1 reports the choice on standard error.
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/ddraw_shared.h"
#include "platform/sdl/win32_sdl.h"
#include "platform/sdl/win32_sdl_internal.h"

namespace {

DDPIXELFORMAT FormatFor(DWORD bits) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = DDPF_RGB;
  f.dwRGBBitCount = bits;
  if (bits == 16) {
    f.dwRBitMask = 0xF800;
    f.dwGBitMask = 0x07E0;
    f.dwBBitMask = 0x001F;
  } else if (bits == 15) {
    f.dwRBitMask = 0x7C00;
    f.dwGBitMask = 0x03E0;
    f.dwBBitMask = 0x001F;
  } else {
    f.dwRBitMask = 0xFF0000;
    f.dwGBitMask = 0x00FF00;
    f.dwBBitMask = 0x0000FF;
  }
  return f;
}

// The texture format with the same bytes as DirectDraw's: 32 bits is the
// word 0x??RRGGBB, 24 bits the bytes blue, green, red, 16 bits 5-6-5.
Uint32 TextureFormatFor(DWORD bits) {
  switch (bits) {
    case 32: return SDL_PIXELFORMAT_RGB888;
    case 24: return SDL_PIXELFORMAT_BGR24;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 15: return SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}

bool SupportedBits(DWORD bits) { return TextureFormatFor(bits) != SDL_PIXELFORMAT_UNKNOWN; }

// Textures are this many pixels wider than their surfaces, so that a locked
// texture's pitch is wider than its rows too (only the surface's width is
// ever drawn).
constexpr int kTexturePadding = 16;

class SdlSurface;

// The one screen: the window that the exclusive or normal level was set on
// and its renderer.
struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool fullscreen = false;
  bool exclusiveMode = false;
  bool softwareRenderer = false;  // SDL's software renderer: vblank waited for here
  std::string rendererName;       // for the debug line and tests
  uint64_t presented = 0;         // pictures put on screen, for the debug line
  double firstPresentMs = 0;
  std::set<SdlSurface*> surfaces;
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

void DropTextures();

void DestroyRenderer() {
  Screen& s = TheScreen();
  if (s.renderer == nullptr) return;
  DropTextures();  // SDL frees them with the renderer
  SDL_DestroyRenderer(s.renderer);
  win32sdl::detail::ForgetVerticalBlank(s.window);
  s.renderer = nullptr;
  s.rendererName.clear();
  s.softwareRenderer = false;
}

// Ctrl+C or a kill while the display runs in the show's own mode: the X
// server would keep that mode after the process is gone. So while the mode
// is changed (from just before the switch until it is back), the handler
// only notes the signal; the next key poll (every frame), or giving the mode
// back at the end, ends the process by the same signal, as it would have
// ended. Should neither come, an alarm ends it two seconds later. A signal
// that was ignored stays ignored. Handlers run on whatever thread the signal
// meets (audio, decoder, rasteriser threads), hence atomics, lock-free so
// that the handler may touch them.
std::atomic<int> modeChanged{0};
std::atomic<int> pendingStop{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The display's own size, while modeChanged.
int desktopWidth = 0, desktopHeight = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// In a handler the signal is blocked until it returns, and then ends the
// process.
void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStopSignal(int sig) {
  if (!modeChanged) {
    EndBySignal(sig);
    return;
  }
  pendingStop = sig;
  alarm(2);
  // The mode came back on another thread between the test above and the
  // note, and that thread may have looked for a note already.
  if (!modeChanged) EndBySignal(sig);
}

void CatchStopSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int sig : kStopSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// The display has its own mode again (or never lost it): a stop signal noted
// meanwhile ends the process now.
void ModeIsBack() {
  if (modeChanged.exchange(0) == 0) return;
  alarm(0);
  const int sig = pendingStop.exchange(0);
  if (sig == 0) return;
  SDL_PumpEvents();
  EndBySignal(sig);
}

void LeaveFullscreen() {
  Screen& s = TheScreen();
  if (s.fullscreen && s.window != nullptr) SDL_SetWindowFullscreen(s.window, 0);
  s.fullscreen = false;
  s.exclusiveMode = false;
  ModeIsBack();
}

// Exclusive width x height where the display has that mode; otherwise the
// borderless window covers the display at the desktop's mode and the
// renderer letterboxes the picture. Never fails: some picture is better
// than none.
void EnterFullscreen(SDL_Window* window, int width, int height) {
  Screen& s = TheScreen();
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) display = 0;
  SDL_DisplayMode wanted{};
  wanted.w = width;
  wanted.h = height;
  SDL_DisplayMode closest{};
  bool exclusive = false;
  if (SDL_GetClosestDisplayMode(display, &wanted, &closest) != nullptr && closest.w == width &&
      closest.h == height) {
    // A stop signal is caught before the mode changes, not after.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
      desktopWidth = desktop.w;
      desktopHeight = desktop.h;
    }
    CatchStopSignals();
    modeChanged = 1;
    exclusive = SDL_SetWindowDisplayMode(window, &closest) == 0 &&
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
  }
  if (!exclusive) {
    // Placed over the display first, so that even without a window manager
    // to act on the full-screen request the window covers it.
    SDL_Rect bounds{0, 0, width, height};
    SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  s.fullscreen = true;
  s.exclusiveMode = exclusive;
  if (!exclusive) ModeIsBack();
}

enum class RendererWish { Automatic, Software, Accelerated };

RendererWish WishedRenderer() {
  const char* wish = std::getenv("SHOW_RENDERER");
  if (wish != nullptr && std::strcmp(wish, "software") == 0) return RendererWish::Software;
  if (wish != nullptr && std::strcmp(wish, "accelerated") == 0) return RendererWish::Accelerated;
  return RendererWish::Automatic;
}

// The name OpenGL gives its renderer ("llvmpipe (LLVM 15.0.6, 256 bits)",
// "AMD Radeon ..."), read from the context that SDL's renderer made current;
// empty when the renderer is not OpenGL.
std::string GlRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return "";
  if (std::strcmp(info.name, "opengl") != 0 && std::strcmp(info.name, "opengles2") != 0) return "";
  using GetString = const unsigned char*(*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

SDL_Renderer* CreateSoftwareRenderer(SDL_Window* window) {
  // Straight into the window's XShm image; never through another GPU
  // texture (the hint is read when the window's surface is first made).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

SDL_Renderer* CreateRenderer(Screen& s) {
  const RendererWish wish = WishedRenderer();
  const Uint32 vsync = s.fullscreen ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = nullptr;
  std::string glName;
  bool software = wish == RendererWish::Software;
  if (!software) {
    renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(s.window, -1, vsync);
    if (renderer != nullptr) {
      glName = GlRendererName(renderer);
      if (wish == RendererWish::Automatic && win32sdl::IsCpuRasteriser(glName.c_str())) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        software = true;
      }
    }
  }
  if (renderer == nullptr) renderer = CreateSoftwareRenderer(s.window);
  if (renderer == nullptr) return nullptr;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  s.rendererName = info.name != nullptr ? info.name : "";
  s.softwareRenderer = s.rendererName == "software";
  if (win32sdl::detail::DebugWanted()) {
    std::fprintf(stderr, "show: renderer %s%s%s%s\n", s.rendererName.c_str(),
                 glName.empty() ? "" : " (OpenGL renderer: ", glName.c_str(),
                 glName.empty() ? "" : software ? ", a CPU rasteriser)" : ")");
  }
  return renderer;
}

bool EnsureRenderer(int logicalWidth, int logicalHeight) {
  Screen& s = TheScreen();
  if (s.window == nullptr) return false;
  if (s.renderer == nullptr) {
    s.renderer = CreateRenderer(s);
    if (s.renderer == nullptr) return false;
  }
  SDL_RenderSetVSync(s.renderer, s.fullscreen ? 1 : 0);
  // Full screen keeps the picture's shape; a window shows it where Blt says.
  if (s.fullscreen) {
    SDL_RenderSetLogicalSize(s.renderer, logicalWidth, logicalHeight);
  } else {
    SDL_RenderSetLogicalSize(s.renderer, 0, 0);
  }
  return true;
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

enum class SurfaceKind { Primary, BackBuffer, OffScreen };

class SdlSurface final : public IDirectDrawSurface {
 public:
  SdlSurface(SurfaceKind kind, DWORD caps, DWORD width, DWORD height, DWORD bits)
      : kind(kind), caps(caps), width(width), height(height), format(FormatFor(bits)) {
    pitch = ddshared::PaddedPitch(width * ((bits + 7) / 8));
    TheScreen().surfaces.insert(this);
  }

  ~SdlSurface() {
    TheScreen().surfaces.erase(this);
    if (texture != nullptr && TheScreen().renderer != nullptr) SDL_DestroyTexture(texture);
  }

  ULONG Release() override { return ddshared::ReleaseSurface(this); }

  HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect, DWORD,
              LPDDBLTFX) override {
    if (kind != SurfaceKind::Primary) return DDERR_UNSUPPORTED;
    auto* source = dynamic_cast<SdlSurface*>(lpDDSrcSurface);
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    if (lost || source->lost) return DDERR_SURFACELOST;
    if (locked || source->locked) return DDERR_SURFACEBUSY;
    SDL_Rect src{0, 0, static_cast<int>(source->width), static_cast<int>(source->height)};
    if (lpSrcRect != nullptr) {
      const RECT& r = *lpSrcRect;
      if (!ddshared::InsideSurface(r, src.w, src.h)) return DDERR_INVALIDPARAMS;
      src = SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    Screen& s = TheScreen();
    if (s.renderer == nullptr || s.window == nullptr) return DDERR_SURFACELOST;
    SDL_Rect dst{};
    const SDL_Rect* dstPointer = nullptr;
    if (lpDestRect != nullptr) {
      const RECT& r = *lpDestRect;
      if (r.left >= r.right || r.top >= r.bottom) return DD_OK;
      // The primary is the whole screen: in a window, screen coordinates
      // become the client area's.
      int x = 0, y = 0;
      if (!s.fullscreen) SDL_GetWindowPosition(s.window, &x, &y);
      dst = SDL_Rect{r.left - x, r.top - y, r.right - r.left, r.bottom - r.top};
      dstPointer = &dst;
    }
    return source->Show(&src, dstPointer);
  }

  HRESULT Flip(IDirectDrawSurface*, DWORD) override {
    if (kind != SurfaceKind::Primary || back == nullptr) return DDERR_NOTFLIPPABLE;
    if (lost || back->lost) return DDERR_SURFACELOST;
    if (locked || back->locked) return DDERR_SURFACEBUSY;
    if (TheScreen().renderer == nullptr) return DDERR_SURFACELOST;
    // The buffers change places; each picture keeps its texture.
    std::swap(memory, back->memory);
    std::swap(texture, back->texture);
    return Show(nullptr, nullptr);
  }

  HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps,
                             IDirectDrawSurface** lplpDDAttachedSurface) override {
    return ddshared::AttachedBackBuffer(back, lpDDSCaps, lplpDDAttachedSurface);
  }

  HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override {
    return ddshared::CopyPixelFormat(format, lpDDPixelFormat);
  }

  HRESULT IsLost() override { return lost ? DDERR_SURFACELOST : DD_OK; }

  HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC d, DWORD, HANDLE) override {
    if (d == nullptr || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    if (lost) return DDERR_SURFACELOST;
    if (locked) return DDERR_SURFACEBUSY;
    if (lpDestRect != nullptr &&
        !ddshared::InsideSurface(*lpDestRect, static_cast<LONG>(width), static_cast<LONG>(height)))
      return DDERR_INVALIDPARAMS;
    uint8_t* pixels = nullptr;
    LONG lockedPitch = pitch;
    if (texture != nullptr) {
      void* texturePixels = nullptr;
      int texturePitch = 0;
      if (SDL_LockTexture(texture, nullptr, &texturePixels, &texturePitch) != 0)
        return DDERR_SURFACELOST;
      pixels = static_cast<uint8_t*>(texturePixels);
      lockedPitch = texturePitch;
    } else {
      if (memory.empty()) {
        try {
          memory.assign(static_cast<size_t>(pitch) * height, 0);
        } catch (const std::bad_alloc&) {
          return DDERR_OUTOFMEMORY;
        }
      }
      pixels = memory.data();
    }
    const HRESULT described = ddshared::DescribeLock(
        {width, height, lockedPitch, (format.dwRGBBitCount + 7) / 8, pixels, format, caps},
        lpDestRect, d);
    if (described == DD_OK) {
      locked = true;
    } else if (texture != nullptr) {
      SDL_UnlockTexture(texture);
    }
    return described;
  }

  HRESULT Restore() override {
    if (!lost) return DD_OK;
    if (texture != nullptr && TheScreen().renderer != nullptr) SDL_DestroyTexture(texture);
    texture = nullptr;  // its picture is gone; the next frame draws a new one
    lost = false;
    return DD_OK;
  }

  HRESULT SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override {
    clipper = lpDDClipper;
    return DD_OK;
  }

  HRESULT Unlock(LPVOID) override {
    if (!locked) return DDERR_NOTLOCKED;
    locked = false;
    if (texture != nullptr) SDL_UnlockTexture(texture);
    return DD_OK;
  }

  // Puts this surface's picture on screen. The first time, the surface's
  // memory moves into a new texture, which holds the picture from then on.
  HRESULT Show(const SDL_Rect* src, const SDL_Rect* dst) {
    Screen& s = TheScreen();
    if (s.renderer == nullptr) return DDERR_SURFACELOST;
    if (texture == nullptr) {
      texture = SDL_CreateTexture(s.renderer, TextureFormatFor(format.dwRGBBitCount),
                                  SDL_TEXTUREACCESS_STREAMING,
                                  static_cast<int>(width) + kTexturePadding,
                                  static_cast<int>(height));
      if (texture == nullptr) return DDERR_OUTOFMEMORY;
      if (!FillTextureFromMemory()) {
        SDL_DestroyTexture(texture);
        texture = nullptr;  // the memory keeps the picture for the next try
        return DDERR_GENERIC;
      }
    }
    const SDL_Rect whole{0, 0, static_cast<int>(width), static_cast<int>(height)};
    // Black around the picture only where it leaves some of the output
    // uncovered (letterboxed, or a Blt to part of the window).
    if (!CoversOutput(s.renderer, dst)) {
      SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
      SDL_RenderClear(s.renderer);
    }
    SDL_RenderCopy(s.renderer, texture, src != nullptr ? src : &whole, dst);
    SDL_RenderPresent(s.renderer);
    if (s.fullscreen && s.softwareRenderer) win32sdl::detail::WaitForVerticalBlank(s.window);
    if (s.presented++ == 0) s.firstPresentMs = win32sdl::detail::MsSinceLoad();
    return DD_OK;
  }

  // The surface's memory (black if it never had any) into its new texture,
  // row by row: the texture's pitch is its own.
  bool FillTextureFromMemory() {
    void* pixels = nullptr;
    int texturePitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &texturePitch) != 0) return false;
    const size_t rowBytes = static_cast<size_t>(width) * ((format.dwRGBBitCount + 7) / 8);
    for (DWORD y = 0; y < height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * texturePitch;
      if (memory.empty()) {
        std::memset(row, 0, rowBytes);
      } else {
        std::memcpy(row, memory.data() + static_cast<size_t>(y) * pitch, rowBytes);
      }
    }
    SDL_UnlockTexture(texture);
    std::vector<uint8_t>().swap(memory);
    return true;
  }

  SurfaceKind kind;
  DWORD caps;
  DWORD width, height;
  DDPIXELFORMAT format;
  LONG pitch = 0;
  std::vector<uint8_t> memory;  // until the texture exists; made on first use
  SDL_Texture* texture = nullptr;  // holds the picture once it has been shown
  bool locked = false;
  bool lost = false;
  SdlSurface* back = nullptr;   // the primary's back buffer
  SdlSurface* front = nullptr;  // the back buffer's primary
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  ULONG refs = 1;
  const void* owner = nullptr;  // the DirectDraw object that made it
};

void DropTextures() {
  for (SdlSurface* surface : TheScreen().surfaces) surface->texture = nullptr;
}

class SdlDirectDraw final : public IDirectDraw {
 public:
  ULONG Release() override {
    ULONG left = --refs;
    if (left == 0) {
      // Releasing the object gives the display back and frees every surface
      // and clipper it made that is still held, as DirectDraw does.
      std::vector<SdlSurface*> surfaces;
      for (SdlSurface* surface : TheScreen().surfaces)
        if (surface->owner == this) surfaces.push_back(surface);
      for (SdlSurface* surface : surfaces) delete surface;
      ddshared::Clipper::FreeAllOf(this);
      DestroyRenderer();
      LeaveFullscreen();
      Screen& s = TheScreen();
      s.window = nullptr;
      if (win32sdl::detail::DebugWanted() && s.presented > 1) {
        const double seconds = (win32sdl::detail::MsSinceLoad() - s.firstPresentMs) / 1000;
        std::fprintf(stderr, "show: %llu frames presented in %.2f s (%.1f per second)\n",
                     static_cast<unsigned long long>(s.presented), seconds,
                     static_cast<double>(s.presented - 1) / seconds);
      }
      delete this;
    }
    return left;
  }

  HRESULT CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown*) override {
    if (lplpDDClipper == nullptr) return DDERR_INVALIDPARAMS;
    *lplpDDClipper = new ddshared::Clipper(this);
    return DD_OK;
  }

  HRESULT CreateSurface(LPDDSURFACEDESC d, LPDIRECTDRAWSURFACE* lplpDDSurface,
                        IUnknown*) override {
    if (ddshared::CheckDescription(d, lplpDDSurface) != DD_OK) return DDERR_INVALIDPARAMS;
    if (cooperativeLevel == 0) return DDERR_NOCOOPERATIVELEVELSET;
    Screen& s = TheScreen();
    const DWORD caps = d->ddsCaps.dwCaps;
    const DWORD bits = s.fullscreen ? modeBits : 32;

    if (caps & DDSCAPS_PRIMARYSURFACE) {
      const bool flipping = (caps & DDSCAPS_FLIP) != 0;
      if (flipping && !ddshared::ValidFlippingPrimary(*d)) return DDERR_INVALIDPARAMS;
      if (flipping && !s.fullscreen) return DDERR_NOEXCLUSIVEMODE;
      DWORD w = modeWidth, h = modeHeight;
      if (!s.fullscreen) {
        SDL_DisplayMode desktop{};
        int display = s.window ? SDL_GetWindowDisplayIndex(s.window) : 0;
        if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) != 0) {
          desktop.w = 640;
          desktop.h = 480;
        }
        w = static_cast<DWORD>(desktop.w);
        h = static_cast<DWORD>(desktop.h);
      }
      if (!EnsureRenderer(static_cast<int>(w), static_cast<int>(h))) return DDERR_GENERIC;
      auto* primary = new SdlSurface(SurfaceKind::Primary, caps | DDSCAPS_FRONTBUFFER, w, h, bits);
      primary->owner = this;
      if (s.fullscreen) primary->memory.assign(static_cast<size_t>(primary->pitch) * h, 0);
      if (flipping) {
        auto* back = new SdlSurface(
            SurfaceKind::BackBuffer,
            (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER, w, h,
            bits);
        back->memory.assign(static_cast<size_t>(back->pitch) * h, 0);
        back->refs = 0;  // held by the primary until someone fetches it
        back->owner = this;
        back->front = primary;
        primary->back = back;
      }
      *lplpDDSurface = primary;
      return DD_OK;
    }

    if (!ddshared::ValidOffScreenSize(*d)) return DDERR_INVALIDPARAMS;
    DWORD surfaceBits = bits;
    if (d->dwFlags & DDSD_PIXELFORMAT) {
      const DDPIXELFORMAT& pf = d->ddpfPixelFormat;
      if ((pf.dwFlags & DDPF_RGB) == 0 || !SupportedBits(pf.dwRGBBitCount))
        return DDERR_INVALIDPARAMS;
      surfaceBits = pf.dwRGBBitCount;
    }
    auto* surface = new (std::nothrow)
        SdlSurface(SurfaceKind::OffScreen, caps, d->dwWidth, d->dwHeight, surfaceBits);
    if (surface == nullptr) return DDERR_OUTOFMEMORY;
    surface->owner = this;
    try {
      surface->memory.assign(static_cast<size_t>(surface->pitch) * surface->height, 0);
    } catch (const std::bad_alloc&) {
      delete surface;
      return DDERR_OUTOFMEMORY;
    }
    *lplpDDSurface = surface;
    return DD_OK;
  }

  HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override {
    if (!ddshared::ValidCooperativeLevel(dwFlags)) return DDERR_INVALIDPARAMS;
    const bool fullscreen = (dwFlags & DDSCL_FULLSCREEN) != 0;
    SDL_Window* window = win32sdl::detail::WindowFor(hWnd);
    if (window == nullptr) return DDERR_INVALIDPARAMS;
    Screen& s = TheScreen();
    if (s.window != nullptr && s.window != window) DestroyRenderer();
    s.window = window;
    if (fullscreen) {
      if (modeBits == 0) {
        modeWidth = 640;
        modeHeight = 480;
        modeBits = 32;
      }
      EnterFullscreen(window, static_cast<int>(modeWidth), static_cast<int>(modeHeight));
    } else {
      LeaveFullscreen();
    }
    cooperativeLevel = dwFlags;
    if (s.renderer != nullptr)
      EnsureRenderer(static_cast<int>(modeWidth), static_cast<int>(modeHeight));
    return DD_OK;
  }

  // Any size at 32, 24, 16 or 15 bits: the texture carries the depth, so the
  // monitor's own depth does not matter. The mode takes effect with the
  // exclusive level (at once, when that is already set).
  HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp) override {
    if (dwWidth == 0 || dwHeight == 0 || dwWidth > 16384 || dwHeight > 16384 ||
        !SupportedBits(dwBpp))
      return DDERR_INVALIDMODE;
    modeWidth = dwWidth;
    modeHeight = dwHeight;
    modeBits = dwBpp;
    Screen& s = TheScreen();
    if (s.fullscreen && s.window != nullptr) {
      EnterFullscreen(s.window, static_cast<int>(dwWidth), static_cast<int>(dwHeight));
      if (s.renderer != nullptr) EnsureRenderer(static_cast<int>(dwWidth), static_cast<int>(dwHeight));
    }
    return DD_OK;
  }

  ULONG refs = 1;
  DWORD cooperativeLevel = 0;
  DWORD modeWidth = 640, modeHeight = 480, modeBits = 0;
};

}  // namespace

namespace win32sdl::detail {

void ReleaseScreenOf(SDL_Window* window) {
  Screen& s = TheScreen();
  if (s.window != window) return;
  DestroyRenderer();
  LeaveFullscreen();
  s.window = nullptr;
}

void EndOnPendingStopSignal() {
  if (pendingStop != 0) LeaveFullscreen();  // ends the process by the signal
}

bool ChangedModeDesktopSize(int* width, int* height) {
  if (!modeChanged || desktopWidth <= 0 || desktopHeight <= 0) return false;
  *width = desktopWidth;
  *height = desktopHeight;
  return true;
}

void MarkSurfacesLost() {
  for (SdlSurface* surface : TheScreen().surfaces) surface->lost = true;
}

}  // namespace win32sdl::detail

namespace win32sdl {
bool FullscreenIsExclusive() { return TheScreen().fullscreen && TheScreen().exclusiveMode; }

const char* RendererName() { return TheScreen().rendererName.c_str(); }

bool IsCpuRasteriser(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (strcasestr(glRenderer, name) != nullptr) return true;
  return false;
}
}  // namespace win32sdl

HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter) {
  if (lplpDD == nullptr) return DDERR_INVALIDPARAMS;
  *lplpDD = nullptr;
  if (lpGUID != nullptr || pUnkOuter != nullptr) return DDERR_INVALIDPARAMS;
  if (!win32sdl::detail::EnsureVideo()) return DDERR_GENERIC;
  *lplpDD = new SdlDirectDraw();
  return DD_OK;
}
