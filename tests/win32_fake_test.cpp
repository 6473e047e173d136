// The recording double behaves like the system where display and driver
// tests lean on it: real surface memory, flips that exchange buffers, scripted
// failures, the dialog's message order and the key poll's hook.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fake/win32_fake.h"

namespace {

using DirectDrawCreateProc = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

// The double keeps its scripts and recorded calls behind free functions, so they would carry over
// from test to test. Resetting on both sides keeps each test apart from its neighbours.
class Win32Fake : public ::testing::Test {
 protected:
  void SetUp() override { win32fake::Reset(); }
  void TearDown() override { win32fake::Reset(); }

  LPDIRECTDRAW Create() {
    HMODULE lib = LoadLibraryA("ddraw.dll");
    // The step through void (*)() is the usual way to turn a FARPROC into another function type
    // without a compiler warning about mismatched signatures.
    auto create = reinterpret_cast<DirectDrawCreateProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib, "DirectDrawCreate")));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // On failure the caller gets null.
    EXPECT_NE(create, nullptr);
    LPDIRECTDRAW dd = nullptr;
    if (create) {
      EXPECT_EQ(create(nullptr, &dd, nullptr), DD_OK);
    }
    return dd;
  }

  // The double's one window, for the cooperative level.
  static HWND Window() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "level";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "level", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Describes a primary surface with one back buffer, a chain of two. dwFlags names the fields
  // that are filled in, so dwBackBufferCount counts only because DDSD_BACKBUFFERCOUNT is set.
  static DDSURFACEDESC FlippingPrimary() {
    DDSURFACEDESC d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    return d;
  }
};

