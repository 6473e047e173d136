// The recording double of the Win32 calls: each call of windows_api.h is
// recorded, then answered by the window-less layer, whose host here is a
// script (win32_fake.h): the window's frame and client area, the window in
// front, the clock, the Escape key and the dialog's messages.
#include "platform/fake/win32_fake.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/api/seam.h"
#include "platform/ddraw/ddraw_memory.h"
#include "platform/fake/fake_record.h"
#include "platform/windowless/windowless.h"

namespace win32fake {
namespace {

template <typename T>
intptr_t I(T value) {
  return ddmem::AsInteger(value);
}

using detail::Outcome;
using detail::Record;

// What the scripted host and dialog answer from. Reset assigns a fresh State, so the initialisers
// here are the defaults a test starts with.
struct State {
  bool framed = false;
  int windowX = 0, windowY = 0;
  int clientWidth = 0, clientHeight = 0;
  HWND foreground = kOtherWindow;

  std::vector<DWORD> clockReadings;
  // Index of the next reading. It stops at the number of readings, while Now keeps repeating the
  // last one.
  size_t clockIndex = 0;
  std::function<DWORD()> clock;

  std::deque<SHORT> escapeResults;
  // The cast is needed because 0x8000 is above SHORT's positive range; the value is negative, with
  // the top bit set.
  SHORT escapeAfterwards = static_cast<SHORT>(0x8000);
  std::function<void(int)> keyHook;
  int keyPolls = 0;

