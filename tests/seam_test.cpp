// No exception crosses the seam between the show and its platform: the
// show's start-up and one frame, on the recording doubles, with an allocator
// that fails on the n-th allocation, for every n until a run needs fewer.
// Every run ends with one of the show's exit codes (README's table), no
// exception comes out of WinMain, and nothing that was allocated stays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/show_driver.h"
#include "platform/api/exit_codes.h"
#include "platform/fake/bass_fake.h"
#include "platform/fake/win32_fake.h"
#include "resources/start_dialog.h"

namespace {

long long failAt = -1;  // the allocation that fails, counted from 0 (-1: none)
long long made = 0;     // allocations asked for since counting began
long long live = 0;     // allocations not freed yet
bool failed = false;    // the failing one was reached

void* Allocate(size_t size) noexcept {
  if (failAt >= 0 && made++ == failAt) {
    failed = true;
    return nullptr;
  }
  void* p = std::malloc(size != 0 ? size : 1);
  if (p != nullptr) ++live;
  return p;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  --live;
  std::free(p);
}

}  // namespace

void* operator new(size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

// The doubles as a user starts the show: the dialog's start button, one
// frame, then Escape.
void Script() {
  win32fake::DialogScript dialog;
  dialog.runProcedure = true;
  dialog.events = {win32fake::DialogEvent::Command(IDOK)};
  win32fake::ScriptDialog(dialog);
  win32fake::ScriptEscape({}, static_cast<SHORT>(0x8000));
  win32fake::QueueClock({1000, 1000, 1016});
}

struct Outcome {
  int code = -1;
  bool threw = false;
  bool reached = false;  // the failing allocation was asked for
  long long leftOver = 0;
};

// One run failing at allocation `n` (-1: none).
Outcome RunFailingAt(long long n) {
  win32fake::Reset();
  bassfake::Reset();
  const long long before = live;
  Script();
  Outcome o;
  failAt = n;
  made = 0;
  failed = false;
  try {
    o.code = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 1);
  } catch (...) {
    o.threw = true;
  }
  failAt = -1;
  o.reached = failed;
  win32fake::Reset();
  bassfake::Reset();
  o.leftOver = live - before;
  return o;
}

TEST(Seam, EveryAllocationThatFailsEndsTheShowWithItsOwnCode) {
  // Once without failing: what the process keeps for good (the pictures)
  // is then made.
  const Outcome clean = RunFailingAt(-1);
  ASSERT_EQ(clean.code, kExitOk);
  long long n = 0;
  for (;; ++n) {
    const Outcome o = RunFailingAt(n);
    if (!o.reached) break;  // the run needed fewer allocations
    SCOPED_TRACE(testing::Message() << "allocation " << n << " failing");
    EXPECT_FALSE(o.threw) << "an exception came out of WinMain";
    EXPECT_TRUE(o.code == kExitOk || o.code == kExitCancelled || o.code == kExitDisplayFailed)
        << "exit code " << o.code;
    EXPECT_LE(o.leftOver, 0) << o.leftOver << " allocations left behind";
    if (HasFailure()) break;
  }
  EXPECT_GT(n, 50) << "start-up and a frame allocate";
  std::printf("%lld allocations of start-up and a frame each failed in turn\n", n);
}

}  // namespace
