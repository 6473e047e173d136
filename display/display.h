// The show's display: one window of the class "vorlak" and a DirectDraw
// display on it, exclusive full screen at 640x480 (32, 24 or 16 bits, the
// first the display accepts) or inside an overlapped window whose client area
// is the frame's size. Each frame is converted straight into the locked draw
// surface by the row converter chosen at open, then flipped (full screen) or
// blitted into the client area (window).
//
// Contract: OpenDisplay returns 1 when the display is ready and 0 at the
// first step that fails, undoing nothing; DisplayFailure then says which.
// PresentFrame and CloseDisplay touch only what exists, so both are safe
// after a failed open. Everything runs on the show's one thread; DDraw is
// loaded from "ddraw.dll" at run time.
#pragma once

#include <cstdint>

#include "display/row_converter.h"
#include "platform/api/windows_api.h"

struct DisplayState {
  HMODULE instance;
  HMODULE ddrawLibrary;  // stays loaded until the process ends
  LPDIRECTDRAW directDraw;
  HWND window;
  LPDIRECTDRAWSURFACE primary;
  // Full screen: the back buffer attached to primary. Window: an off-screen
  // surface of width x height in the desktop's format.
  LPDIRECTDRAWSURFACE drawSurface;
  LPDIRECTDRAWCLIPPER clipper;  // window only
  DDPIXELFORMAT pixelFormat;    // of primary
  RowConverter converter;
  int32_t width;
  int32_t height;
  int32_t fullscreen;
  // Non-zero while the show is the active application: 0 until the display
  // opens, 1 once open, then set by the window procedure.
  int32_t active;
};

extern DisplayState displayState;

// Opens the window and the display; 1 when ready, 0 when a step failed.
int32_t OpenDisplay(const char* title, int32_t width, int32_t height, int32_t fullscreen);

// Releases the primary surface and the DirectDraw object, destroys the window,
// removes the class and shows the cursor again.
void CloseDisplay();

// Puts one frame (width x height pixels 0x00RRGGBB, top row first) on
// screen. A full-screen show that is not the active application shows
// nothing; a frame whose lock fails is skipped.
void PresentFrame(const uint32_t* frame);

// The window procedure of "vorlak": repaints, records activation, keeps the
// screen saver and monitor power-down away, and ignores the close request.
LRESULT CALLBACK DisplayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What made the last OpenDisplay fail, as a short phrase, or "" after success.
const char* DisplayFailure();
