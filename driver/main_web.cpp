// In the browser the program starts here and goes straight into the entry
// routine that Windows would call. The page learns the exit code
// (Module.onExit) and says how the show ended.
#include "driver/show_driver.h"

extern "C" void web_ProgramEnded(int exitCode);

int main() {
  const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 1);
  web_ProgramEnded(exitCode);
  return exitCode;
}
