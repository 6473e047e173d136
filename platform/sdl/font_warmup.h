// Fontconfig reads its configuration and font caches (tens of milliseconds)
// on a thread of its own from the moment the program is loaded, while the
// pictures are decoded and GTK starts; the dialog waits for it only before
// it first lays out text.
#pragma once

namespace fontwarmup {

// Returns once fontconfig is ready (at once when it already is, or when
// the thread could not be started).
void AwaitFonts();

}  // namespace fontwarmup
