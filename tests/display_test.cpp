// Opening, presenting and closing the display against the recording Win32 and
// DirectDraw double: mode fallback and converter choice, the surfaces made,
// the clearing passes, the cursor, the `active` rule, the window procedure's
// table and the failure of each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/row_converter.h"
#include "platform/fake/win32_fake.h"
#include "tests/display_calls.h"

namespace {

using win32fake::Call;
using win32fake::CallNames;
using win32fake::CountCalls;
using win32fake::FindCall;

// Opens, presents and closes the display against a double that logs every Win32 and DirectDraw
// call, then compares the log, the global displayState and the pixels the double holds. Both the
// double and displayState are shared, so the fixture resets them around each test, and tables that
// open the display once per case call Fresh in between. ScriptResults makes a named call fail, and
// has to come before the step that is to meet the failure. ForgetCalls empties the log after the
// opening, so that only the calls of the step under test are compared.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// Single spaces and none in front, the form of the expected strings in display_calls.h. An empty
// log gives an empty string.
std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// A frame with a distinct red, green and blue in every pixel, so a swapped
// channel, a shifted row or a skipped column shows.
std::vector<uint32_t> PatternFrame() {
  std::vector<uint32_t> frame(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Red follows the column, green the row and blue both. Pixel (5, 7) has red 5 * 7 + 16 =
      // 0x33, green 7 * 3 + 96 = 0x75 and blue 0x0C, so it is 0x33750C.
      const uint32_t r = (x * 7 + 16) & 0xFF, g = (y * 3 + 96) & 0xFF, b = (x + y) & 0xFF;
      frame[y * kWidth + x] = (r << 16) | (g << 8) | b;
    }
  }
  return frame;
}

// What a pixel reads as after a trip through a format of `bits` bits.
uint32_t Quantised(uint32_t v, int bits) {
  const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
  // Clears the low 8 - n bits. For n = 5 the mask is 0xFF << 3 = 0x7F8, cut to 0xF8 by the last
  // term, so 0x33 becomes 0x30. The lost bits are expected to read back as zero, not as copies of
  // the high ones.
  auto keep = [](uint32_t c, int n) { return c & (0xFFu << (8 - n)) & 0xFF; };
  // 16 stands for 5-6-5 and 15 for 5-5-5, which differ in green only: 0x33750C reads back as
  // 0x307408 at 16 bits and as 0x307008 at 15. Depths 24 and 32 lose nothing.
  if (bits == 16) return (keep(r, 5) << 16) | (keep(g, 6) << 8) | keep(b, 5);
  if (bits == 15) return (keep(r, 5) << 16) | (keep(g, 5) << 8) | keep(b, 5);
  return v & 0xFFFFFF;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32fake::Reset();
    displayState = DisplayState{};
  }
  void TearDown() override {
    // Comes before the reset, because closing makes calls on objects the double still has to know.
    // It also runs after tests that closed the display themselves or never opened it.
    CloseDisplay();
    win32fake::Reset();
  }
  // A closed display and a fresh double, for each case of a table.
  void Fresh() {
    // Settings and scripts for a case belong after this call, since the reset would drop them.
    TearDown();
    SetUp();
  }
  // Calls made from now on only.
  void ForgetCalls() { win32fake::Calls().clear(); }
};

// ---- Mode fallback and converter choice ----------------------------------------

struct FullScreenModeCase {
  // Turned into a set for the double, so the order written in a case has no effect.
  std::vector<DWORD> accepted;
  int32_t result;
  // In the order asked. The list ends at the first depth accepted, or holds all three when none
  // is.
  std::vector<intptr_t> depthsTried;
  RowConverter converter;
  const char* name;
};

TEST_F(DisplayTest, FullScreenTakesTheFirstDepthAccepted) {
  // The depths asked for are 32, 24 and 16, in that order. A display that takes only 15 and 8
  // therefore fails, although it does accept modes.
  const FullScreenModeCase cases[] = {
      {{32, 24, 16}, 1, {32}, CopyRow32, "all accepted: 32 even so"},
      {{24, 16}, 1, {32, 24}, ConvertRow24, "32 refused, 24 accepted"},
      {{16}, 1, {32, 24, 16}, ConvertRow565, "only 16"},
      {{15, 8}, 0, {32, 24, 16}, nullptr, "none of 32, 24, 16"},
  };
  for (const FullScreenModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    win32fake::SetAcceptedModes(std::set<DWORD>(c.accepted.begin(), c.accepted.end()));
    EXPECT_EQ(OpenDisplay("", kWidth, kHeight, 1), c.result);
    std::vector<intptr_t> tried;
    for (const Call& call : win32fake::Calls()) {
      if (call.name == "SetDisplayMode") {
        // The object comes first in the recorded arguments, followed by width, height and depth.
        ASSERT_EQ(call.args.size(), 4u);
        EXPECT_EQ(call.args[1], kWidth);
        EXPECT_EQ(call.args[2], kHeight);
        tried.push_back(call.args[3]);
      }
    }
    EXPECT_EQ(tried, c.depthsTried);
    EXPECT_EQ(displayState.converter, c.converter);
    if (c.result == 0) {
      EXPECT_EQ(std::string(DisplayFailure()), "no 640x480 mode at 32, 24 or 16 bits");
      // The double would have accepted a level, so a count of zero shows that the open stopped
      // once the last depth was refused.
      EXPECT_EQ(CountCalls("SetCooperativeLevel"), 0) << "the mode comes first";
      EXPECT_EQ(displayState.active, 0);
    } else {
      EXPECT_EQ(std::string(DisplayFailure()), "");
      EXPECT_EQ(displayState.active, 1);
    }
  }
}