TEST_F(Win32Fake, ModesFollowTheAcceptedSetAndSetThePrimaryFormat) {
  // redMask is the red mask the primary must report: 0xFF0000 for 24 and 32 bits, 0xF800 for the
  // top five bits of a 5-6-5 pixel. Refused modes carry 0, which is never compared.
  struct Case {
    std::set<DWORD> accepted;
    DWORD asked;
    bool ok;
    DWORD redMask;
  } cases[] = {{{32, 24, 16}, 32, true, 0xFF0000}, {{24, 16}, 32, false, 0},
               {{24, 16}, 24, true, 0xFF0000},     {{16}, 16, true, 0xF800},
               {{16}, 24, false, 0}};
  for (const Case& c : cases) {
    // Each case starts from a fresh double, otherwise the mode and window of the case before would
    // still be in force.
    win32fake::Reset();
    win32fake::SetAcceptedModes(c.accepted);
    LPDIRECTDRAW dd = Create();
    ASSERT_NE(dd, nullptr);
    // The mode is set before the primary is created, since the primary's pixel format is expected
    // to follow it.
    HRESULT r = dd->SetDisplayMode(640, 480, c.asked);
    EXPECT_EQ(SUCCEEDED(r), c.ok) << "asked " << c.asked << " bpp";
    if (!c.ok) continue;
    ASSERT_EQ(dd->SetCooperativeLevel(Window(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    DDSURFACEDESC d = FlippingPrimary();
    LPDIRECTDRAWSURFACE primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    ASSERT_EQ(primary->GetPixelFormat(&pf), DD_OK);
    EXPECT_EQ(pf.dwRGBBitCount, c.asked);
    EXPECT_EQ(pf.dwRBitMask, c.redMask) << "asked " << c.asked << " bpp";
    EXPECT_TRUE(pf.dwFlags & DDPF_RGB);
  }
}

TEST_F(Win32Fake, LockGivesPaddedRowsAndFlipExchangesTheBuffers) {
  LPDIRECTDRAW dd = Create();
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 24), DD_OK);
  ASSERT_EQ(dd->SetCooperativeLevel(Window(), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
  DDSURFACEDESC d = FlippingPrimary();
  LPDIRECTDRAWSURFACE primary = nullptr, back = nullptr;
  ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);

  DDSURFACEDESC lock;
  std::memset(&lock, 0, sizeof lock);
  lock.dwSize = sizeof lock;
  ASSERT_EQ(back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(lock.lPitch, 640 * 3 + win32fake::kPitchPadding);
  // The refused call is handed the same descriptor, and the lines below go on using its lPitch and
  // lpSurface, so a failing lock must leave them as they were.
  EXPECT_EQ(back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY)
      << "a second lock of a locked surface";
  // The last row makes a wrong pitch show: stepping by 640 * 3 alone would miss it by 479 times
  // the padding.
  auto* row = static_cast<uint8_t*>(lock.lpSurface) + 479 * lock.lPitch;
  row[0] = 0x30;  // blue
  row[1] = 0x20;  // green
  row[2] = 0x10;  // red
  ASSERT_EQ(back->Unlock(lock.lpSurface), DD_OK);
  // The row's pixels end at byte 640 * 3, so this is the first padding byte. Nothing wrote to it,
  // and it must still hold the fill value.
  EXPECT_EQ(win32fake::ImageOf(back).bytes[479 * lock.lPitch + 640 * 3],
            win32fake::kUntouchedByte)
      << "padding after the row";

  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // The bytes went in as blue 0x30, green 0x20, red 0x10, which reads back as 0x102030. The pixel
  // was drawn through `back` and is now found in `primary`: the memory changes places while the
  // interface pointers stay.
  EXPECT_EQ(win32fake::LastPresented().Pixel(0, 479), 0x102030u);
  EXPECT_EQ(win32fake::ImageOf(primary).Pixel(0, 479), 0x102030u);
  EXPECT_EQ(win32fake::ImageOf(back).bytes[0], win32fake::kUntouchedByte)
      << "the back buffer now holds the old front";
  EXPECT_EQ(win32fake::PresentCount(), 1);
}

TEST_F(Win32Fake, ScriptedResultsFailInTurnThenFollowTheDefault) {
  // A scripted list is used up one result per call, and a failure code makes LoadLibraryA return
  // null. The second call is past the list and succeeds by default, while a library the double
  // does not know fails without any script.
  win32fake::ScriptResults("LoadLibraryA", {DDERR_GENERIC});
  EXPECT_EQ(LoadLibraryA("ddraw.dll"), nullptr);
  EXPECT_NE(LoadLibraryA("ddraw.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("other.dll"), nullptr);

  LPDIRECTDRAW dd = Create();
  ASSERT_EQ(dd->SetCooperativeLevel(Window(), DDSCL_NORMAL), DD_OK);
  // The second result hits the second of the three calls below; the third call finds the list
  // empty and succeeds again.
  win32fake::ScriptResults("CreateSurface", {DD_OK, DDERR_OUTOFMEMORY});
  DDSURFACEDESC d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = 640;
  d.dwHeight = 480;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  LPDIRECTDRAWSURFACE s = nullptr;
  EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
  EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_OUTOFMEMORY);
  EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
  const win32fake::Call* c = win32fake::FindCall("CreateSurface");
  ASSERT_NE(c, nullptr);
  // 7 is DDSD_CAPS (1), DDSD_HEIGHT (2) and DDSD_WIDTH (4) together, and 0x40 is
  // DDSCAPS_OFFSCREENPLAIN. All three calls passed the same descriptor, so it does not matter
  // which one is found.
  EXPECT_EQ(c->fields, (std::vector<intptr_t>{sizeof(DDSURFACEDESC), 7, 640, 480, 0, 0x40, 0}));

  win32fake::ScriptResults("IsLost", {DDERR_SURFACELOST});
  EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(s->IsLost(), DD_OK);
}

TEST_F(Win32Fake, WindowedClientAreaAndScreenPosition) {
  RECT r{0, 0, 640, 480};
  // Grows the client rectangle by the frame, which moves left and top below zero. That is why the
  // window's size is taken as right - left and bottom - top.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  WNDCLASSA wc{};
  // Returns 7 so that the result seen below can only have come from this procedure.
  wc.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 7; };
  wc.lpszClassName = "vorlak";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, "vorlak", "", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // The window was created at 0,0, so the client origin lands exactly one frame width and one
  // caption height in.
  POINT p{0, 0};
  ClientToScreen(w, &p);
  EXPECT_EQ(p.x, win32fake::kFrameLeft);
  EXPECT_EQ(p.y, win32fake::kFrameTop);
  EXPECT_EQ(win32fake::SendToWindow(WM_PAINT, 0, 0), 7);
  // Looks at the newest record, so no other call to the double may come between SendToWindow and
  // this line.
  EXPECT_EQ(win32fake::Calls().back().args[4], 7) << "the procedure's result is recorded";
}

// Ends the dialog with 1 for IDOK and 0 for IDCANCEL, so the returned value tells which of the two
// was handled.
INT_PTR CALLBACK RecordingDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CheckDlgButton(dialog, 1000, BST_CHECKED);
    CheckDlgButton(dialog, 1234, BST_CHECKED);  // not in the dialog: nothing happens
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
  return FALSE;
}

TEST_F(Win32Fake, DialogRunsInitThenEventsUntilEndDialog) {
  win32fake::DialogScript script;
  script.runProcedure = true;
  // Returned only when the events run out without EndDialog; -7 cannot be confused with the
  // procedure's own 0 and 1.
  script.result = -7;
  script.events = {win32fake::DialogEvent::Click(1000), win32fake::DialogEvent::Click(1001),
                   win32fake::DialogEvent::Command(IDCANCEL),
                   win32fake::DialogEvent::Command(IDOK)};
  win32fake::ScriptDialog(script);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(101), nullptr, RecordingDialog, 0), 0)
      << "IDCANCEL came first";
  // Control 1000 goes from checked at init to unchecked with its one click. Control 1001 was never
  // set, so its click checks it, and 1234 is not in the dialog and reports -1.
  EXPECT_EQ(win32fake::DialogCheckState(1000), BST_UNCHECKED) << "checked at init, clicked once";
  EXPECT_EQ(win32fake::DialogCheckState(1001), BST_CHECKED);
  EXPECT_EQ(win32fake::DialogCheckState(1234), -1);
  EXPECT_EQ(win32fake::CountCalls("dialogproc"), 4) << "init, two clicks, cancel; not IDOK";
  EXPECT_EQ(win32fake::FindCall("DialogBoxParamA")->args[1], 101);
  EXPECT_EQ(win32fake::FindCall("dialogproc")->args[4], TRUE) << "WM_INITDIALOG's result";

  // Without events only WM_INITDIALOG is delivered, nothing calls EndDialog, and the scripted
  // result comes back.
  script.events = {};
  win32fake::ScriptDialog(script);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(101), nullptr, RecordingDialog, 0), -7)
      << "events ran out before EndDialog";
}

TEST_F(Win32Fake, KeyPollRunsTheHookBeforeAnsweringAndHoldsAfterTheScript) {
  std::vector<int> polls;
  win32fake::ScriptEscape({0, 1});
  // The hook is given the zero-based number of the poll. It runs for the third poll too, although
  // the script has only two answers.
  win32fake::OnKeyPoll([&](int poll) { polls.push_back(poll); });
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);
  EXPECT_NE(GetAsyncKeyState(VK_ESCAPE), 0) << "afterwards: held";
  EXPECT_EQ(polls, (std::vector<int>{0, 1, 2}));

  win32fake::QueueClock({10, 20});
  EXPECT_EQ(timeGetTime(), 10u);
  EXPECT_EQ(timeGetTime(), 20u);
  EXPECT_EQ(timeGetTime(), 20u) << "the last reading repeats";
}

}  // namespace
