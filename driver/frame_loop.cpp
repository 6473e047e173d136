#include "display/display.h"
#include "driver/scene_timeline.h"
#include "driver/show_driver.h"

namespace {

const uint32_t* PictureOf(const Scene& scene) {
  // The timeline only names pictures 1..13; anything else would be a fault,
  // and shows the first picture rather than reading outside the set.
  const int32_t n = scene.picture;
  return showPictures[(n >= 1 && n <= kShowPictureCount) ? n - 1 : 0];
}

}  // namespace

void RunFrameLoop(HSTREAM musicStream, uint32_t startTime, LineField& lineField) {
  Scene scene = kFirstScene;
  for (;;) {
    // One reading per pass; the difference wraps with the counter.
    const uint32_t now = timeGetTime();
    const int32_t elapsed = static_cast<int32_t>(now - startTime);

    // A failed fetch (no stream, music ended) leaves the buffer as it was.
    BASS_ChannelGetData(musicStream, showSpectrum, BASS_DATA_FFT2048);

    lineField.Update(showFrame, PictureOf(scene), showSpectrum, scene.mode);
    PresentFrame(showFrame);

    // The next pass shows what this pass's reading selects: one frame late.
    scene = SceneTimeline(elapsed, scene);

    if (GetAsyncKeyState(VK_ESCAPE) != 0) return;
  }
}