struct WindowedFormatCase {
  DWORD flags, bits, red, green, blue;
  int32_t result;
  RowConverter converter;
  // The expected text of DisplayFailure, empty when the open succeeds.
  const char* failure;
  const char* name;
};

TEST_F(DisplayTest, WindowedConverterFollowsTheDesktopBitCountAlone) {
  // Two rows differ from their neighbours in one thing each. The 5-5-5 masks at 16 bits still give
  // ConvertRow565, so masks play no part. The two 8-bit rows fail with different texts: the RGB
  // flag is looked at first, and only a format that passes it can fail for want of a converter.
  const WindowedFormatCase cases[] = {
      {DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 1, CopyRow32, "", "32 bits"},
      {DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 1, ConvertRow24, "", "24 bits"},
      {DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 1, ConvertRow565, "", "16 bits 5-6-5"},
      {DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 1, ConvertRow565, "", "16 bits with 5-5-5 masks"},
      {DDPF_RGB, 15, 0x7C00, 0x3E0, 0x1F, 1, ConvertRow555, "", "15 bits"},
      {DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, nullptr, "the display's pixel format is not RGB",
       "palettised 8 bits"},
      {DDPF_RGB, 8, 0xE0, 0x1C, 0x03, 0, nullptr, "no converter for 8 bits per pixel",
       "8 bits claiming RGB"},
  };
  for (const WindowedFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    win32fake::SetDesktopFormat(c.flags, c.bits, c.red, c.green, c.blue);
    EXPECT_EQ(OpenDisplay("", kWidth, kHeight, 0), c.result);
    EXPECT_EQ(displayState.converter, c.converter);
    EXPECT_EQ(std::string(DisplayFailure()), c.failure);
    // Whatever the format, the window, the DirectDraw object and both
    // surfaces exist by then, and nothing was undone.
    EXPECT_EQ(CountCalls("CreateWindowExA"), 1);
    // The primary and the off-screen surface. Full screen creates only one, because its draw
    // surface is the attached back buffer.
    EXPECT_EQ(CountCalls("CreateSurface"), 2);
    EXPECT_NE(displayState.window, nullptr);
    EXPECT_NE(displayState.primary, nullptr);
    EXPECT_NE(displayState.drawSurface, nullptr);
    EXPECT_EQ(CountCalls("DestroyWindow"), 0);
    EXPECT_EQ(CountCalls("UnregisterClassA"), 0);
    // Holds for the failing rows too: what an unsuccessful open has made waits for CloseDisplay,
    // which Fresh reaches through TearDown.
    EXPECT_EQ(CountCalls("Release"), 0);
  }
}

// ---- The calls of an open ---------------------------------------------------------

