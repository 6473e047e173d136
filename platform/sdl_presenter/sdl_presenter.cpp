// DirectDraw's presenter over an SDL2 window.
//
// Full screen is the exclusive mode of the size asked for where the display
// offers one, else the desktop's mode with the picture as large as fits,
// centred between black bars; each flip then waits for the vertical blank.
// In a window, Blt puts the picture where it is told (the client area,
// however the window has been resized).
//
// The picture reaches the window by the cheapest path SDL has, tried in
// turn until one works:
//   window     the window's own memory (on X11 an image in shared memory,
//              MIT-SHM). Where the window is the picture's size at 32 bits,
//              the surface the show draws into IS that memory, and showing
//              it is one update of the window; otherwise the picture is
//              scaled (nearest neighbour) straight into it. The black bars
//              are drawn when the picture's place changes, not every frame.
//              On X11 a picture of another size is scaled by the X server
//              instead (XRender, nearest neighbour) from an image in shared
//              memory that the show draws into: the frame crosses to the
//              server at its own size, and only the server writes the
//              scaled picture.
//   renderer   SDL's renderers, accelerated first, then every other one SDL
//              has (a back end without window memory of its own, like
//              Wayland's): the picture goes into a streaming texture.
// SHOW_RENDERER=accelerated starts with the renderers, =software with the
// window's memory (the default); SHOW_DEBUG=1 says which path was taken and
// why. No renderer is made where the window's memory serves, so no OpenGL
// (and none of its rasteriser's threads) is loaded for nothing.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <signal.h>
#include <strings.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ddraw/ddraw_memory.h"
#include "platform/sdl/win32_sdl_internal.h"
#include "platform/sdl_presenter/nearest_scale.h"
#include "platform/sdl_presenter/sdl_presenter.h"
#include "platform/sdl_presenter/vblank.h"

