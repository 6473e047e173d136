// The real window layer under an Xvfb of the test's own: the window and its
// client area, frames reaching the screen in each pixel format, full screen
// letterboxed on a desktop without a 640x480 mode, a resized window scaling
// the frame, and the window's messages (focus, exposure, close) and the
// Escape latch as real X events make them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/row_converter.h"
#include "platform/sdl/win32_sdl.h"
#include "platform/sdl_presenter/sdl_presenter.h"
#include "platform/api/windows_api.h"
#include "win32_xvfb.h"

namespace {

::testing::Environment* const server = ::testing::AddGlobalTestEnvironment(new xvfb::Server);

using DirectDrawCreateProc = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

struct Message {
  UINT message;
  WPARAM wParam;
};
// Shared by the procedure and the tests, because a window procedure has no parameter for a test's
// own data. SetUp empties it.
std::vector<Message> messages;

// Records before passing the message on, so the list is complete even for messages the default
// handling acts upon.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  messages.push_back(Message{message, wParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

// Both values must match: WM_ACTIVATEAPP for gaining and for losing the focus differs in wParam
// only.
bool Received(UINT message, WPARAM wParam) {
  for (const Message& m : messages)
    if (m.message == message && m.wParam == wParam) return true;
  return false;
}

// Four quadrants of distinct colours, each with distinct red, green and
// blue, so that a swapped channel or a flipped picture shows.
constexpr uint32_t kQuadrant[4] = {0xE03010, 0x20C040, 0x3050F0, 0xF0E060};

// The index is 2 for the lower half plus 1 for the right half. In a 640x480 frame the pixel (400,
// 300) gets 2 + 1 = 3, that is 0xF0E060.
std::vector<uint32_t> QuadrantFrame(int width, int height) {
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame[static_cast<size_t>(y) * width + x] =
          kQuadrant[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
  return frame;
}

// What a colour looks like after the trip through a surface of `bits`.
uint32_t Through(uint32_t colour, DWORD bits) {
  // A 16-bit pixel keeps the top 5, 6 and 5 bits, so 0xFFFFFF becomes 0xF8FCF8. A display may fill
  // the lost low bits when widening again (0xE0 can come back as 0xE7), which is why callers
  // compare with a tolerance of 8.
  if (bits != 16) return colour;
  uint32_t r = (colour >> 16) & 0xF8, g = (colour >> 8) & 0xFC, b = colour & 0xF8;
  return (r << 16) | (g << 8) | b;
}

// Converts a frame into a locked surface with the show's row converters.
bool Draw(LPDIRECTDRAWSURFACE surface, const std::vector<uint32_t>& frame, int width, int height,
          DWORD bits) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  // Returns false without drawing, so a caller inside WaitFor simply tries again.
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  // The window's own memory may have rows just as wide as the picture; a
  // surface's own memory is padded (ddraw_memory_tests).
  EXPECT_GE(desc.lPitch, static_cast<LONG>(width * bits / 8)) << "pitch at least a row";
  RowConverter convert = SelectRowConverter(bits, 0, 0, 0);
  // The two sides step differently: the surface by lPitch bytes, which may include padding, and
  // the frame by `width` pixels.
  for (int y = 0; y < height; ++y)
    convert(static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch,
            frame.data() + static_cast<size_t>(y) * width, static_cast<uint32_t>(width));
  // The surface has to be unlocked before it can be flipped or blitted, so this result counts as
  // part of the drawing.
  return surface->Unlock(desc.lpSurface) == DD_OK;
}

// Registers the window class for each test and owns whatever the helpers open. The helpers build
// on each other: a window first, then DirectDraw on it, then the primary surface.
class Win32Sdl : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "vorlak";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }

  // Works backwards: surface, DirectDraw, window, class. A class cannot be unregistered while one
  // of its windows exists. The null checks serve tests that stopped early or never opened these.
  void TearDown() override {
    if (primary_) primary_->Release();
    if (directDraw_) directDraw_->Release();
    if (window_) {
      EXPECT_TRUE(DestroyWindow(window_));
    }
    EXPECT_TRUE(UnregisterClassA("vorlak", GetModuleHandleA(nullptr)));
    // Balances the ShowCursor(FALSE) of OpenFullscreen; the display count would otherwise last
    // beyond the test.
    ShowCursor(TRUE);
  }

  HWND OpenWindow(DWORD style) {
    RECT rect{0, 0, 640, 480};
    // A popup has no frame, so its outer size is already the client size. For a framed window the
    // rectangle is enlarged until 640x480 remains inside.
    if (!(style & WS_POPUP)) AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    window_ = CreateWindowExA(0, "vorlak", "", style, 0, 0, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
    if (window_) SetForegroundWindow(window_);
    return window_;
  }

  LPDIRECTDRAW CreateDirectDraw() {
    HMODULE ddraw = LoadLibraryA("ddraw.dll");
    auto create = reinterpret_cast<DirectDrawCreateProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(ddraw, "DirectDrawCreate")));
    // The result goes into the member, so TearDown releases it whatever the test does next. A
    // failed load ends here too, since GetProcAddress returns null for a null module.
    if (create == nullptr || FAILED(create(nullptr, &directDraw_, nullptr))) return nullptr;
    return directDraw_;
  }

  // DirectDraw at the normal level on the window, and its primary surface.
  void OpenWindowedPrimary() {
    // Needs window_ to be open. An ASSERT leaves only this helper and not the test, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(CreateDirectDraw(), nullptr);
    ASSERT_EQ(directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    // No back buffer is asked for: in a window the frames arrive by Blt instead of Flip.
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(directDraw_->CreateSurface(&desc, &primary_, nullptr), DD_OK);
  }

  // The X server's id of the window, which the xvfb helpers and xdotool need; window_ must be
  // open.
  unsigned long XWindow() { return xvfb::XWindowOf(win32sdl::SdlWindow(window_)); }

  // Pumps the window's events (through the key poll, as the show does)
  // until the procedure has seen `message` with `wParam`.
  bool WaitForMessage(UINT message, WPARAM wParam) {
    // A message already in the list satisfies this at once. To wait for a new occurrence, clear
    // `messages` first.
    return xvfb::WaitFor([&] {
      GetAsyncKeyState(VK_ESCAPE);
      return Received(message, wParam);
    });
  }

  HWND window_ = nullptr;
  // Both interfaces are counted references that TearDown gives back; a test must not release them
  // itself.
  LPDIRECTDRAW directDraw_ = nullptr;
  LPDIRECTDRAWSURFACE primary_ = nullptr;
};

