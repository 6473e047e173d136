// One frame through the SDL window layer, per pixel format: Lock, the show's
// row converter into the locked surface, Unlock, and the on-screen step
// (Flip in full screen, Blt in a window), on SDL's offscreen video driver
// (no monitor, software renderer) unless SDL_VIDEODRIVER says otherwise.
// The counter "convert_us" is the part of each frame spent converting,
// timed within the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/row_converter.h"
#include "platform/sdl/win32_sdl.h"
#include "platform/api/windows_api.h"

namespace {

using DirectDrawCreateProc = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

LRESULT CALLBACK QuietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Open fills the members in order and Close lets them go. drawSurface is the surface each frame is
// written to: the back buffer of primary's flip chain in full screen, a separate 640x480
// off-screen surface in a window.
struct Display {
  HWND window = nullptr;
  LPDIRECTDRAW directDraw = nullptr;
  LPDIRECTDRAWSURFACE primary = nullptr;
  LPDIRECTDRAWSURFACE drawSurface = nullptr;
  bool fullscreen = false;

  // Returns false at the first step that fails and leaves what was already made in the members, so
  // the caller runs Close either way. bits matters only in full screen; a window takes the depth
  // the display has.
  bool Open(DWORD bits, bool full) {
    // The last argument 0 keeps a driver already set in the environment. This must come before the
    // window is created, since SDL reads the variable when its video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    fullscreen = full;
    WNDCLASSA wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = "vorlak";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "vorlak", "",
                             full ? (WS_POPUP | WS_VISIBLE) : (WS_OVERLAPPEDWINDOW | WS_VISIBLE),
                             0, 0, 640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    auto create = reinterpret_cast<DirectDrawCreateProc>(reinterpret_cast<void (*)()>(
        GetProcAddress(LoadLibraryA("ddraw.dll"), "DirectDrawCreate")));
    if (window == nullptr || create == nullptr || FAILED(create(nullptr, &directDraw, nullptr)))
      return false;
    DDSURFACEDESC d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    if (full) {
      if (directDraw->SetDisplayMode(640, 480, bits) != DD_OK ||
          directDraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) != DD_OK)
        return false;
      d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
      d.dwBackBufferCount = 1;
      d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
      if (directDraw->CreateSurface(&d, &primary, nullptr) != DD_OK) return false;
      // The back buffer was made together with primary, so it is fetched from the chain rather
      // than created.
      DDSCAPS caps{DDSCAPS_BACKBUFFER};
      return primary->GetAttachedSurface(&caps, &drawSurface) == DD_OK;
    }
    if (directDraw->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK) return false;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (directDraw->CreateSurface(&d, &primary, nullptr) != DD_OK) return false;
    // Cleared again so that nothing from the primary's description carries over. No pixel format
    // is given, so the surface takes the primary's, and a converter chosen for one fits the other.
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 640;
    d.dwHeight = 480;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    return directDraw->CreateSurface(&d, &drawSurface, nullptr) == DD_OK;
  }

  // The null tests let this run after an Open that stopped half way. The window goes before its
  // class, because a class with a living window cannot be unregistered.
  void Close() {
    if (primary) primary->Release();
    if (directDraw) directDraw->Release();
    if (window) DestroyWindow(window);
    UnregisterClassA("vorlak", GetModuleHandleA(nullptr));
  }
};

void BM_Win32SdlFrame(benchmark::State& state) {
  const DWORD bits = static_cast<DWORD>(state.range(0));
  const bool full = state.range(1) != 0;
  Display display;
  if (!display.Open(bits, full)) {
    display.Close();
    state.SkipWithError("no display could be opened");
    return;
  }
  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  // The depth is read back from the surface instead of trusting bits, which Open does not use for
  // a window.
  display.primary->GetPixelFormat(&format);
  RowConverter convert = SelectRowConverter(format.dwRGBBitCount, 0, 0, 0);
  SDL_RendererInfo info{};
  if (SDL_Renderer* renderer = SDL_GetRenderer(win32sdl::SdlWindow(display.window)))
    if (SDL_GetRendererInfo(renderer, &info) == 0) state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + "/" + info.name);
  std::vector<uint32_t> frame(640 * 480);
  // The cast keeps the low 32 bits: pixel 1 is 2654435761, pixel 2 is 5308871522 - 4294967296 =
  // 1013904226. The multiplier is odd, so no two pixels of the frame are equal.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u);

  using Clock = std::chrono::steady_clock;
  Clock::duration converting{};
  for (auto _ : state) {
    // Filled anew for each frame, as Lock writes the address and pitch into it and a flip can
    // change the address.
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (display.drawSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) {
      state.SkipWithError("Lock failed");
      break;
    }
    auto start = Clock::now();
    // Rows are lPitch bytes apart in the surface, which may exceed the pixels' own bytes (1280 at
    // 16 bits), but exactly 640 values apart in frame.
    for (int y = 0; y < 480; ++y)
      convert(static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch,
              frame.data() + y * 640, 640);
    converting += Clock::now() - start;
    // The surface has to be unlocked before it can be flipped or copied from.
    display.drawSurface->Unlock(desc.lpSurface);
    if (full) {
      display.primary->Flip(nullptr, DDFLIP_WAIT);
    } else {
      RECT destination{0, 0, 640, 480}, source{0, 0, 640, 480};
      display.primary->Blt(&destination, display.drawSurface, &source, DDBLT_WAIT, nullptr);
    }
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  // The mean per frame: 25 ms of converting over 100 frames gives 250. The max avoids dividing by
  // zero when no frame ran.
  state.counters["convert_us"] = benchmark::Counter(
      std::chrono::duration<double, std::micro>(converting).count() /
      static_cast<double>(std::max<int64_t>(1, state.iterations())));
  display.Close();
}

// Wall-clock time is used so that waiting in Flip or Blt counts towards the frame and its rates.
BENCHMARK(BM_Win32SdlFrame)
    ->ArgNames({"bits", "fullscreen"})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Args({24, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