namespace {

using win32sdl::detail::DebugWanted;
using win32sdl::detail::MsSinceLoad;

// The SDL format with the same bytes as DirectDraw's: 32 bits is the word
// 0x??RRGGBB, 24 bits the bytes blue, green, red, 16 bits 5-6-5.
Uint32 SdlFormatFor(DWORD bits) {
  switch (bits) {
    case 32: return SDL_PIXELFORMAT_RGB888;
    case 24: return SDL_PIXELFORMAT_BGR24;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 15: return SDL_PIXELFORMAT_RGB555;
    default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}

enum class Path { Unchosen, WindowMemory, Renderer };

struct Output {
  SDL_Window* window = nullptr;
  bool fullscreen = false;
  bool exclusiveMode = false;
  Path path = Path::Unchosen;
  std::string pathName;  // for the debug line and tests
  // The window path: the window's memory, the surface placed in it, and
  // where the picture went last in it (the bars were drawn around that).
  SDL_Surface* windowSurface = nullptr;
  ddmem::Surface* placed = nullptr;
  uint8_t* placedIn = nullptr;  // the memory it is placed in
  SDL_Rect drawnAt{0, 0, 0, 0};
  // A picture of another depth, described to SDL for its blit: made once
  // for a picture's memory and form, not for every frame.
  SDL_Surface* blitSource = nullptr;
  // The renderer path.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  Uint32 textureFormat = 0;
  bool softwareRenderer = false;  // SDL's software renderer: the vblank is waited for here
  int logicalWidth = 0, logicalHeight = 0;
  uint64_t presented = 0;  // pictures put on screen, for the debug line
  double firstPresentMs = 0;
};

Output& TheScreen() {
  static Output screen;
  return screen;
}

// ---- Full screen and the stop signals ------------------------------------------------

// Ctrl+C or a kill while the display runs in the show's own mode: the X
// server would keep that mode after the process is gone. So while the mode
// is changed (from just before the switch until it is back), the handler
// only notes the signal; the next key poll (every frame), or giving the mode
// back at the end, ends the process by the same signal, as it would have
// ended. Should neither come, an alarm ends it two seconds later. A signal
// that was ignored stays ignored. Handlers run on whatever thread the signal
// meets (audio, decoder threads), hence atomics, lock-free so that the
// handler may touch them.
std::atomic<int> modeChanged{0};
std::atomic<int> pendingStop{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The display's own size, while modeChanged.
int desktopWidth = 0, desktopHeight = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// In a handler the signal is blocked until it returns, and then ends the
// process.
void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStopSignal(int sig) {
  if (!modeChanged) {
    EndBySignal(sig);
    return;
  }
  pendingStop = sig;
  alarm(2);
  // The mode came back on another thread between the test above and the
  // note, and that thread may have looked for a note already.
  if (!modeChanged) EndBySignal(sig);
}

void CatchStopSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int sig : kStopSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// The display has its own mode again (or never lost it): a stop signal noted
// meanwhile ends the process now.
void ModeIsBack() {
  if (modeChanged.exchange(0) == 0) return;
  alarm(0);
  const int sig = pendingStop.exchange(0);
  if (sig == 0) return;
  SDL_PumpEvents();
  EndBySignal(sig);
}

void LeaveFullscreen() {
  Output& s = TheScreen();
  if (s.fullscreen && s.window != nullptr) SDL_SetWindowFullscreen(s.window, 0);
  s.fullscreen = false;
  s.exclusiveMode = false;
  ModeIsBack();
}

// Exclusive width x height where the display has that mode; otherwise the
// borderless window covers the display at the desktop's mode and the
// picture is letterboxed. Never fails: some picture is better than none.
void EnterFullscreen(SDL_Window* window, int width, int height) {
  Output& s = TheScreen();
  int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) display = 0;
  SDL_DisplayMode wanted{};
  wanted.w = width;
  wanted.h = height;
  SDL_DisplayMode closest{};
  bool exclusive = false;
  if (SDL_GetClosestDisplayMode(display, &wanted, &closest) != nullptr && closest.w == width &&
      closest.h == height) {
    // A stop signal is caught before the mode changes, not after.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
      desktopWidth = desktop.w;
      desktopHeight = desktop.h;
    }
    CatchStopSignals();
    modeChanged = 1;
    exclusive = SDL_SetWindowDisplayMode(window, &closest) == 0 &&
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
  }
  if (!exclusive) {
    // Placed over the display first, so that even without a window manager
    // to act on the full-screen request the window covers it.
    SDL_Rect bounds{0, 0, width, height};
    SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  s.fullscreen = true;
  s.exclusiveMode = exclusive;
  if (!exclusive) ModeIsBack();
}

// ---- Choosing the path ------------------------------------------------------------

enum class Wish { Automatic, Software, Accelerated };

Wish Wished() {
  const char* wish = std::getenv("SHOW_RENDERER");
  if (wish != nullptr && std::strcmp(wish, "software") == 0) return Wish::Software;
  if (wish != nullptr && std::strcmp(wish, "accelerated") == 0) return Wish::Accelerated;
  return Wish::Automatic;
}

// The name OpenGL gives its renderer ("llvmpipe (LLVM 15.0.6, 256 bits)",
// "AMD Radeon ..."), read from the context that SDL's renderer made current;
// empty when the renderer is not OpenGL.
std::string GlRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return "";
  if (std::strcmp(info.name, "opengl") != 0 && std::strcmp(info.name, "opengles2") != 0) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

void DropTexture() {
  Output& s = TheScreen();
  if (s.texture != nullptr && s.renderer != nullptr) SDL_DestroyTexture(s.texture);
  s.texture = nullptr;
}

// The surface placed in the window's memory goes back into its own.
void TakeOutPlaced() {
  Output& s = TheScreen();
  if (s.placed != nullptr) ddmem::TakeOutOfWindow(*s.placed);
  s.placed = nullptr;
  s.placedIn = nullptr;
}

// Places `surface` in `memory` (pitch `pitch`), taking out whichever was there.
void Place(ddmem::Surface* surface, uint8_t* memory, LONG pitch) {
  Output& s = TheScreen();
  if (s.placed == surface && s.placedIn == memory) return;
  TakeOutPlaced();
  ddmem::PlaceInWindow(*surface, memory, pitch);
  s.placed = surface;
  s.placedIn = memory;
}

// The picture after its surface has been taken out of `memory` (as it is
// if it never was there).
ddmem::Picture TakenOut(const ddmem::Picture& picture, const uint8_t* memory) {
  Output& s = TheScreen();
  if (s.placed == nullptr || s.placedIn != memory || memory == nullptr) return picture;
  ddmem::Surface* was = s.placed;
  const bool fromThere = picture.pixels == memory;
  TakeOutPlaced();
  return fromThere ? ddmem::PictureOf(*was) : picture;
}

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// ---- The X server's scale ----------------------------------------------------------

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

void FreeScale() {
  ServerScale& x = TheScale();
  if (x.display == nullptr) return;
  ddmem::Picture none{};
  TakenOut(none, reinterpret_cast<uint8_t*>(x.shm.shmaddr));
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

// Made once per size of picture; false where the server has no XRender
// 0.6, no shared pixmaps or no 32-bit pixmaps of depth 24.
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
  Display* d = info.info.x11.display;
  int major = 0, minor = 0, event = 0, error = 0;
  Bool pixmaps = False;
  XWindowAttributes attributes{};
  bool usable = XShmQueryVersion(d, &major, &minor, &pixmaps) && pixmaps &&
                XShmPixmapFormat(d) == ZPixmap && XRenderQueryExtension(d, &event, &error) &&
                XRenderQueryVersion(d, &major, &minor) && (major > 0 || minor >= 6) &&
                XGetWindowAttributes(d, info.info.x11.window, &attributes) != 0 &&
                attributes.depth == 24;
  int formats = 0;
  XPixmapFormatValues* list = usable ? XListPixmapFormats(d, &formats) : nullptr;
  bool bits32 = false;
  for (int i = 0; i < formats; ++i)
    if (list[i].depth == 24 && list[i].bits_per_pixel == 32) bits32 = true;
  if (list != nullptr) XFree(list);
  XRenderPictFormat* sourceFormat = usable ? XRenderFindStandardFormat(d, PictStandardRGB24) : nullptr;
  XRenderPictFormat* targetFormat = usable ? XRenderFindVisualFormat(d, attributes.visual) : nullptr;
  if (!usable || !bits32 || sourceFormat == nullptr || targetFormat == nullptr) {
    if (DebugWanted())
      std::fprintf(stderr, "show: scaled pictures by the window's memory (the X server offers no %s)\n",
                   !usable ? "XRender 0.6 or shared pixmap at depth 24" : "32-bit pixmaps");
    x.refused = true;
    return false;
  }
  x.display = d;
  x.window = info.info.x11.window;
  x.width = width;
  x.height = height;
  x.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(width) * 4 * height, IPC_CREAT | 0600);
  if (x.shm.shmid < 0) {
    x = ServerScale{};
    x.refused = true;
    return false;
  }
  x.shm.shmaddr = static_cast<char*>(shmat(x.shm.shmid, nullptr, 0));
  shmctl(x.shm.shmid, IPC_RMID, nullptr);  // gone with the last detach
  if (x.shm.shmaddr == reinterpret_cast<char*>(-1)) {
    x = ServerScale{};
    x.refused = true;
    return false;
  }
  x.shm.readOnly = False;
  XSync(d, False);
  trappedXError = false;
  XErrorHandler previous = XSetErrorHandler(TrapXError);
  XShmAttach(d, &x.shm);
  x.pixmap = XShmCreatePixmap(d, x.window, x.shm.shmaddr, &x.shm, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 24);
  x.source = XRenderCreatePicture(d, x.pixmap, sourceFormat, 0, nullptr);
  XRenderSetPictureFilter(d, x.source, const_cast<char*>(FilterNearest), nullptr, 0);
  x.target = XRenderCreatePicture(d, x.window, targetFormat, 0, nullptr);
  XSync(d, False);
  XSetErrorHandler(previous);
  if (DebugWanted())
    std::fprintf(stderr, "show: scaled pictures by the X server (XRender)%s\n",
                 trappedXError ? ": refused" : "");
  if (trappedXError) {
    x.target = x.source = 0;
    x.pixmap = 0;
    FreeScale();
    TheScale().refused = true;
    return false;
  }
  return true;
}

// The picture at `at` in the window, scaled by the server; black around it
// when its place changed.
HRESULT ShowScaledByServer(ddmem::Picture picture, const SDL_Rect& src, const SDL_Rect& at,
                           int windowWidth, int windowHeight, ddmem::Surface* drawn) {
  Output& s = TheScreen();
  ServerScale& x = TheScale();
  auto* memory = reinterpret_cast<uint8_t*>(x.shm.shmaddr);
  const LONG pitch = static_cast<LONG>(x.width) * 4;
  picture = TakenOut(picture, s.windowSurface != nullptr ? static_cast<uint8_t*>(s.windowSurface->pixels) : nullptr);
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
  // Done before the show draws the next picture into the same memory.
  XSync(x.display, False);
  if (drawn != nullptr) {
    const ddmem::Picture next = ddmem::PictureOf(*drawn);
    if (next.bits == 32 && next.width == static_cast<DWORD>(x.width) && next.height == static_cast<DWORD>(x.height))
      Place(drawn, memory, pitch);
  }
  return DD_OK;
}

void DropPath() {
  Output& s = TheScreen();
  FreeScale();
  TakeOutPlaced();
  SDL_FreeSurface(s.blitSource);
  s.blitSource = nullptr;
  s.windowSurface = nullptr;  // SDL frees it with the window
  s.drawnAt = SDL_Rect{0, 0, 0, 0};
  if (s.renderer != nullptr) {
    DropTexture();
    SDL_DestroyRenderer(s.renderer);
    s.renderer = nullptr;
  }
  if (s.window != nullptr) sdlpresenter::ForgetVerticalBlank(s.window);
  s.path = Path::Unchosen;
  s.pathName.clear();
  s.softwareRenderer = false;
}

// The window's memory: SDL's window surface in its own memory, never one
// that SDL emulates with a renderer of its own.
bool TryWindowMemory(Output& s, std::string* why) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  s.windowSurface = SDL_GetWindowSurface(s.window);
  if (s.windowSurface == nullptr) {
    *why += std::string("no window memory (") + SDL_GetError() + "); ";
    return false;
  }
  s.path = Path::WindowMemory;
  s.pathName = "window";
  *why += std::string("the window's memory, ") + SDL_GetPixelFormatName(s.windowSurface->format->format) +
          " on " + SDL_GetCurrentVideoDriver();
  return true;
}