TEST_F(Win32Sdl, WindowedFrameIsBlittedIntoA640x480ClientAreaAndScalesWithTheWindow) {
  ASSERT_NE(OpenWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW), nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(window_, &client));
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);

  ASSERT_NO_FATAL_FAILURE(OpenWindowedPrimary());
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = 640;
  desc.dwHeight = 480;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  // This surface and the clipper belong to the test, which releases them at its end; the fixture
  // does not know them.
  LPDIRECTDRAWSURFACE drawSurface = nullptr;
  ASSERT_EQ(directDraw_->CreateSurface(&desc, &drawSurface, nullptr), DD_OK);
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  ASSERT_EQ(directDraw_->CreateClipper(0, &clipper, nullptr), DD_OK);
  // Ties the clipping to the window, so blits to the primary stay within what the window shows.
  clipper->SetHWnd(0, window_);
  primary_->SetClipper(clipper);

  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  ASSERT_EQ(primary_->GetPixelFormat(&format), DD_OK);
  EXPECT_TRUE(format.dwFlags & DDPF_RGB);
  EXPECT_EQ(format.dwRGBBitCount, 32u);
  EXPECT_EQ(format.dwRBitMask, 0xFF0000u);
  EXPECT_EQ(format.dwGBitMask, 0xFF00u);
  EXPECT_EQ(format.dwBBitMask, 0xFFu);

  const std::vector<uint32_t> frame = QuadrantFrame(640, 480);
  ASSERT_TRUE(Draw(drawSurface, frame, 640, 480, 32));

  // The show's on-screen step in a window.
  auto blit = [&] {
    // The primary is addressed in screen coordinates, so the client rectangle is moved by the
    // client area's screen position. An origin of (10, 30) turns 0,0,640,480 into 10,30,650,510.
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    RECT destination;
    GetClientRect(window_, &destination);
    OffsetRect(&destination, origin.x, origin.y);
    // The source stays 640x480 whatever the window's size, so a larger destination stretches the
    // frame.
    RECT source;
    SetRect(&source, 0, 0, 640, 480);
    EXPECT_EQ(primary_->Blt(&destination, drawSurface, &source, DDBLT_WAIT, nullptr), DD_OK);
    // Handed back so that the samples are taken at the very position this frame was drawn to.
    return origin;
  };
  // Draws again on every attempt, because an earlier blit may have come before the window was
  // mapped or resized.
  auto showsQuadrants = [&](int width, int height) {
    GetAsyncKeyState(VK_ESCAPE);
    POINT origin = blit();
    xvfb::Screenshot shot = xvfb::TakeScreenshot();
    for (int q = 0; q < 4; ++q) {
      // Samples the middle of each quadrant, far from the seams: at 900x700 quadrant 3 is read 675
      // right of and 525 below the origin.
      int x = origin.x + (q % 2 ? 3 * width / 4 : width / 4);
      int y = origin.y + (q / 2 ? 3 * height / 4 : height / 4);
      // An exact comparison is possible because the surface has 32 bits and the middle of a
      // quadrant is one flat colour, stretched or not.
      if (shot.At(x, y) != kQuadrant[q]) return false;
    }
    // The corners of the client area belong to the frame too.
    return shot.At(origin.x + width - 2, origin.y + height - 2) == kQuadrant[3] &&
           shot.At(origin.x + 1, origin.y + 1) == kQuadrant[0];
  };
  EXPECT_TRUE(xvfb::WaitFor([&] { return showsQuadrants(640, 480); }))
      << "the four quadrants at the client area's centres";

  xvfb::Run("xdotool windowsize --sync " + std::to_string(XWindow()) + " 900 700");
  // The X server has resized the window by now, but GetClientRect follows only once the event is
  // pumped, hence the key poll on each try.
  ASSERT_TRUE(xvfb::WaitFor([&] {
    GetAsyncKeyState(VK_ESCAPE);
    GetClientRect(window_, &client);
    return client.right == 900 && client.bottom == 700;
  })) << "client area after resizing: " << client.right << "x" << client.bottom;
  EXPECT_TRUE(xvfb::WaitFor([&] { return showsQuadrants(900, 700); }))
      << "the frame stretched over the resized client area";
  // Both counts must reach 0 although primary_ still has the clipper set, so SetClipper is not
  // expected to show in the clipper's count.
  EXPECT_EQ(drawSurface->Release(), 0u);
  EXPECT_EQ(clipper->Release(), 0u);
}

