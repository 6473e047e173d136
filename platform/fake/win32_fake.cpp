// The recording double: every call of windows_api.h, answered from a script.
#include "platform/fake/win32_fake.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <strings.h>

#include "platform/api/win32_shared.h"

namespace win32fake {
namespace {

template <typename T>
intptr_t I(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<intptr_t>(value);
  } else {
    return static_cast<intptr_t>(value);
  }
}

using win32shared::Handle;
using win32shared::kDdrawModule;
using win32shared::kInstance;

HWND const kWindow = Handle<HWND>(0x1001);
HWND const kDialog = Handle<HWND>(0x2001);
constexpr DWORD kDesktopWidth = 1024;
constexpr DWORD kDesktopHeight = 768;

struct ResultScript {
  std::deque<HRESULT> next;
  HRESULT afterwards = DD_OK;
};

DDPIXELFORMAT MakeFormat(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = flags;
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  return f;
}

DDPIXELFORMAT ModeFormat(DWORD bits) {
  if (bits == 16) return MakeFormat(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F);
  if (bits == 15) return MakeFormat(DDPF_RGB, 15, 0x7C00, 0x3E0, 0x1F);
  if (bits == 8) return MakeFormat(DDPF_PALETTEINDEXED8, 8, 0, 0, 0);
  return MakeFormat(DDPF_RGB, bits, 0xFF0000, 0xFF00, 0xFF);
}

class FakeSurface;
class FakeClipper;
class FakeDirectDraw;

struct State {
  std::vector<Call> calls;
  std::map<std::string, ResultScript> results;
  std::set<DWORD> acceptedModes{32, 24, 16};
  DDPIXELFORMAT desktop = MakeFormat(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF);

  std::vector<std::unique_ptr<FakeSurface>> surfaces;
  std::vector<std::unique_ptr<FakeClipper>> clippers;
  std::vector<std::unique_ptr<FakeDirectDraw>> directDraws;
  SurfaceImage presented;
  int presentCount = 0;

  WNDPROC windowProc = nullptr;
  std::string className;
  bool classRegistered = false;
  bool windowExists = false;
  bool framed = false;
  int windowX = 0, windowY = 0;
  int clientWidth = 0, clientHeight = 0;
  HWND foreground = kOtherWindow;
  int cursorCount = 0;

  std::vector<DWORD> clockReadings;
  size_t clockIndex = 0;
  std::function<DWORD()> clock;

  std::deque<SHORT> escapeResults;
  SHORT escapeAfterwards = static_cast<SHORT>(0x8000);
  std::function<void(int)> keyHook;
  int keyPolls = 0;

  DialogScript dialog;
  std::map<int, int> checkStates;
  bool dialogOpen = false;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
};

State& S() {
  static State state;
  return state;
}

size_t Record(const char* name, std::vector<intptr_t> args, std::vector<intptr_t> fields = {},
              std::string text = {}) {
  S().calls.push_back(Call{name, std::move(args), std::move(fields), std::move(text)});
  return S().calls.size() - 1;
}

std::string Text(LPCSTR s) { return (s && !IS_INTRESOURCE(s)) ? std::string(s) : std::string(); }

HRESULT Outcome(const std::string& call) {
  auto it = S().results.find(call);
  if (it == S().results.end()) return DD_OK;
  ResultScript& script = it->second;
  if (!script.next.empty()) {
    HRESULT r = script.next.front();
    script.next.pop_front();
    return r;
  }
  return script.afterwards;
}

std::vector<intptr_t> RectFields(const RECT* r) {
  if (!r) return {-1, -1, -1, -1};
  return {r->left, r->top, r->right, r->bottom};
}

class FakeClipper final : public IDirectDrawClipper {
 public:
  ULONG Release() override {
    Record("Release", {I(this)});
    return refs > 0 ? --refs : 0;
  }
  HRESULT SetHWnd(DWORD dwFlags, HWND hWnd) override {
    Record("SetHWnd", {I(this), I(dwFlags), I(hWnd)});
    HRESULT r = Outcome("SetHWnd");
    if (FAILED(r)) return r;
    window = hWnd;
    return DD_OK;
  }
  ULONG refs = 1;
  HWND window = nullptr;
};

class FakeSurface final : public IDirectDrawSurface {
 public:
  FakeSurface(DWORD caps, DWORD w, DWORD h, const DDPIXELFORMAT& f)
      : caps(caps), width(w), height(h), format(f) {
    DWORD bytesPerPixel = (f.dwRGBBitCount + 7) / 8;
    pitch = static_cast<LONG>(w * bytesPerPixel) + kPitchPadding;
    memory.assign(static_cast<size_t>(pitch) * h, kUntouchedByte);
  }

