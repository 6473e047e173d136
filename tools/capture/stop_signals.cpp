// The signals that stop a capture, and what they clean up (see stop_signals.h).

#include "tools/capture/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "tools/capture/capture_options.h"

namespace {

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t cleanupArmed = 0;

void OnStopSignal(int sig) {
  stopSignal = sig;
  if (cleanupArmed) return;
  // Nothing has been made yet: leave at once (write and _exit are safe here).
  static const char kMessage[] = "capture: interrupted; nothing was written\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(kExitInterrupted);
}

}  // namespace

void InstallStopSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void ArmStopCleanup() { cleanupArmed = 1; }

int StopSignal() { return stopSignal; }