TEST_F(DisplayTest, FullScreenOpenMakesItsCallsInOrder) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1);
  EXPECT_EQ(Join(CallNames()), kFullScreenOpenCalls);

  const Call* load = FindCall("LoadLibraryA");
  ASSERT_NE(load, nullptr);
  // For calls that take a name, the double keeps the string in `text` rather than among the
  // numeric arguments.
  EXPECT_EQ(load->text, "ddraw.dll");
  EXPECT_EQ(FindCall("GetProcAddress")->text, "DirectDrawCreate");
  const Call* window = FindCall("CreateWindowExA");
  ASSERT_NE(window, nullptr);
  // CreateWindowExA has twelve parameters, recorded in their order: 3 is the style, 4 and 5 the
  // position, 6 and 7 the size.
  ASSERT_GE(window->args.size(), 12u);
  EXPECT_EQ(window->args[0], 0) << "extended style";
  EXPECT_EQ(window->text, "vorlak|") << "class and empty title";
  EXPECT_EQ(static_cast<DWORD>(window->args[3]), 0x90000000u) << "WS_POPUP | WS_VISIBLE";
  EXPECT_EQ(window->args[4], 0);
  EXPECT_EQ(window->args[5], 0);
  EXPECT_EQ(window->args[6], kWidth) << "the rectangle unchanged in full screen";
  EXPECT_EQ(window->args[7], kHeight);
  // A WS_POPUP window has no frame, so its outer size already equals its client size.
  EXPECT_EQ(CountCalls("AdjustWindowRect"), 0);

  const Call* level = FindCall("SetCooperativeLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->args[1], reinterpret_cast<intptr_t>(displayState.window));
  EXPECT_EQ(level->args[2], 0x11) << "DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE";

  const Call* primary = FindCall("CreateSurface");
  ASSERT_NE(primary, nullptr);
  // The recorded description holds, in order, size, flags, width, height, back buffer count and
  // caps, and last a value that is zero when no other member was set.
  ASSERT_EQ(primary->fields.size(), 7u);
  EXPECT_EQ(primary->fields[0], static_cast<intptr_t>(sizeof(DDSURFACEDESC)));
  EXPECT_EQ(primary->fields[1], 0x21) << "DDSD_CAPS | DDSD_BACKBUFFERCOUNT";
  EXPECT_EQ(primary->fields[4], 1) << "one back buffer";
  // 0x4000 video memory, 0x200 primary, 0x10 flip and 0x8 complex add up to 0x4218.
  EXPECT_EQ(primary->fields[5], 0x4218) << "primary, flip, complex, video memory";
  EXPECT_EQ(primary->fields[6], 0) << "nothing else set in the description";
  EXPECT_EQ(FindCall("GetAttachedSurface")->fields, std::vector<intptr_t>{4})
      << "DDSCAPS_BACKBUFFER";
  // The one field recorded is dwSize, which the caller has to fill in before the call.
  EXPECT_EQ(FindCall("GetPixelFormat")->fields,
            std::vector<intptr_t>{static_cast<intptr_t>(sizeof(DDPIXELFORMAT))});
}

TEST_F(DisplayTest, WindowedOpenMakesItsCallsInOrder) {
  // The order carries dependencies: the frame size must be known before the window is made, the
  // level is set on that window, surfaces need a level, and the clipper gets its window before it
  // is attached to the primary. No mode is set, no cursor hidden and no buffer cleared.
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  EXPECT_EQ(Join(CallNames()),
            "GetModuleHandleA LoadLibraryA GetProcAddress DirectDrawCreate AdjustWindowRect "
            "LoadCursorA RegisterClassA CreateWindowExA SetForegroundWindow SetCooperativeLevel "
            "CreateSurface CreateSurface CreateClipper SetHWnd SetClipper GetPixelFormat");

  const Call* adjust = FindCall("AdjustWindowRect");
  ASSERT_NE(adjust, nullptr);
  // The rectangle as it was passed in, before the double widened it by the frame.
  EXPECT_EQ(adjust->fields, (std::vector<intptr_t>{0, 0, kWidth, kHeight}));
  EXPECT_EQ(static_cast<DWORD>(adjust->args[1]), 0xCF0000u) << "WS_OVERLAPPEDWINDOW";
  EXPECT_EQ(adjust->args[2], 0) << "no menu";

  const Call* window = FindCall("CreateWindowExA");
  ASSERT_NE(window, nullptr);
  // WS_VISIBLE (0x10000000) is added for the window only. AdjustWindowRect above got the style
  // without it.
  EXPECT_EQ(static_cast<DWORD>(window->args[3]), 0x10CF0000u);
  // The adjusted rectangle begins left of and above zero by the frame's thickness. Only its width
  // and height are used, so the frame is not pushed off the screen.
  EXPECT_EQ(window->args[4], 0) << "frame at the screen's left edge";
  EXPECT_EQ(window->args[5], 0) << "frame at the screen's top edge";
  EXPECT_EQ(window->args[6], kWidth + win32fake::kFrameLeft + win32fake::kFrameRight);
  EXPECT_EQ(window->args[7], kHeight + win32fake::kFrameTop + win32fake::kFrameBottom);
  RECT client{};
  GetClientRect(displayState.window, &client);
  EXPECT_EQ(client.right - client.left, kWidth) << "client area exactly the frame";
  EXPECT_EQ(client.bottom - client.top, kHeight);

  EXPECT_EQ(FindCall("SetCooperativeLevel")->args[2], 8) << "DDSCL_NORMAL";
  // The second argument of FindCall counts from 0 among the calls of that name.
  const Call* primary = FindCall("CreateSurface", 0);
  const Call* offscreen = FindCall("CreateSurface", 1);
  ASSERT_NE(offscreen, nullptr);
  EXPECT_EQ(primary->fields[1], 1) << "DDSD_CAPS";
  EXPECT_EQ(primary->fields[5], 0x200) << "DDSCAPS_PRIMARYSURFACE";
  EXPECT_EQ(primary->fields[6], 0);
  EXPECT_EQ(offscreen->fields[1], 7) << "DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH";
  EXPECT_EQ(offscreen->fields[2], kWidth);
  EXPECT_EQ(offscreen->fields[3], kHeight);
  EXPECT_EQ(offscreen->fields[5], 0x40) << "DDSCAPS_OFFSCREENPLAIN";
  EXPECT_EQ(offscreen->fields[6], 0) << "no pixel format: the display's";

  EXPECT_EQ(FindCall("SetHWnd")->args[2], reinterpret_cast<intptr_t>(displayState.window));
  // The clipper goes on the primary because that is the surface each windowed Blt writes to.
  EXPECT_EQ(FindCall("SetClipper")->args[0], reinterpret_cast<intptr_t>(displayState.primary));
  EXPECT_EQ(FindCall("SetClipper")->args[1], reinterpret_cast<intptr_t>(displayState.clipper));
}

