// On Linux the program starts here and goes straight into the entry routine
// that Windows would call. The command line is not read.
#include "driver/show_driver.h"

int main() {
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 1);
}