  DialogScript dialog;
  size_t nextEvent = 0;
  std::map<int, int> checkStates;
};

State& S() {
  static State state;
  return state;
}

// A null rectangle still gives four fields, so in a Record entry the positions stay the same
// either way.
std::vector<intptr_t> RectFields(const RECT* r) {
  if (!r) return {-1, -1, -1, -1};
  return {r->left, r->top, r->right, r->bottom};
}

// A MAKEINTRESOURCE name is a number in pointer form, and reading characters through it would
// fault. It gives an empty string, as null does; the number itself is kept in the call's args.
std::string Text(LPCSTR s) { return (s && !IS_INTRESOURCE(s)) ? std::string(s) : std::string(); }

bool Framed(DWORD style) { return (style & (WS_CAPTION | WS_THICKFRAME)) != 0; }

// The dialog: base units of 6 x 12 pixels, the scripted messages in turn, a
// click toggling its check box first.
class ScriptedDialog final : public windowless::DialogFace {
 public:
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height, so both come to 1.5 pixels: 100 x 20 units make 150 x 30 pixels.
  dialogshared::BaseUnits Units(const DialogTemplate&) override { return {6, 12}; }
  void Build(const DialogTemplate&, const RECT&,
             const std::vector<dialogshared::ControlRecord>& controls) override {
    // Drops the states of the dialog before, which are kept until now so that DialogCheckState can
    // read them once that dialog has ended.
    S().checkStates.clear();
    for (const dialogshared::ControlRecord& c : controls)
      if (c.checkBox) S().checkStates[c.id] = BST_UNCHECKED;
    // Rewinds the script, so a second dialog plays the same events from the start.
    S().nextEvent = 0;
  }
  void Show(int) override {}
  bool NextMessage(UINT* message, WPARAM* wParam, LPARAM* lParam) override {
    const std::vector<DialogEvent>& events = S().dialog.events;
    if (S().nextEvent >= events.size()) return false;
    const DialogEvent e = events[S().nextEvent++];
    // The toggle comes before the message is handed out, so a procedure that handles the
    // WM_COMMAND already reads the new state. An id without an entry, such as a push button's,
    // toggles nothing.
    if (e.clickId != 0) {
      auto it = S().checkStates.find(e.clickId);
      if (it != S().checkStates.end())
        it->second = it->second == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    }
    *message = e.message;
    *wParam = e.wParam;
    *lParam = e.lParam;
    return true;
  }
  INT_PTR Deliver(DLGPROC procedure, HWND dialog, UINT message, WPARAM wParam,
                  LPARAM lParam) override {
    // Recorded before the procedure runs, so the calls it makes follow this entry. The final 0
    // holds the place of the result, which is filled in through the index because those calls may
    // move the log's entries.
    size_t index = Record("dialogproc", {I(dialog), I(message), I(wParam), I(lParam), 0});
    INT_PTR result = procedure(dialog, message, wParam, lParam);
    Calls()[index].args[4] = result;
    return result;
  }
  // Adds an entry when the id has none, after which a click toggles it and DialogCheckState no
  // longer answers -1 for it.
  void SetCheck(int id, UINT state) override { S().checkStates[id] = static_cast<int>(state); }
  UINT Check(int id) override {
    auto it = S().checkStates.find(id);
    return it == S().checkStates.end() ? BST_UNCHECKED : static_cast<UINT>(it->second);
  }
  void Destroy() override {}
  INT_PTR Abandoned() override { return S().dialog.result; }
};

class ScriptedHost final : public windowless::Host {
 public:
  bool OpenWindow(DWORD style, int x, int y, int width, int height) override {
    State& s = S();
    s.framed = Framed(style);
    s.windowX = x;
    s.windowY = y;
    // Takes the frame off the outer size, never below zero. A framed window of 656 x 519 leaves
    // 656 - 16 = 640 by 519 - 39 = 480.
    s.clientWidth = std::max(0, width - (s.framed ? kFrameLeft + kFrameRight : 0));
    s.clientHeight = std::max(0, height - (s.framed ? kFrameTop + kFrameBottom : 0));
    return true;
  }
  // The client area in screen coordinates. A framed window at (100, 50) with a 640 x 480 client
  // area gives left 108, top 81, right 748 and bottom 561.
  RECT ClientArea() override {
    const State& s = S();
    const int left = s.windowX + (s.framed ? kFrameLeft : 0);
    const int top = s.windowY + (s.framed ? kFrameTop : 0);
    return RECT{left, top, left + s.clientWidth, top + s.clientHeight};
  }
  // The four members are thicknesses of the sides, not corners of a rectangle. A framed style with
  // a menu gives a top of 31 + 20 = 51.
  RECT FrameOf(DWORD style, bool menu) override {
    RECT frame{0, 0, 0, 0};
    if (Framed(style)) frame = RECT{kFrameLeft, kFrameTop, kFrameRight, kFrameBottom};
    if (menu) frame.top += 20;
    return frame;
  }
  HWND OtherForeground() override { return S().foreground; }
  void Poll() override {
    // Counted before the hook runs, and also when there is none, so a poll made from inside the
    // hook gets the next number. The hook is called through a copy because assigning a new one
    // would destroy the function still running.
    int poll = S().keyPolls++;
    if (S().keyHook) {
      auto hook = S().keyHook;  // the hook may replace itself
      hook(poll);
    }
  }
  SHORT Key(int vKey) override {
    // Other keys return before the queue is touched, so polling them uses up no Escape result.
    if (vKey != VK_ESCAPE) return 0;
    if (!S().escapeResults.empty()) {
      SHORT r = S().escapeResults.front();
      S().escapeResults.pop_front();
      return r;
    }
    return S().escapeAfterwards;
  }
  // Readings {10, 20} answer 10, 20, 20 and so on. A clock function is asked first and leaves the
  // queued readings unused.
  DWORD Now() override {
    if (S().clock) return S().clock();
    const auto& readings = S().clockReadings;
    // Has to come before the index is worked out, since size() - 1 would wrap around on an empty
    // list.
    if (readings.empty()) return 0;
    size_t i = std::min(S().clockIndex, readings.size() - 1);
    if (S().clockIndex < readings.size()) ++S().clockIndex;
    return readings[i];
  }
  windowless::DialogFace& Dialog() override { return dialog; }
  void Message(const char*, const char*) override {}