  ULONG Release() override {
    Record("Release", {I(this)});
    return refs > 0 ? --refs : 0;
  }

  HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpDDSrcSurface, LPRECT lpSrcRect,
              DWORD dwFlags, LPDDBLTFX lpDDBltFx) override {
    std::vector<intptr_t> fields = RectFields(lpDestRect);
    std::vector<intptr_t> src = RectFields(lpSrcRect);
    fields.insert(fields.end(), src.begin(), src.end());
    Record("Blt", {I(this), I(lpDestRect), I(lpDDSrcSurface), I(lpSrcRect), I(dwFlags),
                   I(lpDDBltFx)},
           fields);
    HRESULT r = Outcome("Blt");
    if (FAILED(r)) return r;
    auto* source = Find(lpDDSrcSurface);
    if (!source) return DDERR_INVALIDPARAMS;
    if (locked || source->locked) return DDERR_SURFACEBUSY;
    S().presented = source->Image();
    ++S().presentCount;
    return DD_OK;
  }

  HRESULT Flip(IDirectDrawSurface* lpDDSurfaceTargetOverride, DWORD dwFlags) override {
    Record("Flip", {I(this), I(lpDDSurfaceTargetOverride), I(dwFlags)});
    HRESULT r = Outcome("Flip");
    if (FAILED(r)) return r;
    if (!back) return DDERR_INVALIDOBJECT;
    if (locked || back->locked) return DDERR_SURFACEBUSY;
    std::swap(memory, back->memory);
    S().presented = Image();
    ++S().presentCount;
    return DD_OK;
  }

  HRESULT GetAttachedSurface(LPDDSCAPS lpDDSCaps,
                             IDirectDrawSurface** lplpDDAttachedSurface) override {
    Record("GetAttachedSurface", {I(this), I(lpDDSCaps), I(lplpDDAttachedSurface)},
           {lpDDSCaps ? I(lpDDSCaps->dwCaps) : -1});
    HRESULT r = Outcome("GetAttachedSurface");
    if (FAILED(r)) return r;
    if (!lpDDSCaps || !lplpDDAttachedSurface) return DDERR_INVALIDPARAMS;
    if (!back || (lpDDSCaps->dwCaps & DDSCAPS_BACKBUFFER) == 0) return DDERR_NOTFOUND;
    ++back->refs;
    *lplpDDAttachedSurface = back;
    return DD_OK;
  }

  HRESULT GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override {
    Record("GetPixelFormat", {I(this), I(lpDDPixelFormat)},
           {lpDDPixelFormat ? I(lpDDPixelFormat->dwSize) : -1});
    HRESULT r = Outcome("GetPixelFormat");
    if (FAILED(r)) return r;
    if (!lpDDPixelFormat || lpDDPixelFormat->dwSize != sizeof(DDPIXELFORMAT))
      return DDERR_INVALIDPARAMS;
    *lpDDPixelFormat = format;
    return DD_OK;
  }

  HRESULT IsLost() override {
    Record("IsLost", {I(this)});
    return Outcome("IsLost");
  }

