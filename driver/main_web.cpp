// In the browser the program starts here and goes straight into the entry
// routine that Windows would call. The page learns the exit code with its
// meaning (Module.onShowEnded) and says how the show ended.
#include "driver/show_driver.h"
#include "platform/api/exit_codes.h"

extern "C" void web_ProgramEnded(int exitCode, const char* ending);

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

}  // namespace

int main() {
  const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 1);
  web_ProgramEnded(exitCode, EndingOf(exitCode));
  return exitCode;
}
