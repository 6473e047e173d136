// The signals that stop a capture: SIGINT (Ctrl-C), SIGTERM and SIGHUP (the
// terminal closed). Until output has begun there is nothing to clean up, so
// such a signal ends the program at once, with a line on standard error and
// exit code 130, even in the middle of opening a long track. Once
// ArmStopCleanup() is called, a signal only sets a flag: every wait of the
// output (writes to ffmpeg, waiting for it to end) looks at the flag at least
// every few tenths of a second, and the run stops, removes its partial output
// and ends ffmpeg before it exits with 130.
#pragma once

// Installs the handlers; SIGPIPE and SIGXFSZ are ignored, so failed writes
// come back as EPIPE and EFBIG.
void InstallStopSignals();
// From now on a stop signal is answered by cleaning up instead of exiting.
void ArmStopCleanup();
// The stop signal received, or 0.
int StopSignal();