  HRESULT Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags,
               HANDLE hEvent) override {
    Record("Lock", {I(this), I(lpDestRect), I(lpDDSurfaceDesc), I(dwFlags), I(hEvent)},
           {lpDDSurfaceDesc ? I(lpDDSurfaceDesc->dwSize) : -1});
    HRESULT r = Outcome("Lock");
    if (FAILED(r)) return r;
    if (!lpDDSurfaceDesc || lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC))
      return DDERR_INVALIDPARAMS;
    if (locked) return DDERR_SURFACEBUSY;
    locked = true;
    DWORD size = lpDDSurfaceDesc->dwSize;
    std::memset(lpDDSurfaceDesc, 0, sizeof(DDSURFACEDESC));
    lpDDSurfaceDesc->dwSize = size;
    lpDDSurfaceDesc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE |
                               DDSD_PIXELFORMAT | DDSD_CAPS;
    lpDDSurfaceDesc->dwWidth = width;
    lpDDSurfaceDesc->dwHeight = height;
    lpDDSurfaceDesc->lPitch = pitch;
    lpDDSurfaceDesc->lpSurface = memory.data();
    lpDDSurfaceDesc->ddpfPixelFormat = format;
    lpDDSurfaceDesc->ddsCaps.dwCaps = caps;
    return DD_OK;
  }

  HRESULT Restore() override {
    Record("Restore", {I(this)});
    return Outcome("Restore");
  }

  HRESULT SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override {
    Record("SetClipper", {I(this), I(lpDDClipper)});
    HRESULT r = Outcome("SetClipper");
    if (FAILED(r)) return r;
    clipper = lpDDClipper;
    return DD_OK;
  }

  HRESULT Unlock(LPVOID lpSurfaceData) override {
    Record("Unlock", {I(this), I(lpSurfaceData)});
    HRESULT r = Outcome("Unlock");
    if (FAILED(r)) return r;
    if (!locked) return DDERR_NOTLOCKED;
    locked = false;
    return DD_OK;
  }

  SurfaceImage Image() const {
    SurfaceImage image;
    image.valid = true;
    image.width = width;
    image.height = height;
    image.bitCount = format.dwRGBBitCount;
    image.pitch = pitch;
    image.bytes = memory;
    return image;
  }

  static FakeSurface* Find(const IDirectDrawSurface* s) {
    for (auto& owned : S().surfaces)
      if (owned.get() == s) return owned.get();
    return nullptr;
  }

  DWORD caps;
  DWORD width, height;
  DDPIXELFORMAT format;
  LONG pitch = 0;
  std::vector<uint8_t> memory;
  bool locked = false;
  FakeSurface* back = nullptr;
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  ULONG refs = 1;
};

class FakeDirectDraw final : public IDirectDraw {
 public:
  ULONG Release() override {
    Record("Release", {I(this)});
    return refs > 0 ? --refs : 0;
  }