bool TryRenderers(Output& s, std::string* why) {
  const Uint32 vsync = s.fullscreen ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | vsync);
  for (int i = 0; renderer == nullptr && i < SDL_GetNumRenderDrivers(); ++i) {
    *why += std::string("renderer ") + std::to_string(i) + ": " + SDL_GetError() + "; ";
    renderer = SDL_CreateRenderer(s.window, i, vsync);
  }
  if (renderer == nullptr) {
    *why += SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  s.renderer = renderer;
  s.path = Path::Renderer;
  s.pathName = info.name != nullptr ? info.name : "renderer";
  s.softwareRenderer = s.pathName == "software";
  const std::string gl = GlRendererName(renderer);
  *why += "SDL's renderer";
  if (!gl.empty())
    *why += " (OpenGL renderer: " + gl + (sdlpresenter::IsCpuRasteriser(gl.c_str()) ? ", a CPU rasteriser)" : ")");
  return true;
}

bool EnsurePath() {
  Output& s = TheScreen();
  if (s.window == nullptr) return false;
  if (s.path == Path::Unchosen) {
    std::string why;
    const bool rendererFirst = Wished() == Wish::Accelerated;
    const bool made = rendererFirst ? (TryRenderers(s, &why) || TryWindowMemory(s, &why))
                                    : (TryWindowMemory(s, &why) || TryRenderers(s, &why));
    if (DebugWanted()) std::fprintf(stderr, "show: renderer %s (%s)\n", made ? s.pathName.c_str() : "none", why.c_str());
    if (!made) return false;
  }
  if (s.path == Path::Renderer) {
    SDL_RenderSetVSync(s.renderer, s.fullscreen ? 1 : 0);
    // Full screen keeps the picture's shape; a window shows it where Blt says.
    if (s.fullscreen) {
      SDL_RenderSetLogicalSize(s.renderer, s.logicalWidth, s.logicalHeight);
    } else {
      SDL_RenderSetLogicalSize(s.renderer, 0, 0);
    }
  }
  return true;
}