// The full-screen display as the show opens it, at `bits`; the back buffer
// in `back`.
class Win32SdlFullscreen : public Win32Sdl, public ::testing::WithParamInterface<DWORD> {
 protected:
  // Keeps the order mode, cooperative level, surface, so the primary is created in the requested
  // depth. `back` comes with a reference that the caller must release.
  void OpenFullscreen(DWORD bits, LPDIRECTDRAWSURFACE* back) {
    ASSERT_NE(OpenWindow(WS_POPUP | WS_VISIBLE), nullptr);
    ASSERT_NE(CreateDirectDraw(), nullptr);
    ASSERT_EQ(directDraw_->SetDisplayMode(640, 480, bits), DD_OK);
    ASSERT_EQ(directDraw_->SetCooperativeLevel(window_, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE),
              DD_OK);
    ShowCursor(FALSE);
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                          DDSCAPS_VIDEOMEMORY;
    ASSERT_EQ(directDraw_->CreateSurface(&desc, &primary_, nullptr), DD_OK);
    // The back buffer was made together with the primary and can only be fetched from it, not
    // created separately.
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    ASSERT_EQ(primary_->GetAttachedSurface(&caps, back), DD_OK);
  }
};

TEST_P(Win32SdlFullscreen, FlipShowsTheFrameScaledAndLetterboxed) {
  const DWORD bits = GetParam();
  LPDIRECTDRAWSURFACE back = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFullscreen(bits, &back));
  DDPIXELFORMAT format{};
  format.dwSize = sizeof format;
  ASSERT_EQ(primary_->GetPixelFormat(&format), DD_OK);
  EXPECT_EQ(format.dwRGBBitCount, bits);

  // Xvfb has no 640x480 mode: the window covers the 16:9 desktop and the
  // 4:3 picture sits in the middle between black bars.
  ASSERT_FALSE(sdlpresenter::FullscreenIsExclusive());
  RECT client{};
  EXPECT_TRUE(xvfb::WaitFor([&] {
    GetAsyncKeyState(VK_ESCAPE);
    GetClientRect(window_, &client);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    return client.right == xvfb::screenWidth && client.bottom == xvfb::screenHeight;
  })) << "full-screen client area " << client.right << "x" << client.bottom;

  const std::vector<uint32_t> frame = QuadrantFrame(640, 480);
  // The 4:3 picture takes the full height and its width follows. On a 1280x720 screen, for
  // example, it is 960 wide with a bar of 160 on each side.
  const int pictureWidth = xvfb::screenHeight * 4 / 3;
  const int left = (xvfb::screenWidth - pictureWidth) / 2;
  std::string seen;
  bool shown = xvfb::WaitFor([&] {
    GetAsyncKeyState(VK_ESCAPE);
    // Drawn anew for each attempt: the last flip exchanged the buffers, so `back` no longer holds
    // the frame just shown.
    if (!Draw(back, frame, 640, 480, bits)) return false;
    if (primary_->Flip(nullptr, DDFLIP_WAIT) != DD_OK) return false;
    xvfb::Screenshot shot = xvfb::TakeScreenshot();
    // Keeps only the latest attempt's colours, which the failure message prints.
    seen.clear();
    bool ok = true;
    for (int q = 0; q < 4; ++q) {
      int x = left + (q % 2 ? 3 * pictureWidth / 4 : pictureWidth / 4);
      int y = q / 2 ? 3 * xvfb::screenHeight / 4 : xvfb::screenHeight / 4;
      uint32_t expected = Through(kQuadrant[q], bits);
      if (!xvfb::Near(shot.At(x, y), expected, 8)) ok = false;
      char line[96];
      std::snprintf(line, sizeof line, " q%d %06X (expected %06X)", q, shot.At(x, y), expected);
      seen += line;
    }
    // Reads the middle of both side bars at three heights. They must be exactly black, without the
    // tolerance used for the picture.
    for (int y : {10, xvfb::screenHeight / 2, xvfb::screenHeight - 10}) {
      if (shot.At(left / 2, y) != 0 || shot.At(xvfb::screenWidth - left / 2, y) != 0) ok = false;
    }
    // Two points just inside opposite corners prove that the picture reaches its computed edges;
    // the quadrant centres alone would also pass with a slightly smaller one.
    if (!xvfb::Near(shot.At(left + 2, 2), Through(kQuadrant[0], bits), 8) ||
        !xvfb::Near(shot.At(left + pictureWidth - 3, xvfb::screenHeight - 3),
                    Through(kQuadrant[3], bits), 8))
      ok = false;
    return ok;
  });
  EXPECT_TRUE(shown) << bits << " bits:" << seen;
  EXPECT_EQ(back->Release(), 0u) << "the primary still holds it";
}