  HRESULT CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper,
                        IUnknown* pUnkOuter) override {
    Record("CreateClipper", {I(this), I(dwFlags), I(lplpDDClipper), I(pUnkOuter)});
    HRESULT r = Outcome("CreateClipper");
    if (FAILED(r)) return r;
    if (!lplpDDClipper) return DDERR_INVALIDPARAMS;
    S().clippers.push_back(std::make_unique<FakeClipper>());
    *lplpDDClipper = S().clippers.back().get();
    return DD_OK;
  }

  HRESULT CreateSurface(LPDDSURFACEDESC d, LPDIRECTDRAWSURFACE* lplpDDSurface,
                        IUnknown* pUnkOuter) override {
    std::vector<intptr_t> fields;
    if (d) {
      // The show zeroes the description before filling it in: count the
      // fields it does not name that are not zero.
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
      intptr_t otherNonZero = std::count_if(std::begin(others), std::end(others),
                                            [](DWORD v) { return v != 0; });
      fields = {I(d->dwSize),          I(d->dwFlags),         I(d->dwWidth), I(d->dwHeight),
                I(d->dwBackBufferCount), I(d->ddsCaps.dwCaps), otherNonZero};
    }
    Record("CreateSurface", {I(this), I(d), I(lplpDDSurface), I(pUnkOuter)}, fields);
    HRESULT r = Outcome("CreateSurface");
    if (FAILED(r)) return r;
    if (!d || !lplpDDSurface || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    if (!(d->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    DWORD caps = d->ddsCaps.dwCaps;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
      bool flipping = (caps & DDSCAPS_FLIP) != 0;
      if (flipping && (!(d->dwFlags & DDSD_BACKBUFFERCOUNT) || d->dwBackBufferCount < 1 ||
                       !(caps & DDSCAPS_COMPLEX)))
        return DDERR_INVALIDPARAMS;
      if (flipping && !(cooperativeLevel & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
      DWORD w = modeBits ? modeWidth : kDesktopWidth;
      DWORD h = modeBits ? modeHeight : kDesktopHeight;
      DDPIXELFORMAT f = CurrentFormat();
      S().surfaces.push_back(std::make_unique<FakeSurface>(caps | DDSCAPS_FRONTBUFFER, w, h, f));
      FakeSurface* primary = S().surfaces.back().get();
      if (flipping) {
        S().surfaces.push_back(std::make_unique<FakeSurface>(
            (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER, w, h,
            f));
        primary->back = S().surfaces.back().get();
        primary->back->refs = 0;  // owned by the primary until fetched
      }
      *lplpDDSurface = primary;
      return DD_OK;
    }
    if ((d->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
        d->dwWidth == 0 || d->dwHeight == 0)
      return DDERR_INVALIDPARAMS;
    DDPIXELFORMAT f = (d->dwFlags & DDSD_PIXELFORMAT) ? d->ddpfPixelFormat : CurrentFormat();
    S().surfaces.push_back(std::make_unique<FakeSurface>(caps, d->dwWidth, d->dwHeight, f));
    *lplpDDSurface = S().surfaces.back().get();
    return DD_OK;
  }

  HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override {
    Record("SetCooperativeLevel", {I(this), I(hWnd), I(dwFlags)});
    HRESULT r = Outcome("SetCooperativeLevel");
    if (FAILED(r)) return r;
    cooperativeLevel = dwFlags;
    return DD_OK;
  }

  HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp) override {
    Record("SetDisplayMode", {I(this), I(dwWidth), I(dwHeight), I(dwBpp)});
    HRESULT r = Outcome("SetDisplayMode");
    if (FAILED(r)) return r;
    if (!S().acceptedModes.count(dwBpp) || dwWidth == 0 || dwHeight == 0)
      return DDERR_INVALIDMODE;
    modeWidth = dwWidth;
    modeHeight = dwHeight;
    modeBits = dwBpp;
    return DD_OK;
  }

  DDPIXELFORMAT CurrentFormat() const { return modeBits ? ModeFormat(modeBits) : S().desktop; }

  ULONG refs = 1;
  DWORD cooperativeLevel = 0;
  DWORD modeWidth = 0, modeHeight = 0, modeBits = 0;
};

}  // namespace

uint32_t SurfaceImage::Pixel(int x, int y) const {
  if (!valid || x < 0 || y < 0 || static_cast<DWORD>(x) >= width ||
      static_cast<DWORD>(y) >= height)
    return 0;
  const uint8_t* row = bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch);
  switch (bitCount) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v & 0xFFFFFF;
    }
    case 24: {
      const uint8_t* p = row + 3 * x;
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case 16:
    case 15: {
      uint16_t w;
      std::memcpy(&w, row + 2 * x, 2);
      uint32_t r, g, b;
      if (bitCount == 16) {
        r = (w >> 11) << 3;
        g = ((w >> 5) & 0x3F) << 2;
        b = (w & 0x1F) << 3;
      } else {
        r = ((w >> 10) & 0x1F) << 3;
        g = ((w >> 5) & 0x1F) << 3;
        b = (w & 0x1F) << 3;
      }
      return (r << 16) | (g << 8) | b;
    }
    default:
      return 0;
  }
}

std::vector<Call>& Calls() { return S().calls; }

std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& c : S().calls) names.push_back(c.name);
  return names;
}

int CountCalls(const std::string& name) {
  return static_cast<int>(std::count_if(S().calls.begin(), S().calls.end(),
                                        [&](const Call& c) { return c.name == name; }));
}

const Call* FindCall(const std::string& name, int occurrence) {
  for (const Call& c : S().calls)
    if (c.name == name && occurrence-- == 0) return &c;
  return nullptr;
}

void Reset() { S() = State(); }