TEST_F(DisplayTest, WindowClassNamesTheProcedureAndTheArrow) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  const Call* reg = FindCall("RegisterClassA");
  ASSERT_NE(reg, nullptr);
  // The members of WNDCLASSA in declaration order, without the class name, which is in `text`.
  // Index 1 is the procedure, checked below through RegisteredWindowProc instead.
  ASSERT_EQ(reg->fields.size(), 9u);
  EXPECT_EQ(reg->text, "vorlak");
  EXPECT_EQ(reg->fields[0], 3) << "CS_HREDRAW | CS_VREDRAW";
  EXPECT_EQ(win32fake::RegisteredWindowProc(), &DisplayWndProc);
  EXPECT_EQ(reg->fields[2], 0) << "no class extra bytes";
  EXPECT_EQ(reg->fields[3], 0) << "no window extra bytes";
  EXPECT_EQ(reg->fields[4], 0) << "instance left zero";
  EXPECT_EQ(reg->fields[5], 0) << "icon left zero";
  const Call* cursor = FindCall("LoadCursorA");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->args[0], 0);
  EXPECT_EQ(cursor->args[1], 32512) << "IDC_ARROW";
  EXPECT_NE(reg->fields[6], 0) << "the arrow cursor";
  // With no brush Windows does not erase the background, so covering the client area is left to
  // the program.
  EXPECT_EQ(reg->fields[7], 0) << "no background brush";
  EXPECT_EQ(reg->fields[8], 0) << "no menu";
}

TEST_F(DisplayTest, BothFlippingBuffersAreBlackAfterAFullScreenOpen) {
  for (DWORD bits : {32u, 24u, 16u}) {
    SCOPED_TRACE(bits);
    Fresh();
    win32fake::SetAcceptedModes({bits});
    ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1);
    // Each clearing pass fills the draw surface and flips, so after two passes each of the two
    // buffers has been cleared once.
    for (IDirectDrawSurface* surface : {displayState.primary, displayState.drawSurface}) {
      const win32fake::SurfaceImage image = win32fake::ImageOf(surface);
      ASSERT_TRUE(image.valid);
      ASSERT_EQ(image.bitCount, bits);
      // Bytes that hold pixels: 2560, 1920 and 1280 at 32, 24 and 16 bits. The rest of the row, up
      // to the pitch, is padding.
      const size_t rowBytes = static_cast<size_t>(kWidth) * bits / 8;
      size_t nonZero = 0, padWritten = 0;
      for (DWORD y = 0; y < image.height; ++y) {
        const uint8_t* row = image.bytes.data() + y * image.pitch;
        for (size_t i = 0; i < rowBytes; ++i) nonZero += row[i] != 0;
        for (size_t i = rowBytes; i < static_cast<size_t>(image.pitch); ++i) {
          // The double fills its memory with kUntouchedByte, so another value in the padding means
          // that a clear ran past the pixels.
          padWritten += row[i] != win32fake::kUntouchedByte;
        }
      }
      EXPECT_EQ(nonZero, 0u) << "every pixel black";
      EXPECT_EQ(padWritten, 0u) << "nothing written past a row's pixels";
    }
  }
}