// Every flip waits for the vertical blank, whichever renderer presents
// (Xvfb's monitor runs at about 60 Hz: 20 flips take a third of a second;
// without the wait the software renderer does them in a few milliseconds).
TEST_P(Win32SdlFullscreen, FlipsWaitForTheVerticalBlank) {
  const DWORD bits = GetParam();
  LPDIRECTDRAWSURFACE back = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFullscreen(bits, &back));
  const std::vector<uint32_t> frame = QuadrantFrame(640, 480);
  ASSERT_TRUE(Draw(back, frame, 640, 480, bits));
  // One flip before the clock starts, so that first-time setup is not measured as waiting.
  ASSERT_EQ(primary_->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Draw(back, frame, 640, 480, bits));
    ASSERT_EQ(primary_->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // 20 flips at 60 Hz need about 333 ms. The limit of 150, or 7.5 ms a flip, leaves room for
  // timing noise and still lies far above an unthrottled run.
  EXPECT_GE(took.count(), 150) << "20 flips through the " << sdlpresenter::RendererName()
                               << " renderer";
  EXPECT_EQ(back->Release(), 0u);
}

// The name function gives suffixes such as 32bits, as test names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Depths, Win32SdlFullscreen, ::testing::Values(32u, 24u, 16u),
                         [](const auto& info) { return std::to_string(info.param) + "bits"; });

