// The DirectDraw subset over memory: every rule of the object, its surfaces
// and its clipper, with the presenter of the back end doing what only it can.
#include "platform/ddraw/ddraw_memory.h"

#include "platform/api/seam.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <utility>

namespace ddmem {
namespace {

CallWatcher*& TheWatcher() {
  static CallWatcher* watcher = nullptr;
  return watcher;
}

// No exception leaves a call (platform/api/seam.h): memory that cannot be
// had for a container the call fills is DDERR_OUTOFMEMORY, a presenter's
// (or a watcher's) own exception DDERR_GENERIC.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
  return seam::Answer(HRESULT{DDERR_OUTOFMEMORY}, HRESULT{DDERR_GENERIC}, body);
}

// What the watcher, if any, answers to a call before it runs.
HRESULT Announced(const char* call, std::initializer_list<intptr_t> args) noexcept {
  CallWatcher* watcher = TheWatcher();
  if (watcher == nullptr) return DD_OK;
  return Guarded([&] { return watcher->Called(call, args); });
}

template <typename T>
intptr_t I(T value) {
  return ddmem::AsInteger(value);
}

class MemoryDirectDraw;
class MemoryClipper;

enum class Kind { Primary, BackBuffer, OffScreen };

// Every live object, so that releasing the DirectDraw object frees what it
// made and a pointer handed in is known to be ours.
struct Objects {
  std::set<Surface*> surfaces;
  std::set<MemoryClipper*> clippers;
  std::set<MemoryDirectDraw*> directDraws;
};

Objects& Live() {
  static Objects objects;
  return objects;
}

// SetCooperativeLevel's flags: full screen with exclusive, or normal.
bool ValidCooperativeLevel(DWORD flags) {
  const bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
  if (fullscreen != ((flags & DDSCL_EXCLUSIVE) != 0)) return false;
  return fullscreen || (flags & DDSCL_NORMAL) != 0;
}

bool ValidSize(DWORD width, DWORD height) {
  return width != 0 && height != 0 && width <= kMaxSide && height <= kMaxSide;
}

// A clipper only remembers its window: the presenters clip to the window anyway.
class MemoryClipper final : public IDirectDrawClipper {
 public:
  explicit MemoryClipper(const void* maker) : owner(maker) { Live().clippers.insert(this); }
  ~MemoryClipper() { Live().clippers.erase(this); }
  ULONG Release() override {
    if (FAILED(Announced("Release", {I(this)}))) return refs;
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetHWnd(DWORD dwFlags, HWND hWnd) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("SetHWnd", {I(this), I(dwFlags), I(hWnd)});
      if (FAILED(announced)) return announced;
      window = hWnd;
      return DD_OK;
    });
  }
  ULONG refs = 1;
  HWND window = nullptr;
  const void* owner;  // the DirectDraw object that made it
};

}  // namespace

class Surface final : public IDirectDrawSurface {
 public:
  Surface(Kind kind, DWORD caps, DWORD width, DWORD height, DWORD bits, const void* owner)
      : kind(kind), caps(caps), width(width), height(height), bits(bits), owner(owner) {
    Live().surfaces.insert(this);
  }
  ~Surface() {
    ThePresenter().Forget(this);
    Live().surfaces.erase(this);
  }