TEST_F(DisplayTest, AClearingPassWhoseLockFailsWritesNothing) {
  // Results are used up in order, one per call: the first pass fails to lock, the second succeeds.
  win32fake::ScriptResults("Lock", {DDERR_SURFACEBUSY, DD_OK});
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1) << "the passes' results are not examined";
  EXPECT_EQ(CountCalls("Flip"), 2) << "both passes still flip";
  EXPECT_EQ(CountCalls("Unlock"), 1) << "only the locked pass unlocks";
  // Pass 1 failed on the buffer that pass 2 then shows: after two flips the
  // draw surface is the buffer pass 1 should have cleared.
  const win32fake::SurfaceImage untouched = win32fake::ImageOf(displayState.drawSurface);
  const win32fake::SurfaceImage cleared = win32fake::ImageOf(displayState.primary);
  // The buffer the first pass could not lock goes to the front with its flip and comes back behind
  // with the second. The one cleared by the second pass ends up in front.
  EXPECT_EQ(untouched.bytes.at(0), win32fake::kUntouchedByte);
  EXPECT_EQ(cleared.bytes.at(0), 0);
}

// ---- The cursor ---------------------------------------------------------------------

TEST_F(DisplayTest, CursorIsHiddenOnlyInFullScreenAndShownByClose) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1);
  // Windows shows the cursor while this count is zero or more, so a single hide gives -1 and the
  // matching show brings it back to 0.
  EXPECT_EQ(win32fake::CursorDisplayCount(), -1);
  CloseDisplay();
  EXPECT_EQ(win32fake::CursorDisplayCount(), 0);

  Fresh();
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  EXPECT_EQ(CountCalls("ShowCursor"), 0) << "a window keeps the cursor";
  ForgetCalls();
  CloseDisplay();
  // CloseDisplay shows the cursor whichever way the display was opened, so the call is expected
  // here although the open never hid it.
  const Call* show = FindCall("ShowCursor");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->args[0], TRUE);
}

// ---- Failing steps ------------------------------------------------------------------

struct FailingStep {
  const char* call;
  // One result for each successive call of that name. For calls that return no HRESULT, such as
  // LoadLibraryA, a failure code makes the double fail them in their own way.
  std::vector<HRESULT> script;
  // Chooses the way of opening that reaches the step: GetAttachedSurface is called only in full
  // screen, the second CreateSurface only in a window.
  int32_t fullscreen;
  const char* failure;
  const char* lastCall;  // the last call OpenDisplay makes
};

TEST_F(DisplayTest, EachFailingStepEndsTheOpenThereAndUndoesNothing) {
  // CreateSurface appears twice. A single failure code stops the primary, while DD_OK followed by
  // a failure lets the primary through and stops the off-screen surface. A failing GetPixelFormat
  // is reported with the same text as a format that is not RGB.
  const FailingStep steps[] = {
      {"LoadLibraryA", {DDERR_GENERIC}, 1, "ddraw.dll cannot be loaded", "LoadLibraryA"},
      {"GetProcAddress", {DDERR_GENERIC}, 1, "ddraw.dll has no DirectDrawCreate",
       "GetProcAddress"},
      {"DirectDrawCreate", {DDERR_GENERIC}, 0, "DirectDrawCreate failed: no graphical display to show on",
       "DirectDrawCreate"},
      {"SetCooperativeLevel", {DDERR_NOEXCLUSIVEMODE}, 1, "the cooperative level was refused",
       "SetCooperativeLevel"},
      {"CreateSurface", {DDERR_OUTOFMEMORY}, 1, "no primary surface", "CreateSurface"},
      {"GetAttachedSurface", {DDERR_NOTFOUND}, 1, "no back buffer", "GetAttachedSurface"},
      {"CreateSurface", {DD_OK, DDERR_OUTOFMEMORY}, 0, "no off-screen surface", "CreateSurface"},
      {"GetPixelFormat", {DDERR_GENERIC}, 0, "the display's pixel format is not RGB",
       "GetPixelFormat"},
  };
  for (const FailingStep& s : steps) {
    SCOPED_TRACE(s.failure);
    Fresh();
    win32fake::ScriptResults(s.call, s.script);
    EXPECT_EQ(OpenDisplay("", kWidth, kHeight, s.fullscreen), 0);
    EXPECT_EQ(std::string(DisplayFailure()), s.failure);
    // Checks that no call follows the failing one, so a later step cannot run on something that
    // was never made.
    EXPECT_EQ(CallNames().back(), s.lastCall) << Join(CallNames());
    EXPECT_EQ(displayState.active, 0);
    EXPECT_EQ(CountCalls("DestroyWindow") + CountCalls("UnregisterClassA") +
                  CountCalls("Release"),
              0)
        << "nothing is undone by the open itself";

    // Presenting after a failed open touches nothing, and closing releases
    // only what exists.
    const bool hadWindow = displayState.window != nullptr;
    // Noted before CloseDisplay runs, because how far the open got decides what there is to
    // release.
    const bool hadDirectDraw = displayState.directDraw != nullptr;
    const bool hadPrimary = displayState.primary != nullptr;
    ForgetCalls();
    std::vector<uint32_t> frame(kWidth * kHeight, 0x123456);
    PresentFrame(frame.data());
    EXPECT_TRUE(CallNames().empty()) << Join(CallNames());
    CloseDisplay();
    // None if DirectDrawCreate was not reached or failed, one if the object exists without a
    // primary, two once both do.
    EXPECT_EQ(CountCalls("Release"), (hadDirectDraw ? 1 : 0) + (hadPrimary ? 1 : 0));
    EXPECT_EQ(CountCalls("DestroyWindow"), hadWindow ? 1 : 0);
    EXPECT_EQ(CountCalls("UnregisterClassA"), hadWindow ? 1 : 0);
  }
}

