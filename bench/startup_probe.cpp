// Start-up time of a program to its first window of a given WM_CLASS class:
// from just before exec to the X server's MapNotify of that window, read on
// the root window (no window manager needed). The program is then killed.
//
//   startup_probe CLASS PROGRAM [ARGS...]     prints the milliseconds
//
// Exit code 1 when the window did not appear within 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_probe CLASS PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_probe: no display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double ms = -1;
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  while (ms < 0 && Clock::now() < deadline) {
    while (XPending(display) > 0 && ms < 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify && HasClass(display, e.xmap.window, argv[1]))
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (ms >= 0) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (ms < 0) {
    std::fprintf(stderr, "startup_probe: no %s window within 20 s\n", argv[1]);
    return 1;
  }
  std::printf("%.1f\n", ms);
  return 0;
}