  bool Allocate() {
    try {
      return ThePresenter().NewMemory(width, height, bits, &memory, &pitch);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // The primary holds its back buffer, which goes with it once nobody else
  // holds it; a back buffer whose count reaches 0 stays while its primary is there.
  ULONG Release() override {
    if (FAILED(Announced("Release", {I(this)}))) return refs;
    if (refs == 0) return 0;
    const ULONG left = --refs;
    if (left == 0) {
      if (back != nullptr) {
        back->front = nullptr;
        if (back->refs == 0) delete back;
        back = nullptr;
      }
      if (front != nullptr) return 0;  // still attached
      delete this;
    }
    return left;
  }

  HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect,
              DWORD dwFlags, LPDDBLTFX lpDDBltFx) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("Blt", {I(this), I(lpDestRect), I(lpDDSrcSurface),
                                                  I(lpSrcRect), I(dwFlags), I(lpDDBltFx)});
      if (FAILED(announced)) return announced;
      if (kind != Kind::Primary) return DDERR_UNSUPPORTED;
      Surface* source = Known(lpDDSrcSurface);
      if (source == nullptr) return DDERR_INVALIDPARAMS;
      if (lost || source->lost) return DDERR_SURFACELOST;
      if (locked || source->locked) return DDERR_SURFACEBUSY;
      RECT src{0, 0, static_cast<LONG>(source->width), static_cast<LONG>(source->height)};
      if (lpSrcRect != nullptr) {
        if (!InsideSurface(*lpSrcRect, src.right, src.bottom)) return DDERR_INVALIDPARAMS;
        src = *lpSrcRect;
      }
      if (lpDestRect != nullptr &&
          (lpDestRect->left >= lpDestRect->right || lpDestRect->top >= lpDestRect->bottom))
        return DD_OK;  // nothing to show
      return ThePresenter().Show(source->Current(), src, lpDestRect, source);
    });
  }

  // The buffers change places, except one placed in the window's memory:
  // that stays the back buffer, and the window shows it.
  HRESULT Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride, DWORD dwFlags) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced =
          Announced("Flip", {I(this), I(lpDDSurfaceTargetOverride), I(dwFlags)});
      if (FAILED(announced)) return announced;
      if (kind != Kind::Primary || back == nullptr) return DDERR_NOTFLIPPABLE;
      if (lost || back->lost) return DDERR_SURFACELOST;
      if (locked || back->locked) return DDERR_SURFACEBUSY;
      const RECT whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
      if (back->window != nullptr)
        return ThePresenter().Show(back->Current(), whole, nullptr, back);
      std::swap(memory, back->memory);
      std::swap(pitch, back->pitch);
      return ThePresenter().Show(Current(), whole, nullptr, back);
    });
  }

  HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps,
                             IDirectDrawSurface** lplpDDAttachedSurface) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced =
          Announced("GetAttachedSurface", {I(this), I(lpDDSCaps), I(lplpDDAttachedSurface)});
      if (FAILED(announced)) return announced;
      if (lpDDSCaps == nullptr || lplpDDAttachedSurface == nullptr) return DDERR_INVALIDPARAMS;
      if (back == nullptr || (lpDDSCaps->dwCaps & DDSCAPS_BACKBUFFER) == 0) return DDERR_NOTFOUND;
      ++back->refs;
      *lplpDDAttachedSurface = back;
      return DD_OK;
    });
  }

  HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("GetPixelFormat", {I(this), I(lpDDPixelFormat)});
      if (FAILED(announced)) return announced;
      if (lpDDPixelFormat == nullptr || lpDDPixelFormat->dwSize != sizeof(DDPIXELFORMAT))
        return DDERR_INVALIDPARAMS;
      *lpDDPixelFormat = format;
      return DD_OK;
    });
  }

  HRESULT IsLost() override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("IsLost", {I(this)});
      if (FAILED(announced)) return announced;
      return lost ? DDERR_SURFACELOST : DD_OK;
    });
  }

  HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC d, DWORD dwFlags, HANDLE hEvent) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced =
          Announced("Lock", {I(this), I(lpDestRect), I(d), I(dwFlags), I(hEvent)});
      if (FAILED(announced)) return announced;
      if (d == nullptr || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
      if (lost) return DDERR_SURFACELOST;
      if (locked) return DDERR_SURFACEBUSY;
      const Picture p = Current();
      size_t offset = 0;
      if (lpDestRect != nullptr) {
        if (!InsideSurface(*lpDestRect, static_cast<LONG>(width), static_cast<LONG>(height)))
          return DDERR_INVALIDPARAMS;
        offset = static_cast<size_t>(lpDestRect->top) * static_cast<size_t>(p.pitch) +
                 static_cast<size_t>(lpDestRect->left) * BytesPerPixel(bits);
      }
      std::memset(d, 0, sizeof(DDSURFACEDESC));
      d->dwSize = sizeof(DDSURFACEDESC);
      d->dwFlags =
          DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
      d->dwWidth = width;
      d->dwHeight = height;
      d->lPitch = p.pitch;
      d->lpSurface = p.pixels + offset;
      d->ddpfPixelFormat = format;
      d->ddsCaps.dwCaps = caps;
      locked = true;
      return DD_OK;
    });
  }

  HRESULT Restore() override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("Restore", {I(this)});
      if (FAILED(announced)) return announced;
      lost = false;
      return DD_OK;
    });
  }

  HRESULT SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("SetClipper", {I(this), I(lpDDClipper)});
      if (FAILED(announced)) return announced;
      clipper = lpDDClipper;
      return DD_OK;
    });
  }

  HRESULT Unlock(LPVOID lpSurfaceData) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("Unlock", {I(this), I(lpSurfaceData)});
      if (FAILED(announced)) return announced;
      if (!locked) return DDERR_NOTLOCKED;
      locked = false;
      return DD_OK;
    });
  }

  // The memory Lock hands out: the window's where placed, else its own.
  Picture Current() const {
    if (window != nullptr) return Picture{window, windowPitch, width, height, bits};
    return Picture{const_cast<uint8_t*>(memory.data()), pitch, width, height, bits};
  }

  static Surface* Known(const IDirectDrawSurface* s) {
    for (Surface* surface : Live().surfaces)
      if (surface == s) return surface;
    return nullptr;
  }

  Kind kind;
  DWORD caps;
  DWORD width, height, bits;
  DDPIXELFORMAT format = FormatFor(bits);
  std::vector<uint8_t> memory;
  LONG pitch = 0;
  uint8_t* window = nullptr;  // the window's memory, where placed
  LONG windowPitch = 0;
  bool locked = false;
  bool lost = false;
  Surface* back = nullptr;   // the primary's back buffer
  Surface* front = nullptr;  // the back buffer's primary
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  ULONG refs = 1;
  const void* owner;  // the DirectDraw object that made it
};