 private:
  ScriptedDialog dialog;
};

}  // namespace

// Answers 0 for an invalid image, a position outside it or an unhandled depth, which looks the
// same as a black pixel. Check `valid` and the size first where that matters.
uint32_t SurfaceImage::Pixel(int x, int y) const {
  if (!valid || x < 0 || y < 0 || static_cast<DWORD>(x) >= width || static_cast<DWORD>(y) >= height)
    return 0;
  // Steps by the pitch, not by width times pixel size, because rows carry padding.
  const uint8_t* row = bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch);
  switch (bitCount) {
    case 32: {
      // Copied out with memcpy since the byte buffer promises no alignment for wider types. The
      // mask drops the unused top byte.
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v & 0xFFFFFF;
    }
    case 24: {
      // Bytes lie in the order blue, green, red: 0x11, 0x22, 0x33 read as 0x332211.
      const uint8_t* p = row + 3 * x;
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case 16:
    case 15: {
      uint16_t w;
      std::memcpy(&w, row + 2 * x, 2);
      uint32_t r, g, b;
      // Channels are widened to 8 bits by shifting alone, leaving the low bits zero. White 0xFFFF
      // therefore reads as 0xF8FCF8, not 0xFFFFFF, and expected values must allow for that.
      if (bitCount == 16) {
        r = (w >> 11) << 3;
        g = ((w >> 5) & 0x3F) << 2;
        b = (w & 0x1F) << 3;
      } else {
        // Five bits for each channel, with the top bit masked away: 0x7FFF reads as 0xF8F8F8.
        r = ((w >> 10) & 0x1F) << 3;
        g = ((w >> 5) & 0x1F) << 3;
        b = (w & 0x1F) << 3;
      }
      return (r << 16) | (g << 8) | b;
    }
    default:
      return 0;
  }
}

// Three separate stores are put back: the log with its results and display, the window-less
// layer's own state, and the script here. Replacing State also releases the clock function and key
// hook with whatever they captured.
void Reset() {
  detail::ResetRecord();
  windowless::Reset();
  S() = State();
}

WNDPROC RegisteredWindowProc() { return windowless::RegisteredProcedure(); }
HWND CreatedWindow() { return windowless::TheWindow(); }

// The entry is made first, so calls made by the window procedure follow it in the log. Its last
// argument stays 0 until the procedure returns.
LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = windowless::TheWindow();
  size_t index = Record("wndproc", {I(window), I(message), I(wParam), I(lParam), 0});
  LRESULT result = windowless::DeliverToWindow(message, wParam, lParam);
  Calls()[index].args[4] = result;
  return result;
}

// Changes just the size that ClientArea reports. No message is sent, so a test that needs WM_SIZE
// delivers it with SendToWindow.
void SetClientSize(int width, int height) {
  S().clientWidth = width;
  S().clientHeight = height;
}

void SetForegroundWindowHandle(HWND window) { S().foreground = window; }
int CursorDisplayCount() { return windowless::CursorCount(); }

// Starts over at the first new reading and discards the old ones. A clock function already set
// still wins; passing an empty function to SetClock brings the readings back.
void QueueClock(std::vector<DWORD> readings) {
  S().clockReadings = std::move(readings);
  S().clockIndex = 0;
}
void SetClock(std::function<DWORD()> clock) { S().clock = std::move(clock); }

void ScriptEscape(std::vector<SHORT> results, SHORT afterwards) {
  S().escapeResults.assign(results.begin(), results.end());
  S().escapeAfterwards = afterwards;
}
// The poll count does not restart here: a hook installed after three polls is first called with 3.
void OnKeyPoll(std::function<void(int)> hook) { S().keyHook = std::move(hook); }
int KeyPollCount() { return S().keyPolls; }

DialogEvent DialogEvent::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  DialogEvent e;
  e.message = message;
  e.wParam = wParam;
  e.lParam = lParam;
  return e;
}
DialogEvent DialogEvent::Command(int id) {
  // MAKEWPARAM puts the id in the low word and the notification in the high word, so just the low
  // 16 bits of an id survive. The zero lParam means that no control handle is passed.
  return Message(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}
DialogEvent DialogEvent::Click(int id) {
  DialogEvent e = Command(id);
  // Since 0 marks an event that is no click, Click(0) behaves as Command(0).
  e.clickId = id;
  return e;
}

// Does not rewind the position in the events; building the next dialog does.
void ScriptDialog(DialogScript script) { S().dialog = std::move(script); }

// Stays readable after the dialog has ended, until another dialog is built or Reset is called.
int DialogCheckState(int id) {
  auto it = S().checkStates.find(id);
  return it == S().checkStates.end() ? -1 : it->second;
}

}  // namespace win32fake

