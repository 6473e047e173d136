// What the DirectDraw layers over plain memory share, whatever shows their
// pictures (SDL2 in win32_sdl, the page's canvas in platform/web): the
// clipper, the surfaces' padded rows, the lock, and the checks of a surface
// description. Not for use outside platform/.
#pragma once

#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

#include "platform/api/windows_api.h"

namespace ddshared {

// A clipper only remembers its window; the layers clip to the window anyway.
// Every live one is in Clippers(), so that releasing the DirectDraw object
// that made it can free it, as DirectDraw does.
class Clipper final : public IDirectDrawClipper {
 public:
  explicit Clipper(const void* maker) : owner(maker) { Clippers().insert(this); }
  ~Clipper() { Clippers().erase(this); }
  static std::set<Clipper*>& Clippers() {
    static std::set<Clipper*> all;
    return all;
  }
  // Frees every clipper that `maker` made.
  static void FreeAllOf(const void* maker) {
    std::vector<Clipper*> made;
    for (Clipper* clipper : Clippers())
      if (clipper->owner == maker) made.push_back(clipper);
    for (Clipper* clipper : made) delete clipper;
  }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetHWnd(DWORD, HWND hWnd) override {
    window = hWnd;
    return DD_OK;
  }
  ULONG refs = 1;
  HWND window = nullptr;
  const void* owner;  // the DirectDraw object that made it
};

// Rows start on 64-byte boundaries with room to spare, as display memory
// often does; nothing may assume pitch == row.
inline LONG PaddedPitch(DWORD rowBytes) { return static_cast<LONG>((rowBytes + 63) / 64 * 64 + 64); }

// Whether `r` is a non-empty rectangle inside width x height.
inline bool InsideSurface(const RECT& r, LONG width, LONG height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
         r.top < r.bottom;
}

// A surface's memory as Lock hands it out.
struct SurfaceMemory {
  DWORD width, height;
  LONG pitch;
  DWORD bytesPerPixel;
  uint8_t* memory;
  DDPIXELFORMAT format;
  DWORD caps;
};

// Fills the lock description for `rect` (null: the whole surface), after
// the checks every Lock makes: a description of the right size and a
// rectangle inside the surface.
inline HRESULT DescribeLock(const SurfaceMemory& m, LPRECT rect, LPDDSURFACEDESC d) {
  if (d == nullptr || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  size_t offset = 0;
  if (rect != nullptr) {
    if (!InsideSurface(*rect, static_cast<LONG>(m.width), static_cast<LONG>(m.height)))
      return DDERR_INVALIDPARAMS;
    offset = static_cast<size_t>(rect->top) * static_cast<size_t>(m.pitch) +
             static_cast<size_t>(rect->left) * m.bytesPerPixel;
  }
  std::memset(d, 0, sizeof(DDSURFACEDESC));
  d->dwSize = sizeof(DDSURFACEDESC);
  d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
  d->dwWidth = m.width;
  d->dwHeight = m.height;
  d->lPitch = m.pitch;
  d->lpSurface = m.memory + offset;
  d->ddpfPixelFormat = m.format;
  d->ddsCaps.dwCaps = m.caps;
  return DD_OK;
}

// The reference counting of a surface that may have a back buffer attached
// (a flipping primary) or be one: `Surface` has refs, back and front. The
// primary holds its back buffer, which goes with it once nobody else holds
// it; a back buffer whose count reaches 0 stays while its primary is there.
template <class Surface>
ULONG ReleaseSurface(Surface* surface) {
  if (surface->refs == 0) return 0;
  const ULONG left = --surface->refs;
  if (left == 0) {
    if (surface->back != nullptr) {
      surface->back->front = nullptr;
      if (surface->back->refs == 0) delete surface->back;
      surface->back = nullptr;
    }
    if (surface->front != nullptr) return 0;  // still attached
    delete surface;
  }
  return left;
}

// GetAttachedSurface: the back buffer, for DDSCAPS_BACKBUFFER.
template <class Surface>
HRESULT AttachedBackBuffer(Surface* back, LPDDSCAPS caps, IDirectDrawSurface** out) {
  if (caps == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
  if (back == nullptr || (caps->dwCaps & DDSCAPS_BACKBUFFER) == 0) return DDERR_NOTFOUND;
  ++back->refs;
  *out = back;
  return DD_OK;
}

// GetPixelFormat: the format, into a description of the right size.
inline HRESULT CopyPixelFormat(const DDPIXELFORMAT& format, LPDDPIXELFORMAT out) {
  if (out == nullptr || out->dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPARAMS;
  *out = format;
  return DD_OK;
}

// CreateSurface's checks of the description, before anything is made.
inline HRESULT CheckDescription(const DDSURFACEDESC* d, const LPDIRECTDRAWSURFACE* out) {
  if (d == nullptr || out == nullptr || d->dwSize != sizeof(DDSURFACEDESC) ||
      (d->dwFlags & DDSD_CAPS) == 0)
    return DDERR_INVALIDPARAMS;
  return DD_OK;
}

// A flipping primary needs a back buffer count of at least one and a complex
// surface; an off-screen surface a width and a height of 1..16384.
inline bool ValidFlippingPrimary(const DDSURFACEDESC& d) {
  return (d.dwFlags & DDSD_BACKBUFFERCOUNT) != 0 && d.dwBackBufferCount >= 1 &&
         (d.ddsCaps.dwCaps & DDSCAPS_COMPLEX) != 0;
}
inline bool ValidOffScreenSize(const DDSURFACEDESC& d) {
  return (d.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) == (DDSD_WIDTH | DDSD_HEIGHT) && d.dwWidth != 0 &&
         d.dwHeight != 0 && d.dwWidth <= 16384 && d.dwHeight <= 16384;
}

// SetCooperativeLevel's flags: full screen with exclusive, or normal.
inline bool ValidCooperativeLevel(DWORD flags) {
  const bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
  if (fullscreen != ((flags & DDSCL_EXCLUSIVE) != 0)) return false;
  return fullscreen || (flags & DDSCL_NORMAL) != 0;
}

}  // namespace ddshared
