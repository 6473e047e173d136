// What the two halves of the recording double share: the list of calls, the
// scripted results and the display (call_log.cpp), which its Win32 calls
// (win32_fake.cpp) and its DirectDraw presenter (ddraw_fake.cpp) record into
// and answer from. Not for use outside the double.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/win32_fake.h"

namespace win32fake::detail {

// Appends a call; returns its index in Calls().
size_t Record(const char* name, std::vector<intptr_t> args, std::vector<intptr_t> fields = {},
              std::string text = {});
// The scripted result of the next call of `call` (DD_OK when none).
HRESULT Outcome(const std::string& call);

// The display the double pretends to have.
struct Display {
  std::set<DWORD> acceptedModes{32, 24, 16};
  DDPIXELFORMAT desktop{};
  SurfaceImage presented;
  int presentCount = 0;
};
Display& TheDisplay();
// Empties the log and the scripts, frees every DirectDraw object and puts
// the display back to the defaults.
void ResetRecord();

}  // namespace win32fake::detail
