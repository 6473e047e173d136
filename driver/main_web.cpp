// In the browser the program starts here and goes straight into the entry
// routine that Windows would call. The page learns the exit code with its
// meaning (Module.onShowEnded) and says how the show ended.
#include "driver/show_driver.h"
#include "platform/api/exit_codes.h"
#include "platform/api/web_page.h"
#include "timeline/show_pass.h"

namespace {

// The name the page knows an exit code of the show's by.
const char* EndingOf(int exitCode) {
  switch (exitCode) {
    case kExitOk: return "ok";
    case kExitCancelled: return "cancelled";
    case kExitDisplayFailed: return "display-failed";
    case kExitDisplayLost: return "display-lost";
    default: return "other";
  }
}

// How long the track goes on after the last picture's start (9 s, to about 61 s):
// a show without a track counts its music as ended then.
constexpr int32_t kTailMs = 9000;

}  // namespace

int main() {
  const SceneSpan& last = SceneSpans()[kPictureCount - 1];
  web_SetSilentShowLength((last.firstMs + kTailMs) / 1000.0);
  const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 1);
  web_ProgramEnded(exitCode, EndingOf(exitCode));
  return exitCode;
}
