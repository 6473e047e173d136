// The page presenter's own settings, for benchmarks only: the show itself
// sees nothing but windows_api.h.
#pragma once

namespace pagepresenter {

// Whether putting a picture on the canvas waits for the page's next
// animation frame (the default). Without the wait, presentation runs as fast
// as it can, which is what a benchmark of its cost needs.
void SetFrameWait(bool wait);

}  // namespace pagepresenter
