// What the parts of the browser back end share: the page's functions
// (win32_web.js), the one display window and the page's dialog. Not for use
// outside platform/web and its presenter.
#pragma once

#include <cstdint>

#include "platform/api/windows_api.h"
#include "platform/windowless/windowless.h"

extern "C" {
// The canvas and the stage around it.
int web_WindowCreate();
void web_WindowDestroy();
int web_SetFullscreen(int on);
void web_CanvasRect(int32_t* leftTopWidthHeight);
int web_Present(const uint8_t* rgba, int width, int height);
// Returns at the page's next animation frame; the page runs meanwhile.
void web_WaitForFrame();
// 0: Escape, 1: Enter. 0x8000 while down, 1 when pressed since the last call.
int web_TakeKey(int which);
int web_TakeActivation();
void web_ShowCursor(int show);
double web_Now();

// The start dialog's elements.
void web_MeasureLetters(const char* typeface, int points, int32_t* widthHeight);
// The sizes in pixels as the desktop rounds them; `exactWidth` and
// `exactHeight`, and a control's `exact` left, top, right and bottom, unrounded
// from the dialog units, for the page to stretch.
void web_DialogCreate(const char* title, int width, int height, const char* typeface, int points,
                      int centred, double exactWidth, double exactHeight);
void web_DialogAddControl(int id, int kind, const char* text, int x, int y, int width, int height,
                          const double* exact, int visible);
void web_DialogShow(int focusId);
void web_DialogDestroy();
int web_DialogSetCheck(int id, int state);
int web_DialogGetCheck(int id);
// Returns the id of the next command; the page runs meanwhile.
int web_WaitForDialogCommand();
void web_MessageBox(const char* text, const char* caption);
}

namespace win32web {

// The window handle of the one display window, or null when there is none.
HWND DisplayWindow();

// Called by DirectDraw when a picture went to the canvas: the frame loop's
// next Escape poll then need not wait for a frame of its own.
void NotePresented();

// The start dialog as the page shows it.
windowless::DialogFace& Dialog();

}  // namespace win32web
