// The least a frame can cost on an X server: XShmPutImage of one 32-bit
// image of the window's size (640x480 unless told) into a window, then
// XSync, COUNT times.
//
//   xshm_put [COUNT [WIDTH HEIGHT [RATE]]]   prints wall and CPU time per frame (this process)
//
// With RATE, the frames are paced to RATE a second (as a show whose flips
// wait for a 60 Hz vertical blank is), the process sleeping in between:
// the cost of a frame at that rate rather than in a tight loop, where the
// image stays in the processor's caches from one frame to the next.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A whole number in [lo, hi], or -1 when `text` is not one.
long WholeIn(const char* text, long lo, long hi) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  return (end == text || *end != '\0' || errno != 0 || v < lo || v > hi) ? -1 : v;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? int(WholeIn(argv[1], 1, 100000000)) : 2000;
  const int width = argc > 3 ? int(WholeIn(argv[2], 1, 16384)) : 640;
  const int height = argc > 3 ? int(WholeIn(argv[3], 1, 16384)) : 480;
  double rate = 0;
  if (argc > 4) {
    char* end = nullptr;
    rate = std::strtod(argv[4], &end);
    if (end == argv[4] || *end != '\0' || !(rate >= 0 && rate <= 1e6)) rate = -1;
  }
  if (count < 0 || width < 0 || height < 0 || rate < 0 || argc == 3 || argc > 5) {
    std::fprintf(stderr, "xshm_put: usage: xshm_put [COUNT [WIDTH HEIGHT [RATE]]] "
                         "(COUNT 1..100000000, sizes 1..16384, RATE 0..1000000)\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr || !XShmQueryExtension(d)) {
    std::fprintf(stderr, "xshm_put: no display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, width, height, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap,
                                  nullptr, &shm, width, height);
  if (image == nullptr) {
    std::fprintf(stderr, "xshm_put: the X server gave no shared image of %dx%d\n", width, height);
    return 1;
  }
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
                     IPC_CREAT | 0600);
  void* memory = shm.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(shm.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    std::fprintf(stderr, "xshm_put: no shared memory for the image: %s\n", std::strerror(errno));
    if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, nullptr);
    return 1;
  }
  shm.shmaddr = image->data = static_cast<char*>(memory);
  shm.readOnly = False;
  XShmAttach(d, &shm);
  XSync(d, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  std::memset(image->data, 0x40, static_cast<size_t>(image->bytes_per_line) * image->height);
  GC gc = XCreateGC(d, w, 0, nullptr);
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  const auto start = std::chrono::steady_clock::now();
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long periodNs = rate > 0 ? static_cast<long>(1e9 / rate) : 0;
  for (int i = 0; i < count; ++i) {
    if (periodNs > 0) {
      next.tv_nsec += periodNs;
      while (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    image->data[i % 4096] = static_cast<char>(i);
    XShmPutImage(d, w, gc, image, 0, 0, 0, 0, width, height, False);
    XSync(d, False);
  }
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  const double cpu = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
  std::printf("bare XShmPutImage %dx%d: %.3f ms per frame (%.0f frames/s), %.3f ms CPU/frame",
              width, height, wall / count, count * 1000 / wall, cpu / count);
  XShmDetach(d, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(d);
  return 0;
}
