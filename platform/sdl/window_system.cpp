// Which window system the show talks to, and how it tells that one refuses
// it or has gone (see window_system.h).
#include "platform/sdl/window_system.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <glib.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/api/exit_codes.h"

namespace windowsystem {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// What SDL_VIDEODRIVER asks for names `driver`.
bool Requested(const char* driver) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  return requested != nullptr && std::strstr(requested, driver) != nullptr;
}

void DropWaylandMessage(const char*, va_list) {}

xcb_connection_t* probe = nullptr;
bool x11Held = false;

constexpr auto kRetryFor = std::chrono::milliseconds(1000);
constexpr auto kRetryEvery = std::chrono::milliseconds(50);

// Whether the X server that DISPLAY names is XWayland (its RandR outputs
// are XWAYLAND0, ...), asked once on a connection of its own.
bool DisplayIsXWayland() {
  static const bool xwayland = [] {
    Display* display = Quietly([] { return XOpenDisplay(nullptr); });
    if (display == nullptr) return false;
    bool found = false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 3))) {
      if (XRRScreenResources* screen =
              XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display))) {
        for (int i = 0; i < screen->noutput && !found; ++i) {
          if (XRROutputInfo* output = XRRGetOutputInfo(display, screen, screen->outputs[i])) {
            found = std::strncmp(output->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(output);
          }
        }
        XRRFreeScreenResources(screen);
      }
    }
    XCloseDisplay(display);
    return found;
  }();
  return xwayland;
}

// Wayland where a compositor is named, unless it cannot give the show a
// window and an X server of another's is named too. (A compositor's own
// XWayland shows its windows through the desktop shell that it lacks: they
// would stay unseen.)
bool WaylandChosen() {
  if (!Set("WAYLAND_DISPLAY")) return false;
  return WaylandHasDesktopShell() || !Set("DISPLAY") || DisplayIsXWayland();
}

}  // namespace

void ChooseVideoDriver() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, WaylandChosen() ? "wayland,x11" : "x11");
  // libwayland's own complaints about a broken connection are not ours to
  // print: the show says what happened in one line.
  wl_log_set_handler_client(DropWaylandMessage);
}

bool SdlWantsX11() {
  if (Set("SDL_VIDEODRIVER")) return Requested("x11");
  return !WaylandChosen();
}

bool SdlWantsWayland() {
  if (Set("SDL_VIDEODRIVER")) return Requested("wayland");
  return WaylandChosen();
}