namespace {

void CopyRows(uint8_t* to, LONG toPitch, const uint8_t* from, LONG fromPitch, size_t rowBytes,
              DWORD rows) {
  for (DWORD y = 0; y < rows; ++y)
    std::memcpy(to + static_cast<size_t>(y) * toPitch, from + static_cast<size_t>(y) * fromPitch,
                rowBytes);
}

class MemoryDirectDraw final : public IDirectDraw {
 public:
  MemoryDirectDraw() { Live().directDraws.insert(this); }
  ~MemoryDirectDraw() { Live().directDraws.erase(this); }

  // Releasing the object gives the display back and frees every surface and
  // clipper it made that is still held, as DirectDraw does.
  ULONG Release() override {
    if (FAILED(Announced("Release", {I(this)}))) return refs;
    const ULONG left = --refs;
    if (left == 0) FreeWithEverythingMade();
    return left;
  }

  // Allocates nothing, so that a Release always frees: each object leaves
  // the set as it goes, behind the place the walk has reached.
  void FreeWithEverythingMade() {
    for (auto it = Live().surfaces.begin(); it != Live().surfaces.end();) {
      Surface* surface = *it++;
      if (surface->owner == this) delete surface;
    }
    for (auto it = Live().clippers.begin(); it != Live().clippers.end();) {
      MemoryClipper* clipper = *it++;
      if (clipper->owner == this) delete clipper;
    }
    ThePresenter().Close();
    delete this;
  }