// ---- Showing through the window's memory --------------------------------------------

// The window's memory at the window's present size. SDL makes it anew when
// the size has changed, and frees the old one then: a surface placed in the
// old one is taken out first (and the picture with it).
SDL_Surface* WindowMemory(bool again, ddmem::Picture* picture) {
  Output& s = TheScreen();
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(s.window, &width, &height);
  if (s.windowSurface != nullptr && !again && s.windowSurface->w == width && s.windowSurface->h == height)
    return s.windowSurface;
  if (s.windowSurface != nullptr)
    *picture = TakenOut(*picture, static_cast<uint8_t*>(s.windowSurface->pixels));
  s.drawnAt = SDL_Rect{0, 0, 0, 0};
  s.windowSurface = SDL_GetWindowSurface(s.window);
  return s.windowSurface;
}

// The picture's place in the window: the 4:3 (or whatever its shape) picture
// as large as fits, centred.
SDL_Rect Fitted(int width, int height, int outWidth, int outHeight) {
  SDL_Rect r{0, 0, outWidth, outHeight};
  if (static_cast<int64_t>(outWidth) * height <= static_cast<int64_t>(outHeight) * width) {
    r.h = static_cast<int>(static_cast<int64_t>(outWidth) * height / width);
  } else {
    r.w = static_cast<int>(static_cast<int64_t>(outHeight) * width / height);
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

// The picture as an SDL surface over its own memory, for SDL's blit.
SDL_Surface* BlitSource(const ddmem::Picture& picture) {
  Output& s = TheScreen();
  SDL_Surface* in = s.blitSource;
  const Uint32 format = SdlFormatFor(picture.bits);
  if (in != nullptr && in->pixels == picture.pixels && in->w == static_cast<int>(picture.width) &&
      in->h == static_cast<int>(picture.height) && in->pitch == static_cast<int>(picture.pitch) &&
      in->format->format == format)
    return in;
  SDL_FreeSurface(in);
  s.blitSource = SDL_CreateRGBSurfaceWithFormatFrom(
      picture.pixels, static_cast<int>(picture.width), static_cast<int>(picture.height),
      static_cast<int>(picture.bits), static_cast<int>(picture.pitch), format);
  return s.blitSource;
}

HRESULT ShowInWindow(ddmem::Picture picture, const RECT& source, const SDL_Rect* destination,
                     ddmem::Surface* drawn, bool again) {
  Output& s = TheScreen();
  const SDL_Rect src{source.left, source.top, source.right - source.left, source.bottom - source.top};
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSizeInPixels(s.window, &windowWidth, &windowHeight);
  const SDL_Rect whole{0, 0, windowWidth, windowHeight};
  const SDL_Rect at = destination != nullptr ? *destination : Fitted(src.w, src.h, windowWidth, windowHeight);
  SDL_Rect visible{};
  if (!SDL_IntersectRect(&at, &whole, &visible)) return DD_OK;  // all of it outside
  // The show draws into the window's memory itself where the picture is the
  // whole window at its size.
  const bool oneToOne = SameRect(at, whole) && src.w == at.w && src.h == at.h;
  if (!oneToOne && picture.bits == 32 && SameRect(at, visible) && src.x == 0 && src.y == 0 &&
      picture.width == static_cast<DWORD>(src.w) && picture.height == static_cast<DWORD>(src.h) &&
      EnsureScale(s.window, src.w, src.h))
    return ShowScaledByServer(picture, src, at, windowWidth, windowHeight, drawn);

  SDL_Surface* out = WindowMemory(again, &picture);
  if (out == nullptr) return DDERR_SURFACELOST;
  if (out->w != windowWidth || out->h != windowHeight) return DDERR_SURFACELOST;
  auto* memory = static_cast<uint8_t*>(out->pixels);
  const bool direct32 = picture.bits == 32 && out->format->format == SDL_PIXELFORMAT_RGB888;
  const bool placeDrawn = direct32 && oneToOne && src.x == 0 && src.y == 0 && drawn != nullptr &&
                          ddmem::PictureOf(*drawn).width == static_cast<DWORD>(src.w) &&
                          ddmem::PictureOf(*drawn).height == static_cast<DWORD>(src.h);
  bool placedHere = s.placed != nullptr && s.placedIn == memory && picture.pixels == memory;
  if (placedHere && !placeDrawn) {
    picture = TakenOut(picture, memory);
    placedHere = false;
  }
  const bool barsChanged = !SameRect(at, s.drawnAt);
  if (barsChanged) {
    if (!SameRect(visible, whole)) SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
    s.drawnAt = at;
  }
  if (!placedHere) {
    if (direct32 && SameRect(at, visible)) {
      const uint8_t* from = picture.pixels + static_cast<size_t>(src.y) * picture.pitch + static_cast<size_t>(src.x) * 4;
      uint8_t* to = memory + static_cast<size_t>(at.y) * out->pitch + static_cast<size_t>(at.x) * 4;
      sdlshow::ScaleNearest32(from, picture.pitch, src.w, src.h, to, out->pitch, at.w, at.h);
    } else {
      // Another depth, or a picture partly outside: SDL's own blit converts
      // and clips.
      SDL_Surface* in = BlitSource(picture);
      if (in == nullptr) return DDERR_GENERIC;
      SDL_Rect from = src, to = at;
      if (SDL_BlitScaled(in, &from, out, &to) != 0) return DDERR_GENERIC;
    }
  }
  const int updated = barsChanged ? SDL_UpdateWindowSurface(s.window)
                                  : SDL_UpdateWindowSurfaceRects(s.window, &visible, 1);
  if (updated != 0) {
    // The window's memory went stale underneath (a change of size or mode):
    // once more with new memory.
    if (again) return DDERR_SURFACELOST;
    return ShowInWindow(picture, source, destination, drawn, true);
  }
  // From the next picture on, the show draws straight into the window.
  if (placeDrawn) Place(drawn, memory, out->pitch);
  return DD_OK;
}

// ---- Showing through a renderer ------------------------------------------------------

// Whether a copy to `dst` (null: all of it) covers the renderer's whole
// output: without a logical size, or with one of the output's own size.
bool CoversOutput(SDL_Renderer* renderer, const SDL_Rect* dst) {
  int outW = 0, outH = 0, logicalW = 0, logicalH = 0;
  if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) return false;
  SDL_RenderGetLogicalSize(renderer, &logicalW, &logicalH);
  if (logicalW != 0 && (logicalW != outW || logicalH != outH)) return false;
  return dst == nullptr ||
         (dst->x <= 0 && dst->y <= 0 && dst->x + dst->w >= outW && dst->y + dst->h >= outH);
}

HRESULT ShowThroughRenderer(const ddmem::Picture& picture, const RECT& source, const SDL_Rect* dst) {
  Output& s = TheScreen();
  const Uint32 format = SdlFormatFor(picture.bits);
  if (s.texture == nullptr || s.textureWidth != static_cast<int>(picture.width) ||
      s.textureHeight != static_cast<int>(picture.height) || s.textureFormat != format) {
    DropTexture();
    s.texture = SDL_CreateTexture(s.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                  static_cast<int>(picture.width), static_cast<int>(picture.height));
    if (s.texture == nullptr) return DDERR_OUTOFMEMORY;
    s.textureWidth = static_cast<int>(picture.width);
    s.textureHeight = static_cast<int>(picture.height);
    s.textureFormat = format;
  }
  const SDL_Rect src{source.left, source.top, source.right - source.left, source.bottom - source.top};
  const uint8_t* from = picture.pixels + static_cast<size_t>(src.y) * picture.pitch +
                        static_cast<size_t>(src.x) * ddmem::BytesPerPixel(picture.bits);
  if (SDL_UpdateTexture(s.texture, &src, from, picture.pitch) != 0) return DDERR_GENERIC;
  // Black around the picture only where it leaves some of the output
  // uncovered (letterboxed, or a Blt to part of the window).
  if (!CoversOutput(s.renderer, dst)) {
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
  }
  SDL_RenderCopy(s.renderer, s.texture, &src, dst);
  SDL_RenderPresent(s.renderer);
  return DD_OK;
}

// ---- The presenter ------------------------------------------------------------------

class SdlPresenter final : public ddmem::Presenter, public win32sdl::detail::WindowListener {
 public:
  bool Open() override {
    if (!win32sdl::detail::EnsureVideo()) return false;
    win32sdl::detail::ListenToWindow(this);
    return true;
  }

  // Any size at 32, 24, 16 or 15 bits: the presenter converts, so the
  // monitor's own depth does not matter.
  bool OffersBits(DWORD bits) override { return SdlFormatFor(bits) != SDL_PIXELFORMAT_UNKNOWN; }

  ddmem::Mode Desktop() override {
    Output& s = TheScreen();
    SDL_DisplayMode desktop{};
    const int display = s.window != nullptr ? SDL_GetWindowDisplayIndex(s.window) : 0;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) != 0) {
      desktop.w = 640;
      desktop.h = 480;
    }
    return {static_cast<DWORD>(desktop.w), static_cast<DWORD>(desktop.h), ddmem::FormatFor(32)};
  }

  ddmem::Mode DefaultMode() override { return {640, 480, ddmem::FormatFor(32)}; }

  HRESULT SetLevel(HWND hWnd, bool fullscreen, const ddmem::Mode& mode) override {
    SDL_Window* window = win32sdl::detail::WindowFor(hWnd);
    if (window == nullptr) return DDERR_INVALIDPARAMS;
    Output& s = TheScreen();
    if (s.window != nullptr && s.window != window) DropPath();
    s.window = window;
    s.logicalWidth = static_cast<int>(mode.width);
    s.logicalHeight = static_cast<int>(mode.height);
    if (fullscreen) {
      EnterFullscreen(window, s.logicalWidth, s.logicalHeight);
    } else {
      LeaveFullscreen();
    }
    return EnsurePath() ? DD_OK : DDERR_GENERIC;
  }

  HRESULT Show(const ddmem::Picture& picture, const RECT& source, const RECT* destination,
               bool, ddmem::Surface* drawn) override {
    Output& s = TheScreen();
    if (s.window == nullptr || !EnsurePath()) return DDERR_SURFACELOST;
    SDL_Rect dst{};
    const SDL_Rect* dstPointer = nullptr;
    if (destination != nullptr) {
      // The primary is the whole screen: in a window, screen coordinates
      // become the client area's.
      int x = 0, y = 0;
      if (!s.fullscreen) SDL_GetWindowPosition(s.window, &x, &y);
      dst = SDL_Rect{destination->left - x, destination->top - y,
                     destination->right - destination->left, destination->bottom - destination->top};
      dstPointer = &dst;
    }
    const HRESULT shown = s.path == Path::WindowMemory
                              ? ShowInWindow(picture, source, dstPointer, drawn, false)
                              : ShowThroughRenderer(picture, source, dstPointer);
    if (shown != DD_OK) return shown;
    if (s.fullscreen && (s.path == Path::WindowMemory || s.softwareRenderer))
      sdlpresenter::WaitForVerticalBlank(s.window);
    if (s.presented++ == 0) s.firstPresentMs = MsSinceLoad();
    return DD_OK;
  }

  void Close() override {
    Output& s = TheScreen();
    DropPath();
    LeaveFullscreen();
    s.window = nullptr;
    if (DebugWanted() && s.presented > 1) {
      const double seconds = (MsSinceLoad() - s.firstPresentMs) / 1000;
      std::fprintf(stderr, "show: %llu frames presented in %.2f s (%.1f per second)\n",
                   static_cast<unsigned long long>(s.presented), seconds,
                   static_cast<double>(s.presented - 1) / seconds);
    }
    s.presented = 0;
  }

  void Forget(const ddmem::Surface* surface) override {
    if (TheScreen().placed == surface) {
      TheScreen().placed = nullptr;
      TheScreen().placedIn = nullptr;
    }
  }

  // ---- The window's life -------------------------------------------------------------

  void WindowGoing(SDL_Window* window) override {
    Output& s = TheScreen();
    if (s.window != window) return;
    DropPath();
    LeaveFullscreen();
    s.window = nullptr;
  }

  // The renderer lost its textures: the surfaces are lost until restored,
  // and the texture is made again at the next picture.
  void ScreenLost() override {
    DropTexture();
    ddmem::MarkAllLost();
  }

  void WindowExposed() override { TheScreen().drawnAt = SDL_Rect{0, 0, 0, 0}; }

  void KeyPolled() override {
    if (pendingStop != 0) LeaveFullscreen();  // ends the process by the signal
  }

  bool ChangedModeDesktopSize(int* width, int* height) override {
    if (!modeChanged || desktopWidth <= 0 || desktopHeight <= 0) return false;
    *width = desktopWidth;
    *height = desktopHeight;
    return true;
  }
};

}  // namespace

ddmem::Presenter& ddmem::ThePresenter() {
  static SdlPresenter presenter;
  return presenter;
}

namespace sdlpresenter {
bool FullscreenIsExclusive() { return TheScreen().fullscreen && TheScreen().exclusiveMode; }

const char* RendererName() { return TheScreen().pathName.c_str(); }

bool IsCpuRasteriser(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (strcasestr(glRenderer, name) != nullptr) return true;
  return false;
}
}  // namespace sdlpresenter
