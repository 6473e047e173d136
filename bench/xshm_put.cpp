// The least a frame can cost on an X server: XShmPutImage of one 640x480
// 32-bit image into a window, then XSync, COUNT times.
//
//   xshm_put [COUNT]      prints wall and CPU time per frame (this process)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr || !XShmQueryExtension(d)) {
    std::fprintf(stderr, "xshm_put: no display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 640, 480, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap,
                                  nullptr, &shm, 640, 480);
  // The image was created without data so that Xlib could work out the row length first. With 4
  // bytes per pixel and no padding this asks for 2560 * 480 = 1228800 bytes.
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
                     IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(d, &shm);
  // The server must have attached before the segment is marked for removal below. Once marked, it
  // lives until the last detach, so it does not outlast the processes even after a crash.
  XSync(d, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  std::memset(image->data, 0x40, static_cast<size_t>(image->bytes_per_line) * image->height);
  GC gc = XCreateGC(d, w, 0, nullptr);
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    image->data[i % 4096] = static_cast<char>(i);
    XShmPutImage(d, w, gc, image, 0, 0, 0, 0, 640, 480, False);
    // Waits until the server has handled the put, so the next turn can write to the shared image
    // without changing a frame still being read.
    XSync(d, False);
  }
  const double wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  // A negative nanosecond part evens out: from 1.9 s to 2.1 s is 1000 - 800 = 200 ms.
  const double cpu = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
  std::printf("bare XShmPutImage 640x480: %.3f ms per frame (%.0f frames/s), %.3f ms CPU/frame",
              wall / count, count * 1000 / wall, cpu / count);
  XShmDetach(d, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(d);
  return 0;
}