  HRESULT CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper,
                        IUnknown* pUnkOuter) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced =
          Announced("CreateClipper", {I(this), I(dwFlags), I(lplpDDClipper), I(pUnkOuter)});
      if (FAILED(announced)) return announced;
      if (lplpDDClipper == nullptr) return DDERR_INVALIDPARAMS;
      *lplpDDClipper = new (std::nothrow) MemoryClipper(this);
      return *lplpDDClipper != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
    });
  }

  HRESULT CreateSurface(LPDDSURFACEDESC d, LPDIRECTDRAWSURFACE* lplpDDSurface,
                        IUnknown* pUnkOuter) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced =
          Announced("CreateSurface", {I(this), I(d), I(lplpDDSurface), I(pUnkOuter)});
      if (FAILED(announced)) return announced;
      if (d == nullptr || lplpDDSurface == nullptr || d->dwSize != sizeof(DDSURFACEDESC) ||
          (d->dwFlags & DDSD_CAPS) == 0)
        return DDERR_INVALIDPARAMS;
      *lplpDDSurface = nullptr;
      if (!levelSet) return DDERR_NOCOOPERATIVELEVELSET;
      const DWORD caps = d->ddsCaps.dwCaps;
      // The display's mode in full screen, the desktop in a window.
      const Mode display = fullscreen ? mode : ThePresenter().Desktop();

      if (caps & DDSCAPS_PRIMARYSURFACE) {
        const bool flipping = (caps & DDSCAPS_FLIP) != 0;
        // A flipping primary: a back buffer count of at least one, a complex
        // surface, and the exclusive level.
        if (flipping && ((d->dwFlags & DDSD_BACKBUFFERCOUNT) == 0 || d->dwBackBufferCount < 1 ||
                         (caps & DDSCAPS_COMPLEX) == 0))
          return DDERR_INVALIDPARAMS;
        if (flipping && !fullscreen) return DDERR_NOEXCLUSIVEMODE;
        auto* primary = Make(Kind::Primary, caps | DDSCAPS_FRONTBUFFER, display);
        if (primary == nullptr) return DDERR_OUTOFMEMORY;
        if (flipping) {
          auto* back =
              Make(Kind::BackBuffer,
                   (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER,
                   display);
          if (back == nullptr) {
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

      // An off-screen surface: a width and a height of 1..16384, in the
      // display's format or an RGB one of a depth offered.
      if ((d->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
          !ValidSize(d->dwWidth, d->dwHeight))
        return DDERR_INVALIDPARAMS;
      Mode wanted{d->dwWidth, d->dwHeight, display.format};
      if (d->dwFlags & DDSD_PIXELFORMAT) {
        const DDPIXELFORMAT& pf = d->ddpfPixelFormat;
        if ((pf.dwFlags & DDPF_RGB) == 0 || !ThePresenter().OffersBits(pf.dwRGBBitCount))
          return DDERR_INVALIDPARAMS;
        wanted.format = FormatFor(pf.dwRGBBitCount);
      }
      auto* surface = Make(Kind::OffScreen, caps, wanted);
      if (surface == nullptr) return DDERR_OUTOFMEMORY;
      *lplpDDSurface = surface;
      return DD_OK;
    });
  }

  HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced = Announced("SetCooperativeLevel", {I(this), I(hWnd), I(dwFlags)});
      if (FAILED(announced)) return announced;
      // A level is set on a window: there is no desktop to draw on without one.
      if (!ValidCooperativeLevel(dwFlags) || hWnd == nullptr) return DDERR_INVALIDPARAMS;
      const bool wantFullscreen = (dwFlags & DDSCL_FULLSCREEN) != 0;
      if (wantFullscreen && !modeSet) mode = ThePresenter().DefaultMode();
      const HRESULT set = ThePresenter().SetLevel(hWnd, wantFullscreen, mode);
      if (FAILED(set)) return set;
      window = hWnd;
      fullscreen = wantFullscreen;
      levelSet = true;
      return DD_OK;
    });
  }

  // The mode takes effect with the exclusive level (at once, when that is
  // already set).
  HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp) override {
    return Guarded([&]() -> HRESULT {
      const HRESULT announced =
          Announced("SetDisplayMode", {I(this), I(dwWidth), I(dwHeight), I(dwBpp)});
      if (FAILED(announced)) return announced;
      // A mode's depth is 8, 16, 24 or 32 bits (a 5-5-5 mode is a 16-bit one);
      // which of them the presenter offers is its own.
      const bool modeDepth = dwBpp == 8 || dwBpp == 16 || dwBpp == 24 || dwBpp == 32;
      if (!ValidSize(dwWidth, dwHeight) || !modeDepth || !ThePresenter().OffersBits(dwBpp))
        return DDERR_INVALIDMODE;
      mode = Mode{dwWidth, dwHeight, FormatFor(dwBpp)};
      modeSet = true;
      if (fullscreen) return ThePresenter().SetLevel(window, true, mode);
      return DD_OK;
    });
  }

  Surface* Make(Kind kind, DWORD caps, const Mode& m) {
    auto* surface =
        new (std::nothrow) Surface(kind, caps, m.width, m.height, m.format.dwRGBBitCount, this);
    if (surface == nullptr) return nullptr;
    surface->format = m.format;
    if (!surface->Allocate()) {
      delete surface;
      return nullptr;
    }
    return surface;
  }

  ULONG refs = 1;
  bool levelSet = false;
  bool fullscreen = false;
  HWND window = nullptr;
  bool modeSet = false;
  Mode mode;
};

}  // namespace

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
  } else if (bits == 8) {
    f.dwFlags = DDPF_PALETTEINDEXED8;
  } else {
    f.dwRBitMask = 0xFF0000;
    f.dwGBitMask = 0x00FF00;
    f.dwBBitMask = 0x0000FF;
  }
  return f;
}

