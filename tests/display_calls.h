// What the Win32 double records, by call name, when the display opens, shows a
// frame on a 32-bit full-screen display and closes: one copy for the display's
// own tests and for the driver's, which find the same calls inside a whole run.
#pragma once

// Full screen: the mode comes before the cooperative level, and the first two
// flips clear both buffers.
inline constexpr char kFullScreenOpenCalls[] =
    "GetModuleHandleA LoadLibraryA GetProcAddress DirectDrawCreate LoadCursorA "
    "RegisterClassA CreateWindowExA SetForegroundWindow SetDisplayMode "
    "SetCooperativeLevel ShowCursor CreateSurface GetAttachedSurface "
    "Restore Lock Unlock Flip Restore Lock Unlock Flip GetPixelFormat";

// One frame presented full screen.
inline constexpr char kFullScreenPresentCalls[] = "IsLost Lock Unlock Flip";

// Closing an open display, full screen or windowed.
inline constexpr char kCloseCalls[] = "Release Release DestroyWindow UnregisterClassA ShowCursor";