TEST_F(DisplayTest, CloseReleasesPrimaryThenDirectDrawThenTheWindowAndClass) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  // Copied as integers before closing, since the log records handles in that form and displayState
  // need not keep them afterwards.
  const intptr_t primary = reinterpret_cast<intptr_t>(displayState.primary);
  const intptr_t directDraw = reinterpret_cast<intptr_t>(displayState.directDraw);
  const intptr_t window = reinterpret_cast<intptr_t>(displayState.window);
  const intptr_t instance = reinterpret_cast<intptr_t>(displayState.instance);
  ForgetCalls();
  CloseDisplay();
  EXPECT_EQ(Join(CallNames()), kCloseCalls);
  EXPECT_EQ(FindCall("Release", 0)->args[0], primary);
  EXPECT_EQ(FindCall("Release", 1)->args[0], directDraw);
  EXPECT_EQ(FindCall("DestroyWindow")->args[0], window);
  EXPECT_EQ(FindCall("UnregisterClassA")->text, "vorlak");
  EXPECT_EQ(FindCall("UnregisterClassA")->args[1], instance);
  EXPECT_EQ(CountCalls("RestoreDisplayMode"), 0);
}

// ---- Presentation ---------------------------------------------------------------------

TEST_F(DisplayTest, FullScreenFrameIsConvertedAndFlipped) {
  for (DWORD bits : {32u, 24u, 16u}) {
    SCOPED_TRACE(bits);
    Fresh();
    win32fake::SetAcceptedModes({bits});
    ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1);
    const std::vector<uint32_t> frame = PatternFrame();
    // The open has logged its own Lock and Flip calls for the clearing passes, and FindCall
    // without an index would return those first.
    ForgetCalls();
    PresentFrame(frame.data());
    EXPECT_EQ(Join(CallNames()), kFullScreenPresentCalls)
        << "full screen tests the primary only";
    EXPECT_EQ(FindCall("Lock")->args[1], 0) << "no rectangle";
    EXPECT_EQ(FindCall("Lock")->args[3], static_cast<intptr_t>(DDLOCK_WAIT));
    EXPECT_EQ(FindCall("Lock")->fields,
              std::vector<intptr_t>{static_cast<intptr_t>(sizeof(DDSURFACEDESC))});
    EXPECT_EQ(FindCall("Flip")->args[1], 0) << "no target override";
    EXPECT_EQ(FindCall("Flip")->args[2], static_cast<intptr_t>(DDFLIP_WAIT));
    // Read from what reached the screen rather than from the draw surface, so a conversion without
    // its flip fails as well.
    const win32fake::SurfaceImage shown = win32fake::LastPresented();
    ASSERT_TRUE(shown.valid);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t want = Quantised(frame[y * kWidth + x], static_cast<int>(bits));
        // wrong++ is evaluated only for a pixel that differs, so every mismatch is counted but
        // just the first three are printed.
        if (shown.Pixel(x, y) != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") expected " << std::hex << want
                        << " got " << shown.Pixel(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(DisplayTest, WindowedFrameIsBlittedWholeIntoTheClientArea) {
  // Gives the display ConvertRow555, which the full-screen test cannot reach, because 15 bits is
  // never asked for as a mode.
  win32fake::SetDesktopFormat(DDPF_RGB, 15, 0x7C00, 0x3E0, 0x1F);
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  const std::vector<uint32_t> frame = PatternFrame();
  struct ClientCase {
    int width, height;
  } sizes[] = {{kWidth, kHeight}, {800, 600}, {321, 123}};
  for (const ClientCase& size : sizes) {
    SCOPED_TRACE(size.width);
    // Changed after the open, as a user resizing the window would. The sizes are equal to, larger
    // than and smaller than the frame.
    win32fake::SetClientSize(size.width, size.height);
    ForgetCalls();
    PresentFrame(frame.data());
    EXPECT_EQ(Join(CallNames()),
              "IsLost IsLost Lock Unlock ClientToScreen GetClientRect OffsetRect SetRect Blt");
    const Call* blt = FindCall("Blt");
    ASSERT_NE(blt, nullptr);
    POINT origin{0, 0};
    ClientToScreen(displayState.window, &origin);
    // Destination first, then source, each as left, top, right, bottom. Only the destination
    // follows the client area, so the Blt does the scaling and the source stays 0, 0, 640, 480.
    EXPECT_EQ(blt->fields, (std::vector<intptr_t>{origin.x, origin.y, origin.x + size.width,
                                                 origin.y + size.height, 0, 0, kWidth,
                                                 kHeight}))
        << "destination the client area on screen, source the whole surface";
    EXPECT_EQ(blt->args[2], reinterpret_cast<intptr_t>(displayState.drawSurface));
    EXPECT_EQ(static_cast<DWORD>(blt->args[4]), 0x1000000u) << "DDBLT_WAIT";
    EXPECT_EQ(blt->args[5], 0) << "no effects";
    const win32fake::SurfaceImage shown = win32fake::LastPresented();
    ASSERT_TRUE(shown.valid);
    // Read in frame coordinates whatever the client size. 0x33750C is expected as 0x307008.
    EXPECT_EQ(shown.Pixel(5, 7), Quantised(frame[7 * kWidth + 5], 15));
    EXPECT_EQ(shown.Pixel(kWidth - 1, kHeight - 1),
              Quantised(frame[(kHeight - 1) * kWidth + kWidth - 1], 15));
  }
}

TEST_F(DisplayTest, LostSurfacesAreRestoredBeforeTheLock) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  std::vector<uint32_t> frame(kWidth * kHeight, 0);
  // One result for the primary and one for the draw surface, which are tested in that order.
  win32fake::ScriptResults("IsLost", {DDERR_SURFACELOST, DDERR_SURFACELOST});
  ForgetCalls();
  PresentFrame(frame.data());
  EXPECT_EQ(Join(CallNames()),
            "IsLost Restore IsLost Restore Lock Unlock ClientToScreen GetClientRect OffsetRect "
            "SetRect Blt");
  // Each surface is restored right after its own test. Both have to be back before Lock, which
  // fails on a lost surface.
  EXPECT_EQ(FindCall("Restore", 0)->args[0], reinterpret_cast<intptr_t>(displayState.primary));
  EXPECT_EQ(FindCall("Restore", 1)->args[0],
            reinterpret_cast<intptr_t>(displayState.drawSurface));
}

TEST_F(DisplayTest, AFrameWhoseLockFailsIsSkipped) {
  for (int32_t fullscreen : {1, 0}) {
    SCOPED_TRACE(fullscreen);
    Fresh();
    ASSERT_EQ(OpenDisplay("", kWidth, kHeight, fullscreen), 1);
    // A copy of the draw surface's bytes, so that a row converted in spite of the failed lock
    // would show.
    const std::vector<uint8_t> before = win32fake::ImageOf(displayState.drawSurface).bytes;
    const int presented = win32fake::PresentCount();
    // The surface counts as present when IsLost asks and is gone by the time of the Lock, so the
    // test before the lock cannot catch it.
    win32fake::ScriptResults("Lock", {DDERR_SURFACELOST});
    std::vector<uint32_t> frame(kWidth * kHeight, 0xFFFFFF);
    ForgetCalls();
    PresentFrame(frame.data());
    EXPECT_EQ(CountCalls("Unlock") + CountCalls("Flip") + CountCalls("Blt"), 0)
        << Join(CallNames());
    EXPECT_EQ(win32fake::ImageOf(displayState.drawSurface).bytes, before) << "no row converted";
    EXPECT_EQ(win32fake::PresentCount(), presented);
    // The next frame goes through again.
    PresentFrame(frame.data());
    // The script held one failure only, so the second frame locks normally. The skipped frame must
    // leave nothing behind that blocks it.
    EXPECT_EQ(win32fake::PresentCount(), presented + 1);
  }
}

TEST_F(DisplayTest, InactiveFullScreenPresentsNothingUntilActivatedAgain) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1);
  std::vector<uint32_t> frame(kWidth * kHeight, 0x808080);
  // Sent through the registered window procedure, which is what writes `active`. PresentFrame only
  // reads it.
  EXPECT_EQ(win32fake::SendToWindow(WM_ACTIVATEAPP, 0, 0), 0);
  EXPECT_EQ(displayState.active, 0);
  ForgetCalls();
  PresentFrame(frame.data());
  EXPECT_TRUE(CallNames().empty()) << "nothing restored, locked or shown: " << Join(CallNames());

  win32fake::SendToWindow(WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(displayState.active, 1);
  ForgetCalls();
  PresentFrame(frame.data());
  EXPECT_EQ(Join(CallNames()), kFullScreenPresentCalls);
}

// The counterpart of the full-screen test above: `active` holds back frames in full screen only,
// so a window goes on showing while another program has the focus.
TEST_F(DisplayTest, WindowedShowPresentsWhetherActiveOrNot) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  std::vector<uint32_t> frame(kWidth * kHeight, 0x808080);
  win32fake::SendToWindow(WM_ACTIVATEAPP, 0, 0);
  const int presented = win32fake::PresentCount();
  PresentFrame(frame.data());
  EXPECT_EQ(win32fake::PresentCount(), presented + 1);
}