bool Presenter::NewMemory(DWORD width, DWORD height, DWORD bits, std::vector<uint8_t>* bytes,
                          LONG* pitch) {
  *pitch = PaddedPitch(width * BytesPerPixel(bits));
  bytes->assign(static_cast<size_t>(*pitch) * height, 0);
  return true;
}

void PlaceInWindow(Surface& surface, uint8_t* pixels, LONG pitch) {
  if (surface.window == pixels && surface.windowPitch == pitch) return;
  TakeOutOfWindow(surface);
  CopyRows(pixels, pitch, surface.memory.data(), surface.pitch,
           static_cast<size_t>(surface.width) * BytesPerPixel(surface.bits), surface.height);
  surface.window = pixels;
  surface.windowPitch = pitch;
}

void TakeOutOfWindow(Surface& surface) {
  if (surface.window == nullptr) return;
  CopyRows(surface.memory.data(), surface.pitch, surface.window, surface.windowPitch,
           static_cast<size_t>(surface.width) * BytesPerPixel(surface.bits), surface.height);
  surface.window = nullptr;
  surface.windowPitch = 0;
}

bool IsPlaced(const Surface& surface) { return surface.window != nullptr; }

Picture PictureOf(const Surface& surface) { return surface.Current(); }

void MarkAllLost() {
  for (Surface* surface : Live().surfaces) surface->lost = true;
}

void WatchCalls(CallWatcher* watcher) { TheWatcher() = watcher; }

bool FindPicture(const IDirectDrawSurface* surface, Picture* picture) {
  Surface* known = Surface::Known(surface);
  if (known == nullptr) return false;
  *picture = known->Current();
  return true;
}

void FreeEverything() {
  while (!Live().directDraws.empty()) (*Live().directDraws.begin())->FreeWithEverythingMade();
  while (!Live().surfaces.empty()) delete *Live().surfaces.begin();
  while (!Live().clippers.empty()) delete *Live().clippers.begin();
}

}  // namespace ddmem

HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter) {
  return ddmem::Guarded([&]() -> HRESULT {
    ddmem::Presenter& presenter = ddmem::ThePresenter();  // which may set a watcher
    const HRESULT announced = ddmem::Announced(
        "DirectDrawCreate", {ddmem::I(lpGUID), ddmem::I(lplpDD), ddmem::I(pUnkOuter)});
    if (FAILED(announced)) return announced;
    if (lplpDD == nullptr) return DDERR_INVALIDPARAMS;
    *lplpDD = nullptr;
    if (lpGUID != nullptr || pUnkOuter != nullptr) return DDERR_INVALIDPARAMS;
    if (!presenter.Open()) return DDERR_GENERIC;
    *lplpDD = new (std::nothrow) ddmem::MemoryDirectDraw();
    return *lplpDD != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
  });
}