bool X11Accepts() {
  if (x11Held || probe != nullptr) return true;
  if (!Set("DISPLAY")) return false;
  const auto deadline = std::chrono::steady_clock::now() + kRetryFor;
  for (;;) {
    xcb_connection_t* connection = Quietly([] { return xcb_connect(nullptr, nullptr); });
    if (xcb_connection_has_error(connection) == 0) {
      probe = connection;
      return true;
    }
    xcb_disconnect(connection);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

void NoteX11Held() { x11Held = true; }

void ReleaseX11Probe() {
  if (probe != nullptr) xcb_disconnect(probe);
  probe = nullptr;
}

namespace {

void OnCapabilities(void* data, wl_seat*, uint32_t capabilities) {
  if (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) *static_cast<bool*>(data) = true;
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

// What the compositor offers, from one connection of our own: a keyboard on
// a seat, and the desktop shell (xdg_wm_base) that SDL's and GTK's windows
// are made through. `answered` false: no compositor to ask.
struct CompositorOffer {
  bool answered = false;
  bool keyboard = false;
  bool desktopShell = false;
};

struct Search {
  CompositorOffer* offer;
  std::vector<wl_seat*> seats;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t) {
  auto* search = static_cast<Search*>(data);
  if (std::strcmp(interface, "xdg_wm_base") == 0) search->offer->desktopShell = true;
  if (std::strcmp(interface, wl_seat_interface.name) != 0) return;
  auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (seat == nullptr) return;
  search->seats.push_back(seat);
  wl_seat_add_listener(seat, &kSeatListener, &search->offer->keyboard);
}
void OnGlobalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

CompositorOffer AskCompositor() {
  CompositorOffer offer;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return offer;
  Search search{&offer, {}};
  wl_registry* registry = wl_display_get_registry(display);
  if (registry != nullptr) {
    wl_registry_add_listener(registry, &kRegistryListener, &search);
    // The globals, then each seat's capabilities.
    offer.answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
  }
  for (wl_seat* seat : search.seats) wl_seat_destroy(seat);
  if (registry != nullptr) wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return offer;
}

// Asked once: the dialog and the show ask the same compositor.
const CompositorOffer& Compositor() {
  static const CompositorOffer offer = AskCompositor();
  return offer;
}

}  // namespace

bool WaylandSeatHasKeyboard() { return Compositor().keyboard || !Compositor().answered; }

bool WaylandHasDesktopShell() { return Compositor().desktopShell || !Compositor().answered; }

void EndForNoKeyboard() {
  std::fprintf(stderr,
               "show: cannot open the display: the Wayland compositor's seat has no keyboard, "
               "so the show cannot take keys there\n");
  std::exit(kExitDisplayFailed);
}

void EndForNoDesktopShell() {
  std::fprintf(stderr,
               "show: cannot open the display: the Wayland compositor has no desktop shell "
               "(xdg_wm_base), so the show cannot open a window there\n");
  std::exit(kExitDisplayFailed);
}

namespace {

void SayLostDisplay(const char* what) { std::fprintf(stderr, "show: lost the display: %s\n", what); }

}  // namespace

void EndWithLostDisplay(const char* what) {
  SayLostDisplay(what);
  std::exit(kExitDisplayLost);
}

namespace {

constexpr const char* kCompositorGone = "the connection to the Wayland compositor was closed";

// Whether the other end of a socket has gone (without reading from it).
bool HungUp(int fd, int timeoutMs) {
  pollfd p{fd, 0, 0};  // hang-ups and errors are reported whatever is asked
  const int n = poll(&p, 1, timeoutMs);
  return n > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

struct HangupSource {
  GSource base;
  GPollFD fd;
};

gboolean PrepareHangup(GSource* source, gint* timeout) {
  *timeout = -1;
  return HungUp(reinterpret_cast<HangupSource*>(source)->fd.fd, 0);
}
gboolean CheckHangup(GSource* source) {
  return (reinterpret_cast<HangupSource*>(source)->fd.revents & (G_IO_HUP | G_IO_ERR)) != 0;
}
gboolean DispatchHangup(GSource*, GSourceFunc, gpointer) { EndWithLostDisplay(kCompositorGone); }
GSourceFuncs hangupFuncs = {PrepareHangup, CheckHangup, DispatchHangup, nullptr, nullptr, nullptr};

}  // namespace

void WatchCompositor(wl_display* display) {
  static bool watching = false;
  if (watching || display == nullptr) return;
  // A descriptor of our own for the socket: it stays valid whatever SDL
  // does with its own.
  const int fd = fcntl(wl_display_get_fd(display), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  watching = true;
  try {
    std::thread([fd] {
      for (;;) {
        if (HungUp(fd, -1)) {
          // Ended from here at once: exit handlers and static destructors
          // would take down what the main thread may still be drawing with.
          // The sound ends with the process.
          SayLostDisplay(kCompositorGone);
          _exit(kExitDisplayLost);
        }
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }).detach();
  } catch (...) {
    close(fd);
  }
}

void WatchCompositorInMainLoop(wl_display* display) {
  static bool watching = false;
  if (watching || display == nullptr) return;
  watching = true;
  GSource* source = g_source_new(&hangupFuncs, sizeof(HangupSource));
  auto* hangup = reinterpret_cast<HangupSource*>(source);
  hangup->fd.fd = wl_display_get_fd(display);
  hangup->fd.events = G_IO_HUP | G_IO_ERR;
  hangup->fd.revents = 0;
  g_source_add_poll(source, &hangup->fd);
  // Before GTK's own source, which is checked only when no source of a
  // higher priority is ready.
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace windowsystem
