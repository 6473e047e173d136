// The desktop's session bus, for the libraries that look for one at start-up
// (SDL for its screen-saver and input-method services, GTK for
// accessibility). Where there is none to find (no DBUS_SESSION_BUS_ADDRESS
// and no $XDG_RUNTIME_DIR/bus socket), libdbus would fork dbus-launch to
// start one of its own, tens of milliseconds before the dialog and a daemon
// left behind; the address "disabled:" makes that lookup fail at once
// instead. A bus that exists is used as always.
// Nothing on Windows, which has no session bus.
#pragma once

#if defined(__unix__)
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#endif

namespace platform {

inline void AvoidSessionBusAutolaunch() {
#if defined(__unix__)
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    struct stat socket {};
    if (stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode))
      return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
#endif
}

}  // namespace platform
