// The DirectDraw subset over the page's canvas.
//
// The display is 32 bits per pixel (words 0x00RRGGBB), at any size the show
// asks for; surfaces are plain memory with a pitch wider than their rows.
// Putting a surface on screen (Flip in full screen, Blt in a window) turns
// its rows into the canvas's RGBA bytes and hands them to the page, then
// waits for the page's next animation frame: the frame loop yields to the
// browser once per presented frame and runs at the display's rate, the way a
// flip waits for the vertical blank. Full screen is the browser's, with the
// 4:3 picture letterboxed by the page; in a window the canvas is the client
// area, scaled with the browser's window by the page.
#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "platform/web/win32_web.h"
#include "platform/win32/ddraw_shared.h"
#include "platform/web/win32_web_internal.h"

namespace {

constexpr DWORD kDisplayBits = 32;

DDPIXELFORMAT DisplayFormat() {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = DDPF_RGB;
  f.dwRGBBitCount = kDisplayBits;
  f.dwRBitMask = 0xFF0000;
  f.dwGBitMask = 0x00FF00;
  f.dwBBitMask = 0x0000FF;
  return f;
}

// The canvas's bytes for one frame, made again on each presentation.
std::vector<uint8_t>& CanvasPixels() {
  static std::vector<uint8_t> pixels;
  return pixels;
}

// Rows of 0x??RRGGBB words to R, G, B, 255 bytes; the top byte is not shown.
void ToCanvasBytes(const uint8_t* memory, LONG pitch, int x, int y, int width, int height,
                   uint8_t* out) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* source = memory + static_cast<size_t>(y + row) * pitch + static_cast<size_t>(x) * 4;
    uint32_t* destination = reinterpret_cast<uint32_t*>(out) + static_cast<size_t>(row) * width;
    for (int i = 0; i < width; ++i) {
      uint32_t v;
      std::memcpy(&v, source + 4 * i, 4);
      destination[i] = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    }
  }
}

bool frameWait = true;

class WebSurface;

struct Screen {
  bool fullscreen = false;
  bool level = false;  // a cooperative level was set
  std::set<WebSurface*> surfaces;
};

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

enum class SurfaceKind { Primary, BackBuffer, OffScreen };


class WebSurface final : public IDirectDrawSurface {
 public:
  WebSurface(SurfaceKind kind, DWORD caps, DWORD width, DWORD height, const void* owner)
      : kind(kind), caps(caps), width(width), height(height), owner(owner) {
    pitch = ddshared::PaddedPitch(width * 4);
    TheScreen().surfaces.insert(this);
  }
  ~WebSurface() { TheScreen().surfaces.erase(this); }

  bool Allocate() {
    try {
      memory.assign(static_cast<size_t>(pitch) * height, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  ULONG Release() override { return ddshared::ReleaseSurface(this); }

  HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect, DWORD,
              LPDDBLTFX) override {
    if (kind != SurfaceKind::Primary) return DDERR_UNSUPPORTED;
    auto* source = dynamic_cast<WebSurface*>(lpDDSrcSurface);
    if (source == nullptr || source->memory.empty()) return DDERR_INVALIDPARAMS;
    if (locked || source->locked) return DDERR_SURFACEBUSY;
    RECT src{0, 0, static_cast<LONG>(source->width), static_cast<LONG>(source->height)};
    if (lpSrcRect != nullptr) {
      const RECT& r = *lpSrcRect;
      if (!ddshared::InsideSurface(r, src.right, src.bottom)) return DDERR_INVALIDPARAMS;
      src = r;
    }
    // The destination is the client area, whose scaling is the page's.
    if (lpDestRect != nullptr &&
        (lpDestRect->left >= lpDestRect->right || lpDestRect->top >= lpDestRect->bottom))
      return DD_OK;
    return source->Show(src);
  }

  HRESULT Flip(IDirectDrawSurface*, DWORD) override {
    if (kind != SurfaceKind::Primary || back == nullptr) return DDERR_NOTFLIPPABLE;
    if (locked || back->locked) return DDERR_SURFACEBUSY;
    std::swap(memory, back->memory);
    return Show(RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)});
  }

  HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps,
                             IDirectDrawSurface** lplpDDAttachedSurface) override {
    return ddshared::AttachedBackBuffer(back, lpDDSCaps, lplpDDAttachedSurface);
  }

  HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override {
    return ddshared::CopyPixelFormat(DisplayFormat(), lpDDPixelFormat);
  }

  // The page never takes a surface's memory away.
  HRESULT IsLost() override { return DD_OK; }
  HRESULT Restore() override { return DD_OK; }

  HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC d, DWORD, HANDLE) override {
    if (d == nullptr || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    if (locked) return DDERR_SURFACEBUSY;
    if (memory.empty()) return DDERR_OUTOFMEMORY;
    const HRESULT described = ddshared::DescribeLock(
        {width, height, pitch, kDisplayBits / 8, memory.data(), DisplayFormat(), caps}, lpDestRect, d);
    if (described == DD_OK) locked = true;
    return described;
  }

  HRESULT SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override {
    clipper = lpDDClipper;
    return DD_OK;
  }

  HRESULT Unlock(LPVOID) override {
    if (!locked) return DDERR_NOTLOCKED;
    locked = false;
    return DD_OK;
  }

  // This surface's rectangle on the canvas, then the page's turn until its
  // next frame.
  HRESULT Show(const RECT& r) {
    if (win32web::DisplayWindow() == nullptr) return DDERR_SURFACELOST;
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t>& pixels = CanvasPixels();
    try {
      pixels.resize(static_cast<size_t>(w) * h * 4);
    } catch (const std::bad_alloc&) {
      return DDERR_OUTOFMEMORY;
    }
    ToCanvasBytes(memory.data(), pitch, r.left, r.top, w, h, pixels.data());
    if (web_Present(pixels.data(), w, h) == 0) return DDERR_SURFACELOST;
    win32web::NotePresented();
    if (frameWait) web_WaitForFrame();
    return DD_OK;
  }

  SurfaceKind kind;
  DWORD caps;
  DWORD width, height;
  LONG pitch = 0;
  std::vector<uint8_t> memory;
  bool locked = false;
  WebSurface* back = nullptr;   // the primary's back buffer
  WebSurface* front = nullptr;  // the back buffer's primary
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  ULONG refs = 1;
  const void* owner;
};

