// The window-memory path's scale by the X server (screen.h): on X11 a
// picture of another size than the window's is scaled by the server
// (XRender, nearest neighbour) from an image in shared memory that the show
// draws into. The frame crosses to the server at its own size, and only the
// server writes the scaled picture. Where the server offers no XRender 0.6,
// no shared pixmaps or no 32-bit pixmaps of depth 24, the window-memory path
// scales the picture itself, and the server is not asked again.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstring>

#include "platform/sdl/win32_sdl_internal.h"
#include "platform/sdl_presenter/screen.h"

namespace sdlpresenter {
namespace {

using win32sdl::detail::DebugWanted;

// A picture of the show's size in shared memory, as a pixmap of the X
// server's, which XRender scales into the window (nearest neighbour).
struct ServerScale {
  Display* display = nullptr;
  Window window = 0;
  XShmSegmentInfo shm{};
  Pixmap pixmap = 0;
  Picture source = 0, target = 0;
  int width = 0, height = 0;
  SDL_Rect scaledTo{0, 0, 0, 0};  // the transform in place
  bool unfinished = false;        // a scale sent that the server may not have done yet
  bool refused = false;           // not offered by this server: never tried again
};

ServerScale& TheScale() {
  static ServerScale scale;
  return scale;
}

bool trappedXError = false;
int TrapXError(Display*, XErrorEvent*) {
  trappedXError = true;
  return 0;
}

// What the server lacks for the scale (null: nothing): XRender 0.6, shared
// pixmaps and a window of depth 24, then 32-bit pixmaps of that depth and
// the pictures' formats, which it hands out.
const char* MissingForScale(Display* d, Window window, XRenderPictFormat** sourceFormat,
                            XRenderPictFormat** targetFormat) {
  int major = 0, minor = 0, event = 0, error = 0;
  Bool pixmaps = False;
  XWindowAttributes attributes{};
  if (!(XShmQueryVersion(d, &major, &minor, &pixmaps) && pixmaps &&
        XShmPixmapFormat(d) == ZPixmap && XRenderQueryExtension(d, &event, &error) &&
        XRenderQueryVersion(d, &major, &minor) && (major > 0 || minor >= 6) &&
        XGetWindowAttributes(d, window, &attributes) != 0 && attributes.depth == 24))
    return "XRender 0.6 or shared pixmap at depth 24";
  int formats = 0;
  XPixmapFormatValues* list = XListPixmapFormats(d, &formats);
  bool bits32 = false;
  for (int i = 0; i < formats; ++i)
    if (list[i].depth == 24 && list[i].bits_per_pixel == 32) bits32 = true;
  if (list != nullptr) XFree(list);
  *sourceFormat = XRenderFindStandardFormat(d, PictStandardRGB24);
  *targetFormat = XRenderFindVisualFormat(d, attributes.visual);
  if (!bits32 || *sourceFormat == nullptr || *targetFormat == nullptr) return "32-bit pixmaps";
  return nullptr;
}

// Shared memory of x's size at 32 bits, attached by the server as a pixmap,
// and the pictures over it and over the window; false where the system or
// the server refuses, with nothing left made.
bool AttachSharedPixmap(ServerScale& x, XRenderPictFormat* sourceFormat,
                        XRenderPictFormat* targetFormat) {
  Display* d = x.display;
  x.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(x.width) * 4 * x.height, IPC_CREAT | 0600);
  if (x.shm.shmid < 0) {
    x = ServerScale{};
    return false;
  }
  x.shm.shmaddr = static_cast<char*>(shmat(x.shm.shmid, nullptr, 0));
  shmctl(x.shm.shmid, IPC_RMID, nullptr);  // gone with the last detach
  if (x.shm.shmaddr == reinterpret_cast<char*>(-1)) {
    x = ServerScale{};
    return false;
  }
  x.shm.readOnly = False;
  XSync(d, False);
  trappedXError = false;
  XErrorHandler previous = XSetErrorHandler(TrapXError);
  XShmAttach(d, &x.shm);
  x.pixmap = XShmCreatePixmap(d, x.window, x.shm.shmaddr, &x.shm, static_cast<unsigned>(x.width),
                              static_cast<unsigned>(x.height), 24);
  x.source = XRenderCreatePicture(d, x.pixmap, sourceFormat, 0, nullptr);
  XRenderSetPictureFilter(d, x.source, const_cast<char*>(FilterNearest), nullptr, 0);
  x.target = XRenderCreatePicture(d, x.window, targetFormat, 0, nullptr);
  XSync(d, False);
  XSetErrorHandler(previous);
  if (DebugWanted())
    std::fprintf(stderr, "show: scaled pictures by the X server (XRender)%s\n",
                 trappedXError ? ": refused" : "");
  if (!trappedXError) return true;
  x.target = x.source = 0;
  x.pixmap = 0;
  FreeScale();
  return false;
}

}  // namespace