// ---- The window procedure ---------------------------------------------------------------

struct WndProcCase {
  UINT message;
  WPARAM wParam;
  // Whether DefWindowProcA should be called. When it is not, the procedure has to answer 0 itself.
  bool reachesDefault;
  const char* name;
};

TEST_F(DisplayTest, WindowProcedureTable) {
  const WndProcCase cases[] = {
      {WM_SYSCOMMAND, SC_SCREENSAVE, false, "screen saver refused"},
      {WM_SYSCOMMAND, SC_MONITORPOWER, false, "monitor power-down refused"},
      {WM_SYSCOMMAND, 0xF060, true, "SC_CLOSE goes on"},
      {WM_SYSCOMMAND, 0xF020, true, "SC_MINIMIZE goes on"},
      {WM_SYSCOMMAND, SC_SCREENSAVE | 1, true, "the whole wParam is compared"},
      {WM_SYSCOMMAND, SC_MONITORPOWER + 2, true, "the whole wParam is compared"},
      {WM_ACTIVATEAPP, 1, true, "activation recorded, then the default"},
      {0x0005 /* WM_SIZE */, 0, true, "anything else"},
      {0x0100 /* WM_KEYDOWN */, VK_ESCAPE, true, "keys too"},
  };
  // One window serves every row, since none of these messages closes it. Only the log is cleared
  // between them.
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  for (const WndProcCase& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetCalls();
    // 77 is an arbitrary lParam, there to show that it reaches the default procedure unchanged.
    const LRESULT result = DisplayWndProc(displayState.window, c.message, c.wParam, 77);
    const Call* def = FindCall("DefWindowProcA");
    if (c.reachesDefault) {
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->args, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(displayState.window),
                                                  static_cast<intptr_t>(c.message),
                                                  static_cast<intptr_t>(c.wParam), 77}));
    } else {
      // The default handling of these two commands is what starts the screen saver or powers the
      // monitor down, so keeping them from it is the refusal.
      EXPECT_EQ(def, nullptr);
      EXPECT_EQ(result, 0);
    }
  }
}