class WebDirectDraw final : public IDirectDraw {
 public:
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) {
      // Releasing the object gives the display back and frees every surface
      // and clipper it made, as DirectDraw does.
      std::vector<WebSurface*> surfaces;
      for (WebSurface* surface : TheScreen().surfaces)
        if (surface->owner == this) surfaces.push_back(surface);
      for (WebSurface* surface : surfaces) delete surface;
      ddshared::Clipper::FreeAllOf(this);
      if (TheScreen().fullscreen) web_SetFullscreen(0);
      TheScreen().fullscreen = false;
      TheScreen().level = false;
      delete this;
    }
    return left;
  }

  HRESULT CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown*) override {
    if (lplpDDClipper == nullptr) return DDERR_INVALIDPARAMS;
    *lplpDDClipper = new (std::nothrow) ddshared::Clipper(this);
    return *lplpDDClipper != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
  }

  HRESULT CreateSurface(LPDDSURFACEDESC d, LPDIRECTDRAWSURFACE* lplpDDSurface,
                        IUnknown*) override {
    if (ddshared::CheckDescription(d, lplpDDSurface) != DD_OK) return DDERR_INVALIDPARAMS;
    *lplpDDSurface = nullptr;
    Screen& s = TheScreen();
    if (!s.level) return DDERR_NOCOOPERATIVELEVELSET;
    const DWORD caps = d->ddsCaps.dwCaps;

    if (caps & DDSCAPS_PRIMARYSURFACE) {
      const bool flipping = (caps & DDSCAPS_FLIP) != 0;
      if (flipping && !ddshared::ValidFlippingPrimary(*d)) return DDERR_INVALIDPARAMS;
      if (flipping && !s.fullscreen) return DDERR_NOEXCLUSIVEMODE;
      auto* primary = new (std::nothrow)
          WebSurface(SurfaceKind::Primary, caps | DDSCAPS_FRONTBUFFER, modeWidth, modeHeight, this);
      if (primary == nullptr || !primary->Allocate()) {
        delete primary;
        return DDERR_OUTOFMEMORY;
      }
      if (flipping) {
        auto* back = new (std::nothrow) WebSurface(
            SurfaceKind::BackBuffer,
            (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER,
            modeWidth, modeHeight, this);
        if (back == nullptr || !back->Allocate()) {
          delete back;
          delete primary;
          return DDERR_OUTOFMEMORY;
        }
        back->refs = 0;  // held by the primary until someone fetches it
        back->front = primary;
        primary->back = back;
      }
      *lplpDDSurface = primary;
      return DD_OK;
    }

    if (!ddshared::ValidOffScreenSize(*d)) return DDERR_INVALIDPARAMS;
    if ((d->dwFlags & DDSD_PIXELFORMAT) != 0 &&
        ((d->ddpfPixelFormat.dwFlags & DDPF_RGB) == 0 ||
         d->ddpfPixelFormat.dwRGBBitCount != kDisplayBits))
      return DDERR_INVALIDPARAMS;
    auto* surface = new (std::nothrow)
        WebSurface(SurfaceKind::OffScreen, caps, d->dwWidth, d->dwHeight, this);
    if (surface == nullptr || !surface->Allocate()) {
      delete surface;
      return DDERR_OUTOFMEMORY;
    }
    *lplpDDSurface = surface;
    return DD_OK;
  }

  HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override {
    if (!ddshared::ValidCooperativeLevel(dwFlags)) return DDERR_INVALIDPARAMS;
    const bool fullscreen = (dwFlags & DDSCL_FULLSCREEN) != 0;
    if (hWnd == nullptr || hWnd != win32web::DisplayWindow()) return DDERR_INVALIDPARAMS;
    Screen& s = TheScreen();
    if (fullscreen != s.fullscreen) web_SetFullscreen(fullscreen ? 1 : 0);
    s.fullscreen = fullscreen;
    s.level = true;
    return DD_OK;
  }

  // Any size, at the display's 32 bits only.
  HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp) override {
    if (dwWidth == 0 || dwHeight == 0 || dwWidth > 16384 || dwHeight > 16384 ||
        dwBpp != kDisplayBits)
      return DDERR_INVALIDMODE;
    modeWidth = dwWidth;
    modeHeight = dwHeight;
    return DD_OK;
  }

  ULONG refs = 1;
  // The primary's size: the mode's in full screen; in a window the page
  // shows only what is blitted, so the size is the frame's.
  DWORD modeWidth = 640, modeHeight = 480;
};

}  // namespace

void win32web::SetFrameWait(bool wait) { frameWait = wait; }

HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter) {
  if (lplpDD == nullptr) return DDERR_INVALIDPARAMS;
  *lplpDD = nullptr;
  if (lpGUID != nullptr || pUnkOuter != nullptr) return DDERR_INVALIDPARAMS;
  *lplpDD = new (std::nothrow) WebDirectDraw();
  return *lplpDD != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
}
