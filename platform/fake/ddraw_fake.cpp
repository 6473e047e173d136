// The recording double's DirectDraw: the one DirectDraw over memory, with a
// presenter that records every call (with the fields of the structures
// handed in that matter), answers from the script, offers the accepted
// depths and the scripted desktop, and keeps what reached the screen.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/ddraw/ddraw_memory.h"
#include "platform/fake/fake_record.h"
#include "platform/windowless/windowless.h"

namespace win32fake {
namespace {

using detail::Record;
using detail::TheDisplay;

constexpr DWORD kDesktopWidth = 1024;
constexpr DWORD kDesktopHeight = 768;

template <typename T>
T* As(intptr_t value) {
  return reinterpret_cast<T*>(value);
}

std::vector<intptr_t> RectFields(const RECT* r) {
  if (!r) return {-1, -1, -1, -1};
  return {r->left, r->top, r->right, r->bottom};
}

// The show zeroes a surface description before filling it in: the fields
// recorded, then the count of the fields it does not name that are not zero.
std::vector<intptr_t> DescriptionFields(const DDSURFACEDESC* d) {
  if (d == nullptr) return {};
  const DDPIXELFORMAT& pf = d->ddpfPixelFormat;
  const DWORD others[] = {static_cast<DWORD>(d->lPitch),
                          d->dwMipMapCount,
                          d->dwAlphaBitDepth,
                          d->dwReserved,
                          d->lpSurface ? 1u : 0u,
                          d->ddckCKDestOverlay.dwColorSpaceLowValue,
                          d->ddckCKDestOverlay.dwColorSpaceHighValue,
                          d->ddckCKDestBlt.dwColorSpaceLowValue,
                          d->ddckCKDestBlt.dwColorSpaceHighValue,
                          d->ddckCKSrcOverlay.dwColorSpaceLowValue,
                          d->ddckCKSrcOverlay.dwColorSpaceHighValue,
                          d->ddckCKSrcBlt.dwColorSpaceLowValue,
                          d->ddckCKSrcBlt.dwColorSpaceHighValue,
                          pf.dwSize,
                          pf.dwFlags,
                          pf.dwFourCC,
                          pf.dwRGBBitCount,
                          pf.dwRBitMask,
                          pf.dwGBitMask,
                          pf.dwBBitMask,
                          pf.dwRGBAlphaBitMask};
  const intptr_t otherNonZero =
      std::count_if(std::begin(others), std::end(others), [](DWORD v) { return v != 0; });
  return {static_cast<intptr_t>(d->dwSize),           static_cast<intptr_t>(d->dwFlags),
          static_cast<intptr_t>(d->dwWidth),          static_cast<intptr_t>(d->dwHeight),
          static_cast<intptr_t>(d->dwBackBufferCount), static_cast<intptr_t>(d->ddsCaps.dwCaps),
          otherNonZero};
}

// The fields recorded for a call, from its arguments (see win32_fake.h).
std::vector<intptr_t> FieldsOf(const std::string& call, const std::vector<intptr_t>& a) {
  if (call == "CreateSurface") return DescriptionFields(As<const DDSURFACEDESC>(a[1]));
  if (call == "GetAttachedSurface") {
    const auto* caps = As<const DDSCAPS>(a[1]);
    return {caps ? static_cast<intptr_t>(caps->dwCaps) : -1};
  }
  if (call == "Lock") {
    const auto* d = As<const DDSURFACEDESC>(a[2]);
    return {d ? static_cast<intptr_t>(d->dwSize) : -1};
  }
  if (call == "GetPixelFormat") {
    const auto* f = As<const DDPIXELFORMAT>(a[1]);
    return {f ? static_cast<intptr_t>(f->dwSize) : -1};
  }
  if (call == "Blt") {
    std::vector<intptr_t> fields = RectFields(As<const RECT>(a[1]));
    const std::vector<intptr_t> src = RectFields(As<const RECT>(a[3]));
    fields.insert(fields.end(), src.begin(), src.end());
    return fields;
  }
  return {};
}

SurfaceImage ImageFrom(const ddmem::Picture& p) {
  SurfaceImage image;
  image.valid = true;
  image.width = p.width;
  image.height = p.height;
  image.bitCount = p.bits;
  image.pitch = p.pitch;
  image.bytes.assign(p.pixels, p.pixels + static_cast<size_t>(p.pitch) * p.height);
  return image;
}

class RecordingPresenter final : public ddmem::Presenter, public ddmem::CallWatcher {
 public:
  RecordingPresenter() { ddmem::WatchCalls(this); }
  HRESULT Called(const char* call, std::initializer_list<intptr_t> args) override {
    const std::vector<intptr_t> a(args);
    Record(call, a, FieldsOf(call, a));
    return detail::Outcome(call);
  }
  bool Open() override { return true; }
  bool OffersBits(DWORD bits) override { return TheDisplay().acceptedModes.count(bits) != 0; }
  ddmem::Mode Desktop() override { return {kDesktopWidth, kDesktopHeight, TheDisplay().desktop}; }
  ddmem::Mode DefaultMode() override { return Desktop(); }
  // On the double's one window, as a real layer's level is on its own.
  HRESULT SetLevel(HWND window, bool, const ddmem::Mode&) override {
    if (window == nullptr || window != windowless::TheWindow()) return DDERR_INVALIDPARAMS;
    levelWindow = window;
    return DD_OK;
  }
  // Rows padded by kPitchPadding and every byte kUntouchedByte, so that
  // writes past a row or into a never-written surface show.
  bool NewMemory(DWORD width, DWORD height, DWORD bits, std::vector<uint8_t>* bytes,
                 LONG* pitch) override {
    *pitch = static_cast<LONG>(width * ddmem::BytesPerPixel(bits)) + kPitchPadding;
    bytes->assign(static_cast<size_t>(*pitch) * height, kUntouchedByte);
    return true;
  }
  // What reaches the screen is the whole picture, not scaled.
  // Nothing once the level's window is gone.
  HRESULT Show(const ddmem::Picture& picture, const RECT&, const RECT*, ddmem::Surface*) override {
    if (levelWindow == nullptr || levelWindow != windowless::TheWindow()) return DDERR_SURFACELOST;
    TheDisplay().presented = ImageFrom(picture);
    ++TheDisplay().presentCount;
    return DD_OK;
  }
  void Close() override { levelWindow = nullptr; }

 private:
  HWND levelWindow = nullptr;
};

}  // namespace

SurfaceImage ImageOf(const IDirectDrawSurface* surface) {
  ddmem::Picture picture;
  return ddmem::FindPicture(surface, &picture) ? ImageFrom(picture) : SurfaceImage{};
}

SurfaceImage LastPresented() { return TheDisplay().presented; }
int PresentCount() { return TheDisplay().presentCount; }

}  // namespace win32fake

ddmem::Presenter& ddmem::ThePresenter() {
  static win32fake::RecordingPresenter presenter;
  return presenter;
}