TEST_F(DisplayTest, CloseRequestPostsQuitAndLeavesTheWindow) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1);
  ForgetCalls();
  EXPECT_EQ(DisplayWndProc(displayState.window, WM_CLOSE, 0, 0), 0);
  // DefWindowProcA must be missing from the log: its answer to WM_CLOSE is to destroy the window,
  // which the display still uses until CloseDisplay.
  EXPECT_EQ(Join(CallNames()), "PostQuitMessage");
  EXPECT_EQ(FindCall("PostQuitMessage")->args[0], 0);
  EXPECT_EQ(displayState.active, 1) << "the show goes on";
}

TEST_F(DisplayTest, PaintRepeatsTheOnScreenStepEvenWhileInactive) {
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 1), 1);
  // Makes the display inactive first, a state in which PresentFrame would make no call at all.
  DisplayWndProc(displayState.window, WM_ACTIVATEAPP, 0, 0);
  ForgetCalls();
  DisplayWndProc(displayState.window, WM_PAINT, 0, 0);
  EXPECT_EQ(Join(CallNames()), "Flip DefWindowProcA") << "no lock, no conversion";

  Fresh();
  ASSERT_EQ(OpenDisplay("", kWidth, kHeight, 0), 1);
  ForgetCalls();
  DisplayWndProc(displayState.window, WM_PAINT, 0, 0);
  // The end of a windowed present without the IsLost, Lock and Unlock in front. The client area is
  // measured anew, so a paint after a move or resize lands in the right place.
  EXPECT_EQ(Join(CallNames()),
            "ClientToScreen GetClientRect OffsetRect SetRect Blt DefWindowProcA");
}

TEST_F(DisplayTest, PaintBeforeTheSurfacesExistDoesNothingButTheDefault) {
  // No OpenDisplay here: displayState is as SetUp left it, with no surfaces. Messages can arrive
  // this early, because the window is created before the surfaces are.
  ForgetCalls();
  DisplayWndProc(nullptr, WM_PAINT, 0, 0);
  EXPECT_EQ(Join(CallNames()), "DefWindowProcA");
}

}  // namespace
