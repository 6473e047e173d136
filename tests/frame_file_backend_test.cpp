// A back end that writes each presented frame to a numbered PPM file: a host
// of the window-less layer and a presenter, beside the recording audio fed
// the track's spectrum (the track is the test's argument). The real WinMain
// runs for 120 frames, each of which must be capture's frame of that number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "driver/show_driver.h"
#include "platform/ddraw/ddraw_memory.h"
#include "platform/fake/bass_fake.h"
#include "platform/windowless/windowless.h"
#include "resources/start_dialog.h"
#include "tools/capture/capture_run.h"

namespace {
constexpr int kFrames = 120, kFps = 60;
int shown = 0, messages = 0;  // frames presented, dialog messages given
std::string File(int n) {  // of this process's own, beside any other run's
  return testing::TempDir() + std::to_string(getpid()) + "_frame" + std::to_string(n) + ".ppm";
}

// Rows of 32-bit words 0x00RRGGBB as a binary PPM.
std::string Ppm(const uint8_t* rows, LONG pitch, LONG width, LONG height) {
  std::string ppm = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
  for (const uint8_t* row = rows; row < rows + height * pitch; row += pitch)
    for (const uint8_t* p = row; p < row + 4 * width; p += 4) ppm += {char(p[2]), char(p[1]), char(p[0])};
  return ppm;
}

struct FrameFiles final : ddmem::Presenter, windowless::Host, windowless::DialogFace {
  bool Open() override { return true; }
  bool OffersBits(DWORD bits) override { return bits == 32; }
  ddmem::Mode Desktop() override { return {640, 480, ddmem::FormatFor(32)}; }
  ddmem::Mode DefaultMode() override { return Desktop(); }
  HRESULT SetLevel(HWND, bool, const ddmem::Mode&) override { return DD_OK; }
  HRESULT Show(const ddmem::Picture& p, const RECT& r, const RECT*, ddmem::Surface*) override {
    std::ofstream(File(shown++), std::ios::binary)
        << Ppm(p.pixels + r.top * p.pitch + r.left * 4, p.pitch, r.right - r.left, r.bottom - r.top);
    return DD_OK;
  }
  void Close() override {}
  SHORT Key(int key) override { return key == VK_ESCAPE && shown == kFrames; }
  DWORD Now() override { return 1000 + CaptureElapsed(shown, kFps); }
  windowless::DialogFace& Dialog() override { return *this; }
  // The user unticks full screen (no cleared buffers flipped first), then starts.
  bool NextMessage(UINT* message, WPARAM* wParam, LPARAM*) override {
    SetCheck(IDC_FULLSCREEN, BST_UNCHECKED);
    *message = WM_COMMAND, *wParam = messages++ == 0 ? IDC_FULLSCREEN : IDOK;
    return true;
  }
} frameFiles;
}  // namespace

ddmem::Presenter& ddmem::ThePresenter() { return frameFiles; }
windowless::Host& windowless::TheHost() { return frameFiles; }

TEST(FrameFileBackEnd, TheShowsFirstFramesAreCapturesFrames) {
  const std::string track = testing::internal::GetArgvs().back();
  MusicWindow heard, music;
  ASSERT_TRUE(heard.Open(track, nullptr) && music.Open(track, nullptr)) << track;
  bassfake::SetSpectrum([&](float* s) { heard.SpectrumHeardAt(SampleHeardAtFrame(shown, kFps), s); });
  ASSERT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 1), 0);
  CaptureRun capture(kFps, &music);
  for (int n = 0; n < kFrames; ++n) {
    capture.Next();
    std::ifstream in(File(n), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    std::remove(File(n).c_str());
    ASSERT_TRUE(file == Ppm(reinterpret_cast<const uint8_t*>(capture.frame()), 2560, 640, 480)) << n;
  }
}
