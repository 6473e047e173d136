// The frame loop (see show_driver.h): each pass reads the clock and the
// spectrum once, draws the frame and presents it, until Escape.
#include "display/display.h"
#include "driver/show_driver.h"
#include "timeline/show_pass.h"

void RunFrameLoop(HSTREAM musicStream, uint32_t startTime, LineField& lineField) {
  Scene scene = kFirstScene;
  for (;;) {
    // One reading per pass; the difference wraps with the counter.
    const uint32_t now = timeGetTime();
    const int32_t elapsed = static_cast<int32_t>(now - startTime);

    // A failed fetch (no stream, music ended) leaves the buffer as it was.
    BASS_ChannelGetData(musicStream, showSpectrum, BASS_DATA_FFT2048);

    scene = ShowPass(lineField, showFrame, showPictures, showSpectrum, elapsed, scene);
    PresentFrame(showFrame);

    if (GetAsyncKeyState(VK_ESCAPE) != 0) return;
  }
}
