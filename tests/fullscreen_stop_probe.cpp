// A stop signal that no key poll sees, in the show's own display mode: as
// when Ctrl+C or a kill comes during shutdown, after the last poll. The
// window layer opens the exclusive 640x480 mode, the signal arrives, and
// the layer is released as the show releases it at its end:
//
//   fullscreen_stop_probe INT|TERM|HUP
//
// The process must end by that signal once the mode is back; exit code 0
// means the signal was lost. Exit code 2 when the mode could not be set
// up (then there is nothing to tell). The display is $DISPLAY.
#include <SDL.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "platform/sdl/win32_sdl.h"
#include "platform/sdl_presenter/sdl_presenter.h"
#include "platform/api/windows_api.h"

namespace {

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

int SignalNamed(const char* name) {
  if (std::strcmp(name, "INT") == 0) return SIGINT;
  if (std::strcmp(name, "TERM") == 0) return SIGTERM;
  if (std::strcmp(name, "HUP") == 0) return SIGHUP;
  return 0;
}

int Fail(const char* what) {
  std::fprintf(stderr, "fullscreen_stop_probe: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int sig = argc == 2 ? SignalNamed(argv[1]) : 0;
  if (sig == 0) return Fail("usage: fullscreen_stop_probe INT|TERM|HUP");
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "stopprobe";
  if (RegisterClassA(&wc) == 0) return Fail("no window class");
  HWND window = CreateWindowExA(0, "stopprobe", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) return Fail("no window");
  SetForegroundWindow(window);
  using Create = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
  auto create = reinterpret_cast<Create>(reinterpret_cast<void (*)()>(
      GetProcAddress(LoadLibraryA("ddraw.dll"), "DirectDrawCreate")));
  LPDIRECTDRAW directDraw = nullptr;
  if (create == nullptr || FAILED(create(nullptr, &directDraw, nullptr)))
    return Fail("no DirectDraw");
  if (directDraw->SetDisplayMode(640, 480, 32) != DD_OK ||
      directDraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) != DD_OK)
    return Fail("the full-screen level was refused");
  SDL_DisplayMode mode{};
  if (!sdlpresenter::FullscreenIsExclusive() || SDL_GetCurrentDisplayMode(0, &mode) != 0 ||
      mode.w != 640 || mode.h != 480)
    return Fail("the display did not change to 640x480");
  raise(sig);  // noted only: the mode is still the show's
  directDraw->Release();
  DestroyWindow(window);
  UnregisterClassA("stopprobe", GetModuleHandleA(nullptr));
  return 0;
}
