// A private X server for tests of the real window layer: Xvfb on a display
// number it picks itself (-displayfd, so parallel test binaries never
// collide), started once per test binary and stopped at its end, plus what
// the tests do to it from outside: xdotool keys and clicks, window focus,
// close requests and screenshots.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/need_tools.h"

namespace xvfb {

inline int screenWidth = 1280;
inline int screenHeight = 720;

class Server : public ::testing::Environment {
 public:
  void SetUp() override {
    need::Tools("win32_xvfb", {"Xvfb", "xdotool"});
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      std::string fd = std::to_string(fds[1]);
      std::string screen =
          std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display number";
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to wait for
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a shell command with a time limit; returns its standard output.
inline std::string Run(const std::string& command, int seconds = 10) {
  std::string full = "timeout " + std::to_string(seconds) + " " + command + " 2>/dev/null";
  std::string out;
  if (FILE* f = popen(full.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, f)) out += buffer;
    pclose(f);
  }
  return out;
}

inline unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

inline void Focus(unsigned long window) {
  Run("xdotool windowfocus --sync " + std::to_string(window), 5);
}

// A key as a person presses it: down, a short pause, up.
inline void PressKey(const std::string& key) {
  Run("xdotool keydown " + key);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Run("xdotool keyup " + key);
}

// Polls `done` (which may pump events itself) until it holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The whole screen as 0xRRGGBB, read from the X server over a connection of
// the test's own.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    return pixels[static_cast<size_t>(y) * width + x];
  }
};

inline Screenshot TakeScreenshot() {
  Screenshot shot;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return shot;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes,
                            ZPixmap);
  if (image != nullptr) {
    shot.width = image->width;
    shot.height = image->height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        unsigned long p = XGetPixel(image, x, y);
        uint32_t r = static_cast<uint32_t>((p & image->red_mask) >> 16) & 0xFF;
        uint32_t g = static_cast<uint32_t>((p & image->green_mask) >> 8) & 0xFF;
        uint32_t b = static_cast<uint32_t>(p & image->blue_mask) & 0xFF;
        shot.pixels[static_cast<size_t>(y) * shot.width + x] = (r << 16) | (g << 8) | b;
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return shot;
}

// Whether two colours differ by at most `tolerance` in every channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// Asks a window to close, as a window manager's close button does.
inline void RequestClose(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XSync(display, False);
  XCloseDisplay(display);
}

// Another program's window: mapped over the given area and given the
// keyboard, then gone again at the end of its scope.
class OtherWindow {
 public:
  OtherWindow(int x, int y, int width, int height) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  void TakeFocus() {
    if (display_ == nullptr) return;
    XSetInputFocus(display_, window_, RevertToNone, CurrentTime);
    XSync(display_, False);
  }
  ~OtherWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    XCloseDisplay(display_);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace xvfb
