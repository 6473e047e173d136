// Waiting for the vertical blank where SDL's renderer does not: after the
// software renderer has put a picture into the window (XShmPutImage), the X
// server's Present extension is asked to report the next frame of the
// window's monitor (PresentNotifyMSC), and the reply is awaited on an event
// queue of its own, which SDL's event loop never sees. Bounded: a server
// that answers nothing within 100 ms (or is gone) costs that frame no more.
#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <poll.h>
#include <xcb/present.h>

#include <chrono>
#include <cstdlib>

#include "platform/sdl_presenter/vblank.h"

namespace {

struct Waiter {
  SDL_Window* window = nullptr;
  xcb_connection_t* connection = nullptr;
  xcb_window_t xWindow = 0;
  xcb_special_event_t* events = nullptr;
  uint32_t eventId = 0;
  uint32_t serial = 0;
  bool usable = false;
};

Waiter& TheWaiter() {
  static Waiter waiter;
  return waiter;
}

// The window's Present events are deselected before their queue goes: the
// server would otherwise keep that selection as long as the window lives and
// go on sending its events, under an id nobody waits for, to SDL's
// connection; a renderer made again would add one more each time. Checked
// and its answer dropped, so that a window already gone (an X error) does not
// reach Xlib's error handler.
void Forget(Waiter& w) {
  if (w.events != nullptr && w.connection != nullptr && !xcb_connection_has_error(w.connection)) {
    const xcb_void_cookie_t deselected =
        xcb_present_select_input_checked(w.connection, w.eventId, w.xWindow, 0);
    xcb_discard_reply(w.connection, deselected.sequence);
    xcb_unregister_for_special_event(w.connection, w.events);
  }
  w = Waiter{};
}

bool SetUp(Waiter& w, SDL_Window* window) {
  Forget(w);
  w.window = window;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  xcb_connection_t* c = XGetXCBConnection(info.info.x11.display);
  if (c == nullptr || xcb_connection_has_error(c)) return false;
  const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
  if (present == nullptr || !present->present) return false;
  w.connection = c;
  w.xWindow = static_cast<xcb_window_t>(info.info.x11.window);
  w.eventId = xcb_generate_id(c);
  w.events = xcb_register_for_special_xge(c, &xcb_present_id, w.eventId, nullptr);
  if (w.events == nullptr) return false;
  xcb_present_select_input(c, w.eventId, w.xWindow, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
  w.usable = true;
  return true;
}

}  // namespace

namespace sdlpresenter {

bool WaitForVerticalBlank(SDL_Window* window) {
  Waiter& w = TheWaiter();
  if (window == nullptr) return false;
  if (w.window != window && !SetUp(w, window)) return false;
  if (!w.usable || xcb_connection_has_error(w.connection)) return false;
  const uint32_t serial = ++w.serial;
  // Target 0, divisor 1, remainder 0: the next frame of the monitor.
  xcb_present_notify_msc(w.connection, w.xWindow, serial, 0, 1, 0);
  if (xcb_flush(w.connection) <= 0) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(100);
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_special_event(w.connection, w.events)) {
      const auto* complete = reinterpret_cast<xcb_present_complete_notify_event_t*>(e);
      const bool ours = complete->event_type == XCB_PRESENT_COMPLETE_NOTIFY &&
                        complete->serial == serial;
      std::free(e);
      if (ours) return true;
    }
    if (xcb_connection_has_error(w.connection)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{xcb_get_file_descriptor(w.connection), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) < 0) return false;
  }
}

void ForgetVerticalBlank(SDL_Window* window) {
  Waiter& w = TheWaiter();
  if (w.window == window) Forget(w);
}

}  // namespace sdlpresenter