void FreeScale() {
  ServerScale& x = TheScale();
  if (x.display == nullptr) return;
  PictureOutOf(reinterpret_cast<uint8_t*>(x.shm.shmaddr), ddmem::Picture{});
  if (x.target != 0) XRenderFreePicture(x.display, x.target);
  if (x.source != 0) XRenderFreePicture(x.display, x.source);
  if (x.pixmap != 0) XFreePixmap(x.display, x.pixmap);
  if (x.shm.shmaddr != nullptr) {
    XShmDetach(x.display, &x.shm);
    XSync(x.display, False);
    shmdt(x.shm.shmaddr);
  }
  const bool refused = x.refused;
  x = ServerScale{};
  x.refused = refused;
}

void ServerScaleDone(bool answeredSince) {
  ServerScale& x = TheScale();
  if (!x.unfinished || x.display == nullptr) return;
  if (!answeredSince) XSync(x.display, False);
  x.unfinished = false;
}

bool EnsureScale(SDL_Window* window, int width, int height) {
  ServerScale& x = TheScale();
  if (x.refused) return false;
  if (x.display != nullptr && x.width == width && x.height == height) return true;
  FreeScale();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    x.refused = true;
    return false;
  }
  XRenderPictFormat* sourceFormat = nullptr;
  XRenderPictFormat* targetFormat = nullptr;
  if (const char* missing =
          MissingForScale(info.info.x11.display, info.info.x11.window, &sourceFormat, &targetFormat)) {
    if (DebugWanted())
      std::fprintf(stderr, "show: scaled pictures by the window's memory (the X server offers no %s)\n",
                   missing);
    x.refused = true;
    return false;
  }
  x.display = info.info.x11.display;
  x.window = info.info.x11.window;
  x.width = width;
  x.height = height;
  if (AttachSharedPixmap(x, sourceFormat, targetFormat)) return true;
  x.refused = true;
  return false;
}

// Black around the picture when its place changed; the transform set again
// when its scale changed.
HRESULT ShowScaledByServer(ddmem::Picture picture, const SDL_Rect& src, const SDL_Rect& at,
                           int windowWidth, int windowHeight, ddmem::Surface* drawn) {
  Screen& s = TheScreen();
  ServerScale& x = TheScale();
  auto* memory = reinterpret_cast<uint8_t*>(x.shm.shmaddr);
  const LONG pitch = static_cast<LONG>(x.width) * 4;
  picture = PictureOutOf(
      s.windowSurface != nullptr ? static_cast<uint8_t*>(s.windowSurface->pixels) : nullptr, picture);
  if (picture.pixels != memory) {
    for (int y = 0; y < x.height; ++y)
      std::memcpy(memory + static_cast<size_t>(y) * pitch, picture.pixels + static_cast<size_t>(y) * picture.pitch,
                  static_cast<size_t>(x.width) * 4);
  }
  if (!SameRect(at, s.drawnAt)) {
    const XRenderColor black{0, 0, 0, 0xFFFF};
    XRenderFillRectangle(x.display, PictOpSrc, x.target, &black, 0, 0,
                         static_cast<unsigned>(windowWidth), static_cast<unsigned>(windowHeight));
    s.drawnAt = at;
  }
  if (!SameRect(at, x.scaledTo)) {
    // Destination pixel (i, j) samples the source at its centre's place.
    XTransform scale{{{XDoubleToFixed(static_cast<double>(src.w) / at.w), 0, XDoubleToFixed(src.x)},
                      {0, XDoubleToFixed(static_cast<double>(src.h) / at.h), XDoubleToFixed(src.y)},
                      {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(x.display, x.source, &scale);
    x.scaledTo = at;
  }
  XRenderComposite(x.display, PictOpSrc, x.source, 0, x.target, 0, 0, 0, 0, at.x, at.y,
                   static_cast<unsigned>(at.w), static_cast<unsigned>(at.h));
  x.unfinished = true;  // ServerScaleDone before the show draws into the memory again
  NameTheWay("the X server's scale", src, at);
  if (drawn != nullptr) {
    const ddmem::Picture next = ddmem::PictureOf(*drawn);
    if (next.bits == 32 && next.width == static_cast<DWORD>(x.width) && next.height == static_cast<DWORD>(x.height))
      Place(drawn, memory, pitch);
  }
  return DD_OK;
}

}  // namespace sdlpresenter