windowless::Host& windowless::TheHost() {
  static win32fake::ScriptedHost host;
  return host;
}

// ---- The calls: each recorded, then answered by the window-less layer --------------
// No exception leaves a call (platform/api/seam.h): one whose record cannot
// be made answers with the call's failure; the window-less layer answers the
// rest itself.
template <typename Body>
bool Noted(Body&& body) noexcept {
  // The body returns nothing, so the wrapper adds the true; false then means that recording threw,
  // for example when memory ran out.
  return seam::Answer(false, [&] {
    body();
    return true;
  });
}

using namespace win32fake;
using win32fake::detail::Outcome;
using win32fake::detail::Record;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!Noted([&] { Record("GetModuleHandleA", {I(lpModuleName)}, {}, Text(lpModuleName)); }))
    return HMODULE{};
  return windowless::GetModuleHandleA(lpModuleName);
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!Noted([&] { Record("LoadLibraryA", {I(lpLibFileName)}, {}, Text(lpLibFileName)); }))
    return HMODULE{};
  // The script is asked after recording, so a call made to fail still appears in the log. A
  // failing result becomes a null handle, and the window-less layer is not reached.
  if (FAILED(Outcome("LoadLibraryA"))) return nullptr;
  return windowless::LoadLibraryA(lpLibFileName);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  // A procedure asked for by ordinal leaves the text empty and shows up as a number in the second
  // argument.
  if (!Noted([&] { Record("GetProcAddress", {I(hModule), I(lpProcName)}, {}, Text(lpProcName)); }))
    return FARPROC{};
  if (FAILED(Outcome("GetProcAddress"))) return nullptr;
  return windowless::GetProcAddress(hModule, lpProcName);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* c) {
  if (!Noted([&] {
        std::vector<intptr_t> fields;
        // A null class leaves the fields empty, so test their count before reading them by
        // position.
        if (c)
          fields = {I(c->style),      I(c->lpfnWndProc),   I(c->cbClsExtra),
                    I(c->cbWndExtra), I(c->hInstance),     I(c->hIcon),
                    I(c->hCursor),    I(c->hbrBackground), I(c->lpszMenuName)};
        Record("RegisterClassA", {I(c)}, fields, c ? Text(c->lpszClassName) : std::string());
      }))
    return ATOM{0};
  return windowless::RegisterClassA(c);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  if (!Noted([&] {
        Record("UnregisterClassA", {I(lpClassName), I(hInstance)}, {}, Text(lpClassName));
      }))
    return FALSE;
  return windowless::UnregisterClassA(lpClassName, hInstance);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  if (!Noted([&] {
        Record("LoadCursorA", {I(hInstance), I(lpCursorName)}, {}, Text(lpCursorName));
      }))
    return HCURSOR{};
  return windowless::LoadCursorA(hInstance, lpCursorName);
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  if (!Noted([&] {
        // The rectangle is read before the layer adjusts it in place, so the fields hold the
        // input.
        Record("AdjustWindowRect", {I(lpRect), I(dwStyle), I(bMenu)}, RectFields(lpRect));
      }))
    return FALSE;
  return windowless::AdjustWindowRect(lpRect, dwStyle, bMenu);
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
  if (!Noted([&] {
        // The bar is there even when a part is empty: a class given by atom with the title "Main"
        // records "|Main".
        std::string text = Text(lpClassName) + "|" + Text(lpWindowName);
        Record("CreateWindowExA",
               {I(dwExStyle), I(lpClassName), I(lpWindowName), I(dwStyle), X, Y, nWidth, nHeight,
                I(hWndParent), I(hMenu), I(hInstance), I(lpParam)},
               {}, text);
      }))
    return HWND{};
  return windowless::CreateWindowExA(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth,
                                     nHeight, hWndParent, hMenu, hInstance, lpParam);
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  if (!Noted([&] { Record("SetForegroundWindow", {I(hWnd)}); })) return FALSE;
  return windowless::SetForegroundWindow(hWnd);
}

HWND WINAPI GetForegroundWindow() {
  if (!Noted([&] { Record("GetForegroundWindow", {}); })) return HWND{};
  return windowless::GetForegroundWindow();
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  if (!Noted([&] { Record("DestroyWindow", {I(hWnd)}); })) return FALSE;
  return windowless::DestroyWindow(hWnd);
}

