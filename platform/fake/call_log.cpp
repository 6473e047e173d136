// The recording double's log of calls, its scripted results and the display
// it pretends to have (fake_record.h), which its Win32 calls and its
// presenter share.
#include "platform/fake/fake_record.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/ddraw/ddraw_memory.h"

namespace win32fake {
namespace {

// Outcome takes results from the front of `next` until it is empty, then answers `afterwards` for
// each later call. With `next` {E_FAIL, DD_OK} and `afterwards` DD_OK, just the first call fails.
struct ResultScript {
  std::deque<HRESULT> next;
  HRESULT afterwards = DD_OK;
};

struct Log {
  std::vector<Call> calls;
  std::map<std::string, ResultScript> results;
  detail::Display display;
};

Log& R() {
  static Log record;
  return record;
}

}  // namespace

namespace detail {

// Callers get an index rather than a reference because a later push_back may move the entries. An
// index stays good while nested calls are recorded.
size_t Record(const char* name, std::vector<intptr_t> args, std::vector<intptr_t> fields,
              std::string text) {
  R().calls.push_back(Call{name, std::move(args), std::move(fields), std::move(text)});
  return R().calls.size() - 1;
}

HRESULT Outcome(const std::string& call) {
  // Looked up with find, so asking about an unscripted call adds no entry to the map.
  auto it = R().results.find(call);
  if (it == R().results.end()) return DD_OK;
  ResultScript& script = it->second;
  if (!script.next.empty()) {
    HRESULT r = script.next.front();
    script.next.pop_front();
    return r;
  }
  return script.afterwards;
}

Display& TheDisplay() { return R().display; }

// The log, the scripts and the display as Reset leaves them: every object
// freed, the defaults of win32_fake.h.
void ResetRecord() {
  ddmem::FreeEverything();
  R() = Log();
  // Must follow the assignment: a fresh Display has an all-zero desktop format, and its other
  // members already hold their defaults.
  SetDesktopFormat(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF);
}

}  // namespace detail

std::vector<Call>& Calls() { return R().calls; }

std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& c : R().calls) names.push_back(c.name);
  return names;
}

int CountCalls(const std::string& name) {
  return static_cast<int>(std::count_if(R().calls.begin(), R().calls.end(),
                                        [&](const Call& c) { return c.name == name; }));
}

// `occurrence` counts down on matching names alone, so 1 means the second match. The pointer goes
// into the log's vector, and the next recorded call may invalidate it.
const Call* FindCall(const std::string& name, int occurrence) {
  for (const Call& c : R().calls)
    if (c.name == name && occurrence-- == 0) return &c;
  return nullptr;
}

void ScriptResults(const std::string& call, std::vector<HRESULT> results, HRESULT afterwards) {
  ResultScript& script = R().results[call];
  // Replaces entries left from an earlier script instead of queueing behind them.
  script.next.assign(results.begin(), results.end());
  script.afterwards = afterwards;
}

void SetAcceptedModes(std::set<DWORD> bitsPerPixel) {
  detail::TheDisplay().acceptedModes = std::move(bitsPerPixel);
}

void SetDesktopFormat(DWORD flags, DWORD bitCount, DWORD redMask, DWORD greenMask,
                      DWORD blueMask) {
  DDPIXELFORMAT& f = detail::TheDisplay().desktop;
  f = DDPIXELFORMAT{};
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = flags;
  f.dwRGBBitCount = bitCount;
  f.dwRBitMask = redMask;
  f.dwGBitMask = greenMask;
  f.dwBBitMask = blueMask;
}

}  // namespace win32fake