void ScriptResults(const std::string& call, std::vector<HRESULT> results, HRESULT afterwards) {
  ResultScript& script = S().results[call];
  script.next.assign(results.begin(), results.end());
  script.afterwards = afterwards;
}

void SetAcceptedModes(std::set<DWORD> bitsPerPixel) { S().acceptedModes = std::move(bitsPerPixel); }

void SetDesktopFormat(DWORD flags, DWORD bitCount, DWORD redMask, DWORD greenMask,
                      DWORD blueMask) {
  S().desktop = MakeFormat(flags, bitCount, redMask, greenMask, blueMask);
}

SurfaceImage ImageOf(const IDirectDrawSurface* surface) {
  FakeSurface* s = FakeSurface::Find(surface);
  return s ? s->Image() : SurfaceImage{};
}

SurfaceImage LastPresented() { return S().presented; }
int PresentCount() { return S().presentCount; }

WNDPROC RegisteredWindowProc() { return S().classRegistered ? S().windowProc : nullptr; }
HWND CreatedWindow() { return S().windowExists ? kWindow : nullptr; }

LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  size_t index = Record("wndproc", {I(kWindow), I(message), I(wParam), I(lParam), 0});
  LRESULT result = 0;
  if (S().windowProc) result = S().windowProc(kWindow, message, wParam, lParam);
  S().calls[index].args[4] = result;
  return result;
}

void SetClientSize(int width, int height) {
  S().clientWidth = width;
  S().clientHeight = height;
}

void SetForegroundWindowHandle(HWND window) { S().foreground = window; }
int CursorDisplayCount() { return S().cursorCount; }

void QueueClock(std::vector<DWORD> readings) {
  S().clockReadings = std::move(readings);
  S().clockIndex = 0;
}
void SetClock(std::function<DWORD()> clock) { S().clock = std::move(clock); }

void ScriptEscape(std::vector<SHORT> results, SHORT afterwards) {
  S().escapeResults.assign(results.begin(), results.end());
  S().escapeAfterwards = afterwards;
}
void OnKeyPoll(std::function<void(int)> hook) { S().keyHook = std::move(hook); }
int KeyPollCount() { return S().keyPolls; }

DialogEvent DialogEvent::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  DialogEvent e;
  e.message = message;
  e.wParam = wParam;
  e.lParam = lParam;
  return e;
}
DialogEvent DialogEvent::Command(int id) {
  return Message(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}
DialogEvent DialogEvent::Click(int id) {
  DialogEvent e = Command(id);
  e.clickId = id;
  return e;
}

void ScriptDialog(DialogScript script) { S().dialog = std::move(script); }

int DialogCheckState(int id) {
  auto it = S().checkStates.find(id);
  return it == S().checkStates.end() ? -1 : it->second;
}

}  // namespace win32fake

// ---- The calls themselves ------------------------------------------------------
using namespace win32fake;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  Record("GetModuleHandleA", {I(lpModuleName)}, {}, Text(lpModuleName));
  return lpModuleName == nullptr ? kInstance : nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  Record("LoadLibraryA", {I(lpLibFileName)}, {}, Text(lpLibFileName));
  if (FAILED(Outcome("LoadLibraryA"))) return nullptr;
  if (lpLibFileName && strcasecmp(lpLibFileName, "ddraw.dll") == 0) return kDdrawModule;
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  Record("GetProcAddress", {I(hModule), I(lpProcName)}, {}, Text(lpProcName));
  if (FAILED(Outcome("GetProcAddress"))) return nullptr;
  return win32shared::DdrawEntry(hModule, lpProcName);
}

