// SDL's subsystems are started and stopped one at a time: the audio device
// is opened on a thread of its own while the start dialog comes up, and the
// video starts on the main thread; SDL's own start is not safe to run twice
// at once. Both hold this lock around SDL_InitSubSystem and
// SDL_QuitSubSystem.
#pragma once

#include <mutex>

namespace sdlstart {

inline std::mutex& SubsystemLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace sdlstart
