// What a window manager would do to the show's window, for the fault tests
// of the real program under an Xvfb that has none:
//
//   hardening_xclient close WINDOW   sends the close request (WM_PROTOCOLS /
//                                    WM_DELETE_WINDOW), as a title bar's
//                                    close button does
//   hardening_xclient destroy WINDOW destroys the window, as a hostile or
//                                    buggy program may
//   hardening_xclient same A.xwd B.xwd X Y W H
//                                    exit 0 when the two screenshots (xwd
//                                    dumps of one screen) hold the same pixels
//                                    in that rectangle, 1 when they differ
//
// The display is $DISPLAY. Exit code 2 for a usage or connection error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int Close(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "hardening_xclient: cannot open the display\n");
    return 2;
  }
  const Window window = Window(std::strtoul(id, nullptr, 0));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : 2;
}

int Destroy(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "hardening_xclient: cannot open the display\n");
    return 2;
  }
  XDestroyWindow(display, Window(std::strtoul(id, nullptr, 0)));
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}

struct Dump {
  std::vector<uint8_t> bytes;
  size_t data = 0;  // offset of the first row
  uint32_t width = 0, height = 0, bytesPerPixel = 0, bytesPerLine = 0;
};

// An xwd dump in ZPixmap format of 8 bits per pixel or more.
bool ReadDump(const char* path, Dump& d) {
  std::ifstream in(path, std::ios::binary);
  d.bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (d.bytes.size() < 100) return false;
  const uint32_t header = Be32(d.bytes, 0);
  d.width = Be32(d.bytes, 16);
  d.height = Be32(d.bytes, 20);
  d.bytesPerPixel = Be32(d.bytes, 44) / 8;
  d.bytesPerLine = Be32(d.bytes, 48);
  d.data = size_t(header) + size_t(Be32(d.bytes, 76)) * 12;
  return Be32(d.bytes, 8) == 2 && d.bytesPerPixel >= 1 &&
         d.bytes.size() >= d.data + size_t(d.bytesPerLine) * d.height;
}

int Same(char** argv) {
  Dump a, b;
  if (!ReadDump(argv[2], a) || !ReadDump(argv[3], b)) return 2;
  const long x = std::atol(argv[4]), y = std::atol(argv[5]);
  const long w = std::atol(argv[6]), h = std::atol(argv[7]);
  if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel ||
      x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > long(a.width) || y + h > long(a.height))
    return 2;
  for (long row = y; row < y + h; ++row) {
    const size_t at = size_t(row) * a.bytesPerLine + size_t(x) * a.bytesPerPixel;
    if (std::memcmp(a.bytes.data() + a.data + at, b.bytes.data() + b.data + at,
                    size_t(w) * a.bytesPerPixel) != 0)
      return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return Close(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "destroy") == 0) return Destroy(argv[2]);
  if (argc == 8 && std::strcmp(argv[1], "same") == 0) return Same(argv);
  std::fprintf(stderr, "usage: hardening_xclient close|destroy WINDOW | same A.xwd B.xwd X Y W H\n");
  return 2;
}