HRESULT WINAPI DirectDrawCreate(GUID* lpGUID, LPDIRECTDRAW* lplpDD, IUnknown* pUnkOuter) {
  Record("DirectDrawCreate", {I(lpGUID), I(lplpDD), I(pUnkOuter)});
  HRESULT r = Outcome("DirectDrawCreate");
  if (FAILED(r)) return r;
  if (!lplpDD) return DDERR_INVALIDPARAMS;
  S().directDraws.push_back(std::make_unique<FakeDirectDraw>());
  *lplpDD = S().directDraws.back().get();
  return DD_OK;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* c) {
  std::vector<intptr_t> fields;
  if (c)
    fields = {I(c->style),     I(c->lpfnWndProc), I(c->cbClsExtra),    I(c->cbWndExtra),
              I(c->hInstance), I(c->hIcon),       I(c->hCursor),       I(c->hbrBackground),
              I(c->lpszMenuName)};
  Record("RegisterClassA", {I(c)}, fields, c ? Text(c->lpszClassName) : std::string());
  if (!c || !c->lpszClassName || S().classRegistered) return 0;
  S().classRegistered = true;
  S().className = Text(c->lpszClassName);
  S().windowProc = c->lpfnWndProc;
  return win32shared::kClassAtom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  Record("UnregisterClassA", {I(lpClassName), I(hInstance)}, {}, Text(lpClassName));
  if (!S().classRegistered || Text(lpClassName) != S().className) return FALSE;
  S().classRegistered = false;
  return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  Record("LoadCursorA", {I(hInstance), I(lpCursorName)}, {}, Text(lpCursorName));
  return win32shared::SystemCursor(hInstance, lpCursorName);
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  Record("AdjustWindowRect", {I(lpRect), I(dwStyle), I(bMenu)}, RectFields(lpRect));
  if (!lpRect) return FALSE;
  if (dwStyle & (WS_CAPTION | WS_THICKFRAME)) {
    lpRect->left -= kFrameLeft;
    lpRect->top -= kFrameTop;
    lpRect->right += kFrameRight;
    lpRect->bottom += kFrameBottom;
  }
  if (bMenu) lpRect->top -= 20;
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                            HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  std::string text = Text(lpClassName) + "|" + Text(lpWindowName);
  Record("CreateWindowExA",
         {I(dwExStyle), I(lpClassName), I(lpWindowName), I(dwStyle), X, Y, nWidth, nHeight,
          I(hWndParent), I(hMenu), I(hInstance), I(lpParam)},
         {}, text);
  if (!S().classRegistered || Text(lpClassName) != S().className || S().windowExists)
    return nullptr;
  S().windowExists = true;
  S().framed = (dwStyle & (WS_CAPTION | WS_THICKFRAME)) != 0;
  S().windowX = X;
  S().windowY = Y;
  int frameW = S().framed ? kFrameLeft + kFrameRight : 0;
  int frameH = S().framed ? kFrameTop + kFrameBottom : 0;
  S().clientWidth = std::max(0, nWidth - frameW);
  S().clientHeight = std::max(0, nHeight - frameH);
  return kWindow;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  Record("SetForegroundWindow", {I(hWnd)});
  if (hWnd == nullptr) return FALSE;
  S().foreground = hWnd;
  return TRUE;
}

HWND WINAPI GetForegroundWindow() {
  Record("GetForegroundWindow", {});
  return S().foreground;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  Record("DestroyWindow", {I(hWnd)});
  if (hWnd != kWindow || !S().windowExists) return FALSE;
  S().windowExists = false;
  if (S().foreground == kWindow) S().foreground = nullptr;
  return TRUE;
}

int WINAPI ShowCursor(BOOL bShow) {
  Record("ShowCursor", {bShow});
  S().cursorCount += bShow ? 1 : -1;
  return S().cursorCount;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Record("DefWindowProcA", {I(hWnd), I(Msg), I(wParam), I(lParam)});
  return 0;
}

void WINAPI PostQuitMessage(int nExitCode) { Record("PostQuitMessage", {nExitCode}); }

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  Record("ClientToScreen", {I(hWnd), I(lpPoint)},
         lpPoint ? std::vector<intptr_t>{lpPoint->x, lpPoint->y} : std::vector<intptr_t>{});
  if (!lpPoint || hWnd != kWindow || !S().windowExists) return FALSE;
  lpPoint->x += S().windowX + (S().framed ? kFrameLeft : 0);
  lpPoint->y += S().windowY + (S().framed ? kFrameTop : 0);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  Record("GetClientRect", {I(hWnd), I(lpRect)});
  if (!lpRect || hWnd != kWindow || !S().windowExists) return FALSE;
  *lpRect = RECT{0, 0, S().clientWidth, S().clientHeight};
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
  Record("OffsetRect", {I(lprc), dx, dy});
  return win32shared::OffsetRectBy(lprc, dx, dy);
}

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  Record("SetRect", {I(lprc), xLeft, yTop, xRight, yBottom});
  return win32shared::SetRectTo(lprc, xLeft, yTop, xRight, yBottom);
}