TEST_F(Win32Sdl, EscapePressedAndReleasedBetweenPollsIsReportedOnce) {
  ASSERT_NE(OpenWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW), nullptr);
  xvfb::Focus(XWindow());
  ASSERT_TRUE(WaitForMessage(WM_ACTIVATEAPP, TRUE)) << "focus reached the window";
  // Empties the latch, so a press from before this point cannot be taken for the one under test.
  while (GetAsyncKeyState(VK_ESCAPE) != 0) {
  }

  xvfb::PressKey("Escape");
  SHORT result = 0;
  // The result is kept from the call that ended the wait: reading the key clears the pressed bit,
  // and a second call would already return 0.
  ASSERT_TRUE(xvfb::WaitFor([&] { return (result = GetAsyncKeyState(VK_ESCAPE)) != 0; }))
      << "the press was never reported";
  EXPECT_EQ(result & 0x8000, 0) << "the key is up again";
  EXPECT_EQ(result & 1, 1) << "pressed since the last poll";
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0) << "reported once only";
  EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0) << "another key";

  // Held down: the down bit for as long as it is held.
  xvfb::Run("xdotool keydown Escape");
  EXPECT_TRUE(xvfb::WaitFor([] { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }));
  // Asked a second time because, unlike the pressed bit, the down bit must survive being read.
  EXPECT_NE(GetAsyncKeyState(VK_ESCAPE) & 0x8000, 0);
  xvfb::Run("xdotool keyup Escape");
  // Zero needs both bits gone: the release has arrived and no press is left to report.
  EXPECT_TRUE(xvfb::WaitFor([] { return GetAsyncKeyState(VK_ESCAPE) == 0; }));
}

TEST_F(Win32Sdl, FocusExposureAndCloseReachTheWindowProcedure) {
  ASSERT_NE(OpenWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW), nullptr);
  xvfb::Focus(XWindow());
  ASSERT_TRUE(WaitForMessage(WM_ACTIVATEAPP, TRUE));
  EXPECT_EQ(GetForegroundWindow(), window_);

  // Drops the messages from gaining the focus, so the waits below see only what the other window
  // causes.
  messages.clear();
  {
    // The inner scope matters: the other window goes away at its closing brace, and that uncovers
    // the part whose WM_PAINT is awaited next.
    xvfb::OtherWindow other(100, 100, 200, 150);
    other.TakeFocus();
    EXPECT_TRUE(WaitForMessage(WM_ACTIVATEAPP, FALSE)) << "another window took the keyboard";
    // Null although another window has the focus, because only this process's own window is ever
    // reported.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
  }
  EXPECT_TRUE(WaitForMessage(WM_PAINT, 0)) << "the part that was covered needs painting";

  // The earlier activation must be forgotten, or the wait for the focus to return would succeed
  // without it.
  messages.clear();
  xvfb::Focus(XWindow());
  EXPECT_TRUE(WaitForMessage(WM_ACTIVATEAPP, TRUE)) << "focus came back";

  xvfb::RequestClose(XWindow());
  EXPECT_TRUE(WaitForMessage(WM_CLOSE, 0));
  RECT client;
  EXPECT_TRUE(GetClientRect(window_, &client)) << "the window stays after WM_CLOSE";
}

