// The real layer where there is no display at all: the dialog reports that
// it cannot be shown, the message box goes to standard error, and neither a
// window nor DirectDraw can be had.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/api/windows_api.h"

namespace {

class NoDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
};
::testing::Environment* const noDisplay = ::testing::AddGlobalTestEnvironment(new NoDisplay);

bool procedureCalled = false;
INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) {
  procedureCalled = true;
  return FALSE;
}

TEST(Win32NoDisplay, DialogCannotBeShown) {
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(101), nullptr, Proc, 0),
            -1);
  EXPECT_FALSE(procedureCalled);
}

TEST(Win32NoDisplay, MessageBoxGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  int result = MessageBoxA(nullptr, "BASS version 2.1 was not loaded", "Incorrect BASS.DLL", MB_OK);
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(printed, "Incorrect BASS.DLL: BASS version 2.1 was not loaded\n");
}

TEST(Win32NoDisplay, NoWindowAndNoDirectDraw) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "vorlak";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(CreateWindowExA(0, "vorlak", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                            nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(UnregisterClassA("vorlak", nullptr));
  LPDIRECTDRAW dd = nullptr;
  EXPECT_TRUE(FAILED(DirectDrawCreate(nullptr, &dd, nullptr)));
  EXPECT_EQ(dd, nullptr);
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
}

}  // namespace