namespace {
INT_PTR Deliver(DLGPROC proc, UINT message, WPARAM wParam, LPARAM lParam) {
  size_t index = Record("dialogproc", {I(kDialog), I(message), I(wParam), I(lParam), 0});
  INT_PTR result = proc(kDialog, message, wParam, lParam);
  S().calls[index].args[4] = result;
  return result;
}
}  // namespace

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  Record("DialogBoxParamA",
         {I(hInstance), I(lpTemplateName), I(hWndParent), I(lpDialogFunc), I(dwInitParam)}, {},
         Text(lpTemplateName));
  const DialogScript& script = S().dialog;
  S().checkStates.clear();
  for (int id : script.checkBoxes) S().checkStates[id] = BST_UNCHECKED;
  if (!script.runProcedure || !lpDialogFunc) return script.result;
  S().dialogOpen = true;
  S().dialogEnded = false;
  Deliver(lpDialogFunc, WM_INITDIALOG, 0, dwInitParam);
  std::vector<DialogEvent> events = script.events;
  for (const DialogEvent& e : events) {
    if (S().dialogEnded) break;
    if (e.clickId != 0) {
      auto it = S().checkStates.find(e.clickId);
      if (it != S().checkStates.end())
        it->second = it->second == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    }
    Deliver(lpDialogFunc, e.message, e.wParam, e.lParam);
  }
  S().dialogOpen = false;
  return S().dialogEnded ? S().dialogResult : script.result;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  Record("EndDialog", {I(hDlg), nResult});
  if (hDlg != kDialog || !S().dialogOpen || S().dialogEnded) return FALSE;
  S().dialogEnded = true;
  S().dialogResult = nResult;
  return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  Record("CheckDlgButton", {I(hDlg), nIDButton, I(uCheck)});
  auto it = S().checkStates.find(nIDButton);
  if (hDlg != kDialog || it == S().checkStates.end()) return FALSE;
  it->second = static_cast<int>(uCheck);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  Record("IsDlgButtonChecked", {I(hDlg), nIDButton});
  auto it = S().checkStates.find(nIDButton);
  if (hDlg != kDialog || it == S().checkStates.end()) return 0;
  return static_cast<UINT>(it->second);
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  Record("MapDialogRect", {I(hDlg), I(lpRect)}, RectFields(lpRect));
  if (hDlg != kDialog || !S().dialogOpen || !lpRect) return FALSE;
  // Base units of 6 x 12 pixels: x * 6 / 4, y * 12 / 8.
  lpRect->left = lpRect->left * 3 / 2;
  lpRect->right = lpRect->right * 3 / 2;
  lpRect->top = lpRect->top * 3 / 2;
  lpRect->bottom = lpRect->bottom * 3 / 2;
  return TRUE;
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  Record("MessageBoxA", {I(hWnd), I(lpText), I(lpCaption), I(uType)}, {},
         Text(lpText) + "|" + Text(lpCaption));
  return IDOK;
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
  Record("GetAsyncKeyState", {vKey});
  int poll = S().keyPolls++;
  if (S().keyHook) {
    auto hook = S().keyHook;  // the hook may replace itself
    hook(poll);
  }
  if (vKey != VK_ESCAPE) return 0;
  if (!S().escapeResults.empty()) {
    SHORT r = S().escapeResults.front();
    S().escapeResults.pop_front();
    return r;
  }
  return S().escapeAfterwards;
}

DWORD WINAPI timeGetTime() {
  Record("timeGetTime", {});
  if (S().clock) return S().clock();
  const auto& readings = S().clockReadings;
  if (readings.empty()) return 0;
  size_t i = std::min(S().clockIndex, readings.size() - 1);
  if (S().clockIndex < readings.size()) ++S().clockIndex;
  return readings[i];
}
