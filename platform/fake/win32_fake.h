// The recording double of the Win32 services and the DirectDraw subset
// (libraries `win32_fake` and its presenter `fake_presenter`). It implements
// every call of windows_api.h without a screen: each call is appended to
// Calls(), then answered as the window-less layer (platform/windowless) and
// DirectDraw over memory answer, with what they leave to a back end scripted
// here. Reset() puts everything back to the defaults named below.
//
// Calls are recorded in the order made, each with
//   args:   every argument in order as an integer (pointers as addresses,
//           handles as their value, MAKEINTRESOURCE names as their number);
//           for interface methods the object itself comes first;
//   fields: for structures passed in, the fields that matter (listed below);
//   text:   the string arguments (not MAKEINTRESOURCE numbers), joined by '|'.
// Deliveries that the double makes itself are recorded too, under lower-case
// names: "wndproc" {hwnd, message, wParam, lParam, result} and
// "dialogproc" {dialog, message, wParam, lParam, result}.
//
// Fields recorded:
//   RegisterClassA      {style, lpfnWndProc, cbClsExtra, cbWndExtra, hInstance,
//                        hIcon, hCursor, hbrBackground, lpszMenuName}; text: class name
//   AdjustWindowRect    {left, top, right, bottom} as passed in
//   CreateSurface       {dwSize, dwFlags, dwWidth, dwHeight, dwBackBufferCount,
//                        ddsCaps.dwCaps, number of other fields that are not zero}
//   GetAttachedSurface  {dwCaps}
//   Lock                {dwSize}
//   GetPixelFormat      {dwSize}
//   Blt                 {dest left, top, right, bottom, src left, top, right, bottom}
//                        (a null rectangle is recorded as four -1)
//   ClientToScreen      {x, y} as passed in
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/api/windows_api.h"

namespace win32fake {

struct Call {
  std::string name;
  std::vector<intptr_t> args;
  std::vector<intptr_t> fields;
  std::string text;
};

std::vector<Call>& Calls();
std::vector<std::string> CallNames();  // the names of Calls(), in order
int CountCalls(const std::string& name);
const Call* FindCall(const std::string& name, int occurrence = 0);  // null if absent
void Reset();

// ---- Results -----------------------------------------------------------------
// Scripts the outcome of the next calls of `call` (its name, e.g. "Lock",
// "CreateSurface", "LoadLibraryA"): each call takes the next entry; DD_OK runs
// it as usual, any other value makes it fail, returning that value (calls that
// return a handle, a pointer or a BOOL return null or FALSE instead). When the
// list is used up, `afterwards` holds for every later call.
// For "IsLost" the entry is simply what IsLost returns (default DD_OK).
// Scriptable: LoadLibraryA, GetProcAddress, DirectDrawCreate, SetDisplayMode,
// SetCooperativeLevel, CreateSurface, CreateClipper, GetAttachedSurface,
// GetPixelFormat, SetClipper, SetHWnd, Lock, Unlock, Flip, Blt, IsLost, Restore.
void ScriptResults(const std::string& call, std::vector<HRESULT> results,
                   HRESULT afterwards = DD_OK);

// ---- Display -----------------------------------------------------------------
// Bits per pixel that SetDisplayMode accepts (any width and height). Default
// {32, 24, 16}. Others fail with DDERR_INVALIDMODE.
void SetAcceptedModes(std::set<DWORD> bitsPerPixel);
// The desktop's pixel format, which a windowed primary reports. Default
// DDPF_RGB, 32 bits, 0xFF0000 / 0xFF00 / 0xFF. A full-screen primary (and its
// back buffer) reports the mode set: 32 and 24 bits with those masks, 16 bits
// 0xF800 / 0x7E0 / 0x1F.
void SetDesktopFormat(DWORD flags, DWORD bitCount, DWORD redMask, DWORD greenMask,
                      DWORD blueMask);

// Surface memory is real: Lock answers a buffer whose pitch is the row's bytes
// plus kPitchPadding, filled with kUntouchedByte when the surface is made, so
// writes past a row's pixels or into a never-written surface show up.
constexpr LONG kPitchPadding = 40;
constexpr uint8_t kUntouchedByte = 0x5A;

struct SurfaceImage {
  bool valid = false;
  DWORD width = 0;
  DWORD height = 0;
  DWORD bitCount = 0;
  LONG pitch = 0;
  std::vector<uint8_t> bytes;  // height * pitch
  // Pixel (x, y) as 0x00RRGGBB, read in the surface's own format.
  uint32_t Pixel(int x, int y) const;
};
// The current memory of a surface made by the double (invalid for others).
// Flip exchanges the memory of the primary and its back buffer, as the real one does.
SurfaceImage ImageOf(const IDirectDrawSurface* surface);
// What reached the screen last: after a Flip the primary's new memory, after a
// Blt the source surface's (not scaled). Invalid before either.
SurfaceImage LastPresented();
int PresentCount();  // successful Flips and Blts

// ---- Window ------------------------------------------------------------------
// AdjustWindowRect with WS_OVERLAPPEDWINDOW grows the rectangle by a frame of
// kFrameLeft/kFrameTop/kFrameRight/kFrameBottom pixels; CreateWindowExA with
// WS_OVERLAPPEDWINDOW takes the same frame off the size to make the client
// area, a WS_POPUP window's client area is the whole window.
constexpr int kFrameLeft = 8, kFrameTop = 31, kFrameRight = 8, kFrameBottom = 8;
WNDPROC RegisteredWindowProc();  // null before RegisterClassA
HWND CreatedWindow();            // null before CreateWindowExA
// Calls the registered window procedure now, as the system would, recorded as
// "wndproc". Returns its result (0 without a procedure).
LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam);
void SetClientSize(int width, int height);  // as if the user resized the window
// What GetForegroundWindow answers before SetForegroundWindow: kOtherWindow
// by default (some other program's window).
inline HWND const kOtherWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x0BAD0));
void SetForegroundWindowHandle(HWND window);
int CursorDisplayCount();  // ShowCursor's counter: 0 at start, -1 once hidden

