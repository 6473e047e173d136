// The show's per-frame costs in the browser, for the side-by-side comparison
// with the native build (web/bench/run.mjs runs both):
//  - Update of the line field on the conformance picture at music levels 0,
//    0.5 and 1 in both modes, as the native benchmark BM_Update measures it
//    (300 frames to warm up, then 40 batches of 8 frames);
//  - presentation, PresentFrame of a finished frame (lock, conversion into
//    the draw surface, unlock, blit in a window or flip in full screen, the
//    picture put on the canvas), without the wait for the next frame.
// Prints one line per figure: "NAME MEDIAN_US" (microseconds per frame).
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/display.h"
#include "linefield/line_field.h"
#include "models/conformance_picture.h"
#include "platform/web_presenter/page_presenter.h"

namespace {

constexpr int kWarmUpFrames = 300;
constexpr int kBatch = 16;
constexpr int kIterations = 40;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BenchUpdate(const std::vector<uint32_t>& picture, LineFieldMode mode, double level,
                 const char* name) {
  std::vector<float> spectrum(kSpectrumBins, 0.0f);
  spectrum[12] = static_cast<float>(level / 4.0);  // level = 4 * spectrum[12]
  std::vector<uint32_t> frame(kFramePixels, 0);
  SetRuntimeRandState({});
  auto field = std::make_unique<LineField>();
  field->Init(kFrameWidth, kFrameHeight);
  for (int i = 0; i < kWarmUpFrames; ++i)
    field->Update(frame.data(), picture.data(), spectrum.data(), mode);
  std::vector<double> perFrame;
  for (int it = 0; it < kIterations; ++it) {
    const double t0 = emscripten_get_now();
    for (int i = 0; i < kBatch; ++i)
      field->Update(frame.data(), picture.data(), spectrum.data(), mode);
    perFrame.push_back((emscripten_get_now() - t0) * 1000.0 / kBatch);
  }
  std::printf("BM_Update/%s %.1f\n", name, Median(perFrame));
}

void BenchPresent(const std::vector<uint32_t>& frame, int32_t fullscreen, const char* name) {
  if (OpenDisplay("", kFrameWidth, kFrameHeight, fullscreen) == 0) {
    std::printf("%s failed: %s\n", name, DisplayFailure());
    return;
  }
  for (int i = 0; i < 30; ++i) PresentFrame(frame.data());
  std::vector<double> times;
  for (int i = 0; i < 300; ++i) {
    const double t0 = emscripten_get_now();
    PresentFrame(frame.data());
    times.push_back((emscripten_get_now() - t0) * 1000.0);
  }
  CloseDisplay();
  std::printf("%s %.1f\n", name, Median(times));
}

}  // namespace

int main() {
  std::vector<uint32_t> picture(kFramePixels);
  DrawConformancePicture(picture.data());
  BenchUpdate(picture, JitterWalk, 0.0, "JitterWalk/level:0");
  BenchUpdate(picture, JitterWalk, 0.5, "JitterWalk/level:0.5");
  BenchUpdate(picture, JitterWalk, 1.0, "JitterWalk/level:1");
  BenchUpdate(picture, RespawnWalk, 0.0, "RespawnWalk/level:0");
  BenchUpdate(picture, RespawnWalk, 0.5, "RespawnWalk/level:0.5");
  BenchUpdate(picture, RespawnWalk, 1.0, "RespawnWalk/level:1");

  // A frame the show would present: the conformance picture's greys.
  std::vector<uint32_t> frame(kFramePixels);
  for (int32_t i = 0; i < kFramePixels; ++i) frame[i] = picture[i] * 0x010101u;
  pagepresenter::SetFrameWait(false);
  BenchPresent(frame, 0, "Present/window");
  BenchPresent(frame, 1, "Present/fullscreen");
  std::printf("done\n");
  return 0;
}