int WINAPI ShowCursor(BOOL bShow) {
  // ShowCursor has no failure value, so when recording fails the unchanged counter is answered.
  if (!Noted([&] { Record("ShowCursor", {bShow}); })) return windowless::CursorCount();
  return windowless::ShowCursor(bShow);
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!Noted([&] { Record("DefWindowProcA", {I(hWnd), I(Msg), I(wParam), I(lParam)}); }))
    return LRESULT{0};
  return windowless::DefWindowProcA(hWnd, Msg, wParam, lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
  if (!Noted([&] { Record("PostQuitMessage", {nExitCode}); })) return;
  windowless::PostQuitMessage(nExitCode);
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  if (!Noted([&] {
        Record("ClientToScreen", {I(hWnd), I(lpPoint)},
               lpPoint ? std::vector<intptr_t>{lpPoint->x, lpPoint->y} : std::vector<intptr_t>{});
      }))
    return FALSE;
  return windowless::ClientToScreen(hWnd, lpPoint);
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  // The rectangle is output alone here, so its address is recorded but not its contents.
  if (!Noted([&] { Record("GetClientRect", {I(hWnd), I(lpRect)}); })) return FALSE;
  return windowless::GetClientRect(hWnd, lpRect);
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
  if (!Noted([&] { Record("OffsetRect", {I(lprc), dx, dy}); })) return FALSE;
  return windowless::OffsetRect(lprc, dx, dy);
}

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  if (!Noted([&] { Record("SetRect", {I(lprc), xLeft, yTop, xRight, yBottom}); })) return FALSE;
  return windowless::SetRect(lprc, xLeft, yTop, xRight, yBottom);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!Noted([&] {
        Record("DialogBoxParamA",
               {I(hInstance), I(lpTemplateName), I(hWndParent), I(lpDialogFunc), I(dwInitParam)},
               {}, Text(lpTemplateName));
      }))
    return INT_PTR{-1};
  // In this case no template is looked up and no "dialogproc" entry appears, and the check box
  // states of an earlier dialog stay as they were.
  if (!S().dialog.runProcedure) return S().dialog.result;
  return windowless::DialogBoxParamA(hInstance, lpTemplateName, hWndParent, lpDialogFunc,
                                     dwInitParam);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  if (!Noted([&] { Record("EndDialog", {I(hDlg), nResult}); })) return FALSE;
  return windowless::EndDialog(hDlg, nResult);
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  if (!Noted([&] { Record("CheckDlgButton", {I(hDlg), nIDButton, I(uCheck)}); })) return FALSE;
  return windowless::CheckDlgButton(hDlg, nIDButton, uCheck);
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  if (!Noted([&] { Record("IsDlgButtonChecked", {I(hDlg), nIDButton}); }))
    return UINT{BST_UNCHECKED};
  return windowless::IsDlgButtonChecked(hDlg, nIDButton);
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  // These fields are in dialog units, taken before the layer turns the rectangle into pixels.
  if (!Noted([&] { Record("MapDialogRect", {I(hDlg), I(lpRect)}, RectFields(lpRect)); }))
    return FALSE;
  return windowless::MapDialogRect(hDlg, lpRect);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if (!Noted([&] {
        Record("MessageBoxA", {I(hWnd), I(lpText), I(lpCaption), I(uType)}, {},
               Text(lpText) + "|" + Text(lpCaption));
      }))
    return 0;
  return windowless::MessageBoxA(hWnd, lpText, lpCaption, uType);
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
  // Recorded before the poll, so calls made by the key hook come after this entry. If recording
  // fails, neither the hook runs nor an Escape result is used up.
  if (!Noted([&] { Record("GetAsyncKeyState", {vKey}); })) return SHORT{0};
  return windowless::GetAsyncKeyState(vKey);
}

DWORD WINAPI timeGetTime() {
  // A call that cannot be recorded answers 0 and leaves the queued readings where they were.
  if (!Noted([&] { Record("timeGetTime", {}); })) return DWORD{0};
  return windowless::timeGetTime();
}
