// SDL's subsystems are started and stopped one at a time: the audio device
// is opened on a thread of its own while the start dialog comes up, and the
// video starts on the main thread; SDL's own start is not safe to run twice
// at once. Both hold this lock around SDL_InitSubSystem and
// SDL_QuitSubSystem.
//
// The show's settings in its own environment are made before any thread of
// its own runs (at load, font_warmup.cpp): setenv while another thread reads
// the environment is a race, and GTK, fontconfig and SDL's audio start all
// read it. A later call finds them made and changes nothing.
#pragma once

#include <cstdlib>
#include <mutex>

#include "platform/sdl/session_bus.h"
#include "platform/sdl/window_identity.h"

namespace sdlstart {

// No session bus started for the show where there is none (session_bus.h);
// GDK_GL=disable, since a dialog draws no 3D and GDK need not load OpenGL to
// rank the X server's visuals (tens of milliseconds on a fresh server);
// SDL's X class and Wayland app id, the program's name (window_identity.h).
// Those set by the user still win. Nothing on Windows.
inline void SetEnvironment() {
  platform::AvoidSessionBusAutolaunch();
#if defined(__unix__)
  setenv("GDK_GL", "disable", 0);
  setenv("SDL_VIDEO_X11_WMCLASS", windowidentity::kName, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", windowidentity::kName, 0);
#endif
}

inline std::mutex& SubsystemLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace sdlstart