// The threads of this process whose names start with `prefix`.
int ThreadsNamed(const std::string& prefix) {
  int count = 0;
  // Linux lists one directory per thread here, with the name in `comm`, cut to 15 characters; a
  // longer prefix can never match. A thread that ends during the walk fails to open and is not
  // counted.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

// SHOW_RENDERER=accelerated starts with SDL's renderers; otherwise the
// picture goes through the window's own memory (Xvfb has it, over MIT-SHM),
// and no OpenGL renderer is made on the way: none of llvmpipe's threads
// is left behind. ctest runs this binary once for each setting.
TEST_F(Win32Sdl, TheRendererIsTheOneAskedForOrTheCheapest) {
  ASSERT_NE(OpenWindow(WS_VISIBLE | WS_OVERLAPPEDWINDOW), nullptr);
  ASSERT_NO_FATAL_FAILURE(OpenWindowedPrimary());
  const char* wish = std::getenv("SHOW_RENDERER");
  const std::string renderer = sdlpresenter::RendererName();
  // Any other value, like an unset variable, takes the second branch and must give the window's
  // own memory.
  if (wish != nullptr && std::string(wish) == "accelerated") {
    EXPECT_NE(renderer, "window");
    EXPECT_FALSE(renderer.empty());
  } else {
    EXPECT_EQ(renderer, "window") << "SHOW_RENDERER=" << (wish ? wish : "(unset)");
    EXPECT_EQ(ThreadsNamed("llvmpipe"), 0) << "an OpenGL rasteriser's threads";
  }
}

TEST(Win32SdlRenderer, CpuRasterisersAreToldFromGpusByName) {
  struct Case {
    const char* glRenderer;
    bool cpu;
  };
  // The first four names are software renderers. The AMD name contains "LLVM" and a version just
  // like the first one, so that word alone must not decide.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (ANGLE ...)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sdlpresenter::IsCpuRasteriser(c.glRenderer), c.cpu) << c.glRenderer;
  EXPECT_FALSE(sdlpresenter::IsCpuRasteriser(nullptr));
}

TEST_F(Win32Sdl, ModulesAndRectangles) {
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryA("nosuch.dll"), nullptr);
  // The module name is matched without regard to case, as on Windows; the other tests load it in
  // lower case.
  HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
  ASSERT_NE(ddraw, nullptr);
  EXPECT_EQ(GetProcAddress(ddraw, "DirectDrawCreateEx"), nullptr);
  // CreateDirectDraw relies on this when the library could not be loaded.
  EXPECT_EQ(GetProcAddress(nullptr, "DirectDrawCreate"), nullptr);
  RECT r;
  SetRect(&r, 1, 2, 3, 4);
  // Moves all four edges: 1,2,3,4 becomes 11,22,13,24.
  OffsetRect(&r, 10, 20);
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.bottom, 24);
  EXPECT_EQ(GetForegroundWindow(), nullptr) << "no window of ours yet";
  // SetUp has registered "vorlak" alone, so this class name is unknown and no window may come of
  // it.
  EXPECT_EQ(CreateWindowExA(0, "other", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr)
      << "a class that was never registered";
}

}  // namespace
