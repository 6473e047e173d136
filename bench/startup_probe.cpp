// Start-up time of a program to its first window of a given WM_CLASS class:
// from just before exec to the X server's MapNotify of that window, read on
// the root window (no window manager needed). The program is then killed.
//
//   startup_probe CLASS PROGRAM [ARGS...]     prints the milliseconds
//   startup_probe --enter CLASS2 CLASS PROGRAM [ARGS...]
//       also, half a second after that window appeared, presses Return in
//       it (XTest) and prints a second figure: from the key's release to the
//       first other window of CLASS2 (the show's, after its dialog)
//   startup_probe --enter CLASS2 --frame CLASS PROGRAM [ARGS...]
//       and two more: from the key's release to the first drawing into that
//       window once it covers the screen (the X server's Damage report) and
//       to the first after which it shows anything but black in its middle
//
// Exit code 1 when a window did not appear within 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

bool HasClass(Display* display, Window window, const char* wanted) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool match = hint.res_class != nullptr && std::strcmp(hint.res_class, wanted) == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return match;
}

using Clock = std::chrono::steady_clock;

// Milliseconds from `start` to the MapNotify of a window of `wanted` other
// than `besides` (negative when none came by the deadline); `mapped` gets
// the window.
double WaitForMap(Display* display, const char* wanted, Clock::time_point start,
                  Window* mapped, Window besides = 0) {
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify && e.xmap.window != besides &&
          HasClass(display, e.xmap.window, wanted)) {
        *mapped = e.xmap.window;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  return -1;
}

// Whether the window, covering the screen, shows anything but black in the
// middle quarter of its width and height (a small read, so that the probe
// looks again soon).
bool ShowsAPicture(Display* display, Window window, const XRectangle& geometry) {
  const Screen* screen = DefaultScreenOfDisplay(display);
  if (geometry.width != WidthOfScreen(screen) || geometry.height != HeightOfScreen(screen)) return false;
  const int w = geometry.width / 4, h = geometry.height / 4;
  XImage* image = XGetImage(display, window, (geometry.width - w) / 2, (geometry.height - h) / 2, w, h,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool seen = false;
  for (int y = 0; y < image->height && !seen; ++y)
    for (int x = 0; x < image->width && !seen; ++x) seen = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return seen;
}

// Milliseconds from `start` to the first drawing into `window` once it
// covers the screen (the X server's Damage report; `covered`), and to the
// first after which it shows anything but black (returned; negative when
// none came within 20 s).
double WaitForPicture(Display* display, Window window, Clock::time_point start, double* covered) {
  int event = 0, error = 0;
  if (!XDamageQueryExtension(display, &event, &error)) return -1;
  // Goes with the connection (or the window).
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type != event + XDamageNotify) continue;
      const auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&e);
      if (notify->drawable != window) continue;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      // Reported again only after this.
      XDamageSubtract(display, damage, None, None);
      const Screen* screen = DefaultScreenOfDisplay(display);
      if (*covered < 0 && notify->geometry.width == WidthOfScreen(screen) &&
          notify->geometry.height == HeightOfScreen(screen))
        *covered = ms;
      if (ShowsAPicture(display, window, notify->geometry)) return ms;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* enterTo = nullptr;
  if (argc >= 3 && std::strcmp(argv[1], "--enter") == 0) {
    enterTo = argv[2];
    argc -= 2;
    argv += 2;
  }
  bool frame = false;
  if (enterTo != nullptr && argc >= 2 && std::strcmp(argv[1], "--frame") == 0) {
    frame = true;
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_probe [--enter CLASS2 [--frame]] CLASS PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_probe: no display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  Window window = 0;
  const double ms = WaitForMap(display, argv[1], start, &window);
  double enterMs = 0, frameMs = 0, coverMs = -1;
  if (ms >= 0 && enterTo != nullptr) {
    usleep(500000);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    // A button with the focus is clicked when the key comes up: timed from
    // the release.
    XTestFakeKeyEvent(display, enter, True, CurrentTime);
    XTestFakeKeyEvent(display, enter, False, CurrentTime);
    XSync(display, False);
    const Clock::time_point pressed = Clock::now();
    Window shown = 0;
    // (The show's window and its dialog have the same class: the dialog's
    // window is not the one waited for.)
    enterMs = WaitForMap(display, enterTo, pressed, &shown, window);
    if (enterMs >= 0 && frame) frameMs = WaitForPicture(display, shown, pressed, &coverMs);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (ms < 0 || enterMs < 0) {
    std::fprintf(stderr, "startup_probe: no %s window within 20 s\n", ms < 0 ? argv[1] : enterTo);
    return 1;
  }
  if (frameMs < 0) {
    std::fprintf(stderr, "startup_probe: no picture in the %s window within 20 s\n", enterTo);
    return 1;
  }
  if (frame) {
    std::printf("%.1f %.1f %.1f %.1f\n", ms, enterMs, coverMs, frameMs);
  } else if (enterTo != nullptr) {
    std::printf("%.1f %.1f\n", ms, enterMs);
  } else {
    std::printf("%.1f\n", ms);
  }
  return 0;
}
