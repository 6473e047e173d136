// Fontconfig's start on a thread of its own from load (see font_warmup.h).
#include "platform/sdl/font_warmup.h"

#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sdl/sdl_start.h"

namespace fontwarmup {

namespace {

struct Warmup {
  std::mutex lock;
  std::condition_variable doneChanged;
  bool done = false;
};

// Never destroyed: the thread may still run while the process exits.
Warmup& State() {
  static Warmup* state = new Warmup;
  return *state;
}

void LoadFonts() {
  FcInit();
  // What the dialog's first layout asks for: the sans family, substituted
  // and matched, which loads the caches of the fonts it will use.
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Sans"))) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  Warmup& w = State();
  std::lock_guard<std::mutex> guard(w.lock);
  w.done = true;
  w.doneChanged.notify_all();
}

const bool started = [] {
  // The environment first, while no other thread of ours runs.
  sdlstart::SetEnvironment();
  try {
    std::thread(LoadFonts).detach();
    return true;
  } catch (...) {
    return false;
  }
}();

}  // namespace

void AwaitFonts() {
  if (!started) return;
  Warmup& w = State();
  std::unique_lock<std::mutex> guard(w.lock);
  w.doneChanged.wait(guard, [&] { return w.done; });
}

}  // namespace fontwarmup