// ---- Clock -------------------------------------------------------------------
// timeGetTime answers the readings in order; the last one repeats. With
// none, 0. A clock function, when set, takes over.
void QueueClock(std::vector<DWORD> readings);
void SetClock(std::function<DWORD()> clock);

// ---- Keys --------------------------------------------------------------------
// GetAsyncKeyState(VK_ESCAPE) answers these results, one per poll; once they
// are used up, `afterwards` (by default 0x8000, "held", so a loop under test
// always ends). Other keys answer 0.
void ScriptEscape(std::vector<SHORT> results, SHORT afterwards = static_cast<SHORT>(0x8000));
// Runs inside every poll before the result is taken, with the poll's number
// counted from 0 (e.g. to SendToWindow(WM_ACTIVATEAPP, 0, 0)).
void OnKeyPoll(std::function<void(int poll)> hook);
int KeyPollCount();

// ---- Dialog ------------------------------------------------------------------
struct DialogEvent {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int clickId = 0;  // non-zero: a click on that control (see Click)
  // A message handed to the dialog procedure as it is.
  static DialogEvent Message(UINT message, WPARAM wParam, LPARAM lParam);
  // WM_COMMAND(id, BN_CLICKED), as for the button of that id.
  static DialogEvent Command(int id);
  // A click: an automatic check box of that id toggles first, then
  // WM_COMMAND(id, BN_CLICKED) follows.
  static DialogEvent Click(int id);
};
struct DialogScript {
  // false: DialogBoxParamA returns `result` without calling the procedure.
  // true: the dialog of the template asked for (its check boxes unchecked at
  // start) calls the procedure with WM_INITDIALOG (lParam the init value),
  // then with each event in turn until EndDialog, and returns EndDialog's
  // value, or `result` if the events run out first.
  bool runProcedure = false;
  INT_PTR result = 1;
  std::vector<DialogEvent> events;
};
void ScriptDialog(DialogScript script);  // default: DialogScript{}
// MapDialogRect inside the dialog uses base units of 6 x 12 pixels.
// A check box's state (BST_*) after the dialog; -1 for an id it does not hold.
int DialogCheckState(int id);

// MessageBoxA is recorded ("MessageBoxA", args {hwnd, text, caption, type},
// text "text|caption") and answers IDOK.

}  // namespace win32fake
