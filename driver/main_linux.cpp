// On Linux the program starts here and goes straight into the entry routine
// that Windows would call. The command line is not read.
#include "driver/show_driver.h"
#include "platform/api/standard_streams.h"

// Closed standard streams become /dev/null before anything is opened.
SHOW_OPEN_CLOSED_STANDARD_STREAMS_FIRST

int main() {
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 1);
}
