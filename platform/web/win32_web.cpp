// The page as the window-less layer's host: its one window is the page's
// canvas, its keys and clock the page's, its dialog and message box the
// page's elements.
//
// The show has no message loop, so the window's messages reach its procedure
// only inside GetAsyncKeyState, which hands over what the page recorded since
// the last poll: focus gained or lost as WM_ACTIVATEAPP. The canvas keeps its
// picture, so there is no WM_PAINT, and a tab has no close button for the
// show to ignore. GetAsyncKeyState is also where the loop gives the page its
// turn when no picture was presented in that pass (a full-screen show that is
// not active presents nothing), so the page never stops responding.
#include <cmath>

#include "platform/web/win32_web_internal.h"

namespace {

bool presentedSincePoll = false;

class PageHost final : public windowless::Host {
 public:
  // The one window is the page's canvas; its size is the page's to choose
  // (640x480 pixels, scaled with the browser's window). The canvas is the
  // client area: there is no frame.
  bool OpenWindow(DWORD, int, int, int, int) override {
    if (web_WindowCreate() == 0) return false;
    presentedSincePoll = false;
    web_TakeKey(0);  // a key pressed before the show began is not the show's
    while (web_TakeActivation() != -1) {
    }
    return true;
  }

  void CloseWindow() override { web_WindowDestroy(); }

  RECT ClientArea() override {
    int32_t r[4];
    web_CanvasRect(r);
    return RECT{r[0], r[1], r[0] + r[2], r[1] + r[3]};
  }

  void CursorCount(int count) override { web_ShowCursor(count >= 0); }

  void Poll() override {
    if (windowless::TheWindow() == nullptr) return;
    if (!presentedSincePoll) web_WaitForFrame();
    presentedSincePoll = false;
    for (int change = web_TakeActivation(); change != -1; change = web_TakeActivation())
      windowless::DeliverToWindow(WM_ACTIVATEAPP, change ? TRUE : FALSE, 0);
  }

  SHORT Key(int vKey) override {
    if (vKey == VK_ESCAPE) return static_cast<SHORT>(web_TakeKey(0));
    if (vKey == VK_RETURN) return static_cast<SHORT>(web_TakeKey(1));
    return 0;
  }

  // Milliseconds of the page's monotonic clock, cut to 32 bits: it wraps
  // after 2^32 ms like the system's own counter.
  DWORD Now() override {
    const double now = web_Now();
    return static_cast<DWORD>(static_cast<uint64_t>(now > 0 ? std::floor(now) : 0));
  }

  windowless::DialogFace& Dialog() override { return win32web::Dialog(); }

  void Message(const char* text, const char* caption) override { web_MessageBox(text, caption); }
};

}  // namespace

windowless::Host& windowless::TheHost() {
  static PageHost host;
  return host;
}

namespace win32web {

HWND DisplayWindow() { return windowless::TheWindow(); }

void NotePresented() { presentedSincePoll = true; }

}  // namespace win32web
