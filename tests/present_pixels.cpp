// The pixels on screen for one case, against the rule: a fixed 640x480
// picture at 32 bits, every pixel's red, green and blue bits different from
// its neighbours', shown through the real window layer and presenter as the
// show shows it (MODE: Blt into a 640x480 window, the same into that window
// resized to WIDTH x HEIGHT, or Flip in full screen), then the screen read
// back from the X server. Each pixel of the client area must be the source
// pixel under its centre (one on the edge between two: the one before it),
// at the server's depth (16 bits: the top 5, 6 and 5 bits), and in full
// screen the 4:3 picture as large as fits, centred, with black around it.
//
//   present_pixels windowed|resized WIDTH HEIGHT|fullscreen
//
// Exit code 0 when every pixel is right, 1 (and the first wrong ones) when
// not, 2 when the case could not be set up. The display is $DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/api/windows_api.h"
#include "platform/sdl/win32_sdl.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

uint32_t PictureAt(int x, int y) {
  return (static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u * 65537u ^
          static_cast<uint32_t>(x * y) * 97u) & 0xFFFFFFu;
}

bool Draw(LPDIRECTDRAWSURFACE surface) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t v = PictureAt(x, y);
      std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch + 4 * x, &v, 4);
    }
  return surface->Unlock(desc.lpSurface) == DD_OK;
}

// The source pixel under the centre of pixel `at` of `size`: the centre lies
// at (2 at + 1) source / (2 size), in the span (k, k + 1] of pixel k.
int Under(int at, int source, int size) {
  const int64_t centre = (2 * static_cast<int64_t>(at) + 1) * source, unit = 2 * static_cast<int64_t>(size);
  const int64_t k = centre / unit;
  return static_cast<int>(k * unit == centre ? k - 1 : k);
}

// A 0xRRGGBB colour as the server holds it at `depth`.
uint32_t AtDepth(uint32_t colour, int depth) {
  if (depth != 16) return colour;
  return ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F);
}

int Fail(const char* what) {
  std::fprintf(stderr, "present_pixels: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc == 2 && std::strcmp(argv[1], "fullscreen") == 0;
  const bool windowed = argc == 2 && std::strcmp(argv[1], "windowed") == 0;
  const bool resized = argc == 4 && std::strcmp(argv[1], "resized") == 0;
  if (!full && !windowed && !resized) return Fail("usage: present_pixels windowed|resized WIDTH HEIGHT|fullscreen");
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "pixels";
  if (RegisterClassA(&wc) == 0) return Fail("no window class");
  RECT rect{0, 0, kWidth, kHeight};
  if (!full) AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExA(0, "pixels", "", full ? (WS_POPUP | WS_VISIBLE) : (WS_VISIBLE | WS_OVERLAPPEDWINDOW),
                                0, 0, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) return Fail("no window");
  SetForegroundWindow(window);
  using Create = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
  auto create = reinterpret_cast<Create>(
      reinterpret_cast<void (*)()>(GetProcAddress(LoadLibraryA("ddraw.dll"), "DirectDrawCreate")));
  LPDIRECTDRAW directDraw = nullptr;
  if (create == nullptr || FAILED(create(nullptr, &directDraw, nullptr))) return Fail("no DirectDraw");
  LPDIRECTDRAWSURFACE primary = nullptr, drawn = nullptr;
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (full) {
    if (directDraw->SetDisplayMode(kWidth, kHeight, 32) != DD_OK ||
        directDraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) != DD_OK)
      return Fail("the full-screen level was refused");
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    if (directDraw->CreateSurface(&desc, &primary, nullptr) != DD_OK) return Fail("no primary");
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    if (primary->GetAttachedSurface(&caps, &drawn) != DD_OK) return Fail("no back buffer");
  } else {
    if (directDraw->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK) return Fail("the normal level was refused");
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (directDraw->CreateSurface(&desc, &primary, nullptr) != DD_OK) return Fail("no primary");
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = kWidth;
    desc.dwHeight = kHeight;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (directDraw->CreateSurface(&desc, &drawn, nullptr) != DD_OK) return Fail("no surface");
    if (resized) SDL_SetWindowSize(win32sdl::SdlWindow(window), std::atoi(argv[2]), std::atoi(argv[3]));
  }
  // Shown a few times over, the window settled in between (as the show's
  // frames come).
  RECT client{};
  POINT origin{0, 0};
  for (int i = 0; i < 10; ++i) {
    GetAsyncKeyState(VK_ESCAPE);
    if (!Draw(drawn)) return Fail("the surface could not be drawn");
    if (full) {
      if (primary->Flip(nullptr, DDFLIP_WAIT) != DD_OK) return Fail("Flip failed");
    } else {
      origin = POINT{0, 0};
      ClientToScreen(window, &origin);
      GetClientRect(window, &client);
      RECT destination = client;
      OffsetRect(&destination, origin.x, origin.y);
      RECT source{0, 0, kWidth, kHeight};
      if (primary->Blt(&destination, drawn, &source, DDBLT_WAIT, nullptr) != DD_OK) return Fail("Blt failed");
    }
    SDL_Delay(30);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return Fail("no display");
  const int depth = DefaultDepth(display, DefaultScreen(display));
  XWindowAttributes root{};
  XGetWindowAttributes(display, DefaultRootWindow(display), &root);
  int x0 = origin.x, y0 = origin.y, w = client.right, h = client.bottom;
  if (full) {
    x0 = y0 = 0;
    w = root.width;
    h = root.height;
  }
  XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return Fail("the screen could not be read");
  // Where the picture lies in the area read.
  int px = 0, py = 0, pw = w, ph = h;
  if (full) {
    if (static_cast<int64_t>(w) * kHeight <= static_cast<int64_t>(h) * kWidth) {
      ph = static_cast<int>(static_cast<int64_t>(w) * kHeight / kWidth);
    } else {
      pw = static_cast<int>(static_cast<int64_t>(h) * kWidth / kHeight);
    }
    px = (w - pw) / 2;
    py = (h - ph) / 2;
  }
  long wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= px && x < px + pw && y >= py && y < py + ph;
      const uint32_t want = inside ? AtDepth(PictureAt(Under(x - px, kWidth, pw), Under(y - py, kHeight, ph)), depth) : 0;
      const uint32_t got = static_cast<uint32_t>(XGetPixel(image, x, y)) & (depth == 16 ? 0xFFFFu : 0xFFFFFFu);
      if (got != want && ++wrong <= 5)
        std::fprintf(stderr, "present_pixels: %d,%d is %06X, not %06X\n", x, y, got, want);
    }
  XDestroyImage(image);
  XCloseDisplay(display);
  std::printf("present_pixels: %dx%d at depth %d (picture %dx%d at %d,%d): %ld pixels wrong\n", w, h, depth, pw,
              ph, px, py, wrong);
  directDraw->Release();
  DestroyWindow(window);
  return wrong == 0 ? 0 : 1;
}
