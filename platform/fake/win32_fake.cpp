// The recording double: every call of windows_api.h, answered from a script.
#include "platform/fake/win32_fake.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <strings.h>

#include "platform/api/win32_shared.h"
#include "platform/ddraw/ddraw_memory.h"
#include "platform/fake/fake_record.h"

namespace win32fake {
namespace {

template <typename T>
intptr_t I(T value) {
  return ddmem::AsInteger(value);
}

using win32shared::Handle;
using win32shared::kDdrawModule;
using win32shared::kInstance;

HWND const kWindow = Handle<HWND>(0x1001);
HWND const kDialog = Handle<HWND>(0x2001);

struct ResultScript {
  std::deque<HRESULT> next;
  HRESULT afterwards = DD_OK;
};

struct State {
  std::vector<Call> calls;
  std::map<std::string, ResultScript> results;
  detail::Display display;

  WNDPROC windowProc = nullptr;
  std::string className;
  bool classRegistered = false;
  bool windowExists = false;
  bool framed = false;
  int windowX = 0, windowY = 0;
  int clientWidth = 0, clientHeight = 0;
  HWND foreground = kOtherWindow;
  int cursorCount = 0;

  std::vector<DWORD> clockReadings;
  size_t clockIndex = 0;
  std::function<DWORD()> clock;

  std::deque<SHORT> escapeResults;
  SHORT escapeAfterwards = static_cast<SHORT>(0x8000);
  std::function<void(int)> keyHook;
  int keyPolls = 0;

  DialogScript dialog;
  std::map<int, int> checkStates;
  bool dialogOpen = false;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
};

State& S() {
  static State state;
  return state;
}

std::vector<intptr_t> RectFields(const RECT* r) {
  if (!r) return {-1, -1, -1, -1};
  return {r->left, r->top, r->right, r->bottom};
}


std::string Text(LPCSTR s) { return (s && !IS_INTRESOURCE(s)) ? std::string(s) : std::string(); }

}  // namespace

namespace detail {

size_t Record(const char* name, std::vector<intptr_t> args, std::vector<intptr_t> fields,
              std::string text) {
  S().calls.push_back(Call{name, std::move(args), std::move(fields), std::move(text)});
  return S().calls.size() - 1;
}

HRESULT Outcome(const std::string& call) {
  auto it = S().results.find(call);
  if (it == S().results.end()) return DD_OK;
  ResultScript& script = it->second;
  if (!script.next.empty()) {
    HRESULT r = script.next.front();
    script.next.pop_front();
    return r;
  }
  return script.afterwards;
}

Display& TheDisplay() { return S().display; }

}  // namespace detail

using detail::Outcome;
using detail::Record;

uint32_t SurfaceImage::Pixel(int x, int y) const {
  if (!valid || x < 0 || y < 0 || static_cast<DWORD>(x) >= width ||
      static_cast<DWORD>(y) >= height)
    return 0;
  const uint8_t* row = bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch);
  switch (bitCount) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v & 0xFFFFFF;
    }
    case 24: {
      const uint8_t* p = row + 3 * x;
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case 16:
    case 15: {
      uint16_t w;
      std::memcpy(&w, row + 2 * x, 2);
      uint32_t r, g, b;
      if (bitCount == 16) {
        r = (w >> 11) << 3;
        g = ((w >> 5) & 0x3F) << 2;
        b = (w & 0x1F) << 3;
      } else {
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

std::vector<Call>& Calls() { return S().calls; }

std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& c : S().calls) names.push_back(c.name);
  return names;
}

int CountCalls(const std::string& name) {
  return static_cast<int>(std::count_if(S().calls.begin(), S().calls.end(),
                                        [&](const Call& c) { return c.name == name; }));
}

const Call* FindCall(const std::string& name, int occurrence) {
  for (const Call& c : S().calls)
    if (c.name == name && occurrence-- == 0) return &c;
  return nullptr;
}

void Reset() {
  S() = State();
  detail::ResetDisplay();
}

void ScriptResults(const std::string& call, std::vector<HRESULT> results, HRESULT afterwards) {
  ResultScript& script = S().results[call];
  script.next.assign(results.begin(), results.end());
  script.afterwards = afterwards;
}

WNDPROC RegisteredWindowProc() { return S().classRegistered ? S().windowProc : nullptr; }
HWND CreatedWindow() { return S().windowExists ? kWindow : nullptr; }

LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  size_t index = Record("wndproc", {I(kWindow), I(message), I(wParam), I(lParam), 0});
  LRESULT result = 0;
  if (S().windowProc) result = S().windowProc(kWindow, message, wParam, lParam);
  S().calls[index].args[4] = result;
  return result;
}

void SetClientSize(int width, int height) {
  S().clientWidth = width;
  S().clientHeight = height;
}

void SetForegroundWindowHandle(HWND window) { S().foreground = window; }
int CursorDisplayCount() { return S().cursorCount; }

void QueueClock(std::vector<DWORD> readings) {
  S().clockReadings = std::move(readings);
  S().clockIndex = 0;
}
void SetClock(std::function<DWORD()> clock) { S().clock = std::move(clock); }

void ScriptEscape(std::vector<SHORT> results, SHORT afterwards) {
  S().escapeResults.assign(results.begin(), results.end());
  S().escapeAfterwards = afterwards;
}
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
  return Message(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}
DialogEvent DialogEvent::Click(int id) {
  DialogEvent e = Command(id);
  e.clickId = id;
  return e;
}

void ScriptDialog(DialogScript script) { S().dialog = std::move(script); }

int DialogCheckState(int id) {
  auto it = S().checkStates.find(id);
  return it == S().checkStates.end() ? -1 : it->second;
}

}  // namespace win32fake

// ---- The calls themselves ------------------------------------------------------
using namespace win32fake;
using win32fake::detail::Outcome;
using win32fake::detail::Record;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  Record("GetModuleHandleA", {I(lpModuleName)}, {}, Text(lpModuleName));
  return lpModuleName == nullptr ? kInstance : nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  Record("LoadLibraryA", {I(lpLibFileName)}, {}, Text(lpLibFileName));
  if (FAILED(Outcome("LoadLibraryA"))) return nullptr;
  if (lpLibFileName && strcasecmp(lpLibFileName, "ddraw.dll") == 0) return kDdrawModule;
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  Record("GetProcAddress", {I(hModule), I(lpProcName)}, {}, Text(lpProcName));
  if (FAILED(Outcome("GetProcAddress"))) return nullptr;
  return win32shared::DdrawEntry(hModule, lpProcName);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* c) {
  std::vector<intptr_t> fields;
  if (c)
    fields = {I(c->style),     I(c->lpfnWndProc), I(c->cbClsExtra),    I(c->cbWndExtra),
              I(c->hInstance), I(c->hIcon),       I(c->hCursor),       I(c->hbrBackground),
              I(c->lpszMenuName)};
  Record("RegisterClassA", {I(c)}, fields, c ? Text(c->lpszClassName) : std::string());
  if (!c || !c->lpszClassName || S().classRegistered) return 0;
  S().classRegistered = true;
  S().className = Text(c->lpszClassName);
  S().windowProc = c->lpfnWndProc;
  return win32shared::kClassAtom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  Record("UnregisterClassA", {I(lpClassName), I(hInstance)}, {}, Text(lpClassName));
  if (!S().classRegistered || Text(lpClassName) != S().className) return FALSE;
  S().classRegistered = false;
  return TRUE;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  Record("LoadCursorA", {I(hInstance), I(lpCursorName)}, {}, Text(lpCursorName));
  return win32shared::SystemCursor(hInstance, lpCursorName);
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  Record("AdjustWindowRect", {I(lpRect), I(dwStyle), I(bMenu)}, RectFields(lpRect));
  if (!lpRect) return FALSE;
  if (dwStyle & (WS_CAPTION | WS_THICKFRAME)) {
    lpRect->left -= kFrameLeft;
    lpRect->top -= kFrameTop;
    lpRect->right += kFrameRight;
    lpRect->bottom += kFrameBottom;
  }
  if (bMenu) lpRect->top -= 20;
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                            HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  std::string text = Text(lpClassName) + "|" + Text(lpWindowName);
  Record("CreateWindowExA",
         {I(dwExStyle), I(lpClassName), I(lpWindowName), I(dwStyle), X, Y, nWidth, nHeight,
          I(hWndParent), I(hMenu), I(hInstance), I(lpParam)},
         {}, text);
  if (!S().classRegistered || Text(lpClassName) != S().className || S().windowExists)
    return nullptr;
  S().windowExists = true;
  S().framed = (dwStyle & (WS_CAPTION | WS_THICKFRAME)) != 0;
  S().windowX = X;
  S().windowY = Y;
  int frameW = S().framed ? kFrameLeft + kFrameRight : 0;
  int frameH = S().framed ? kFrameTop + kFrameBottom : 0;
  S().clientWidth = std::max(0, nWidth - frameW);
  S().clientHeight = std::max(0, nHeight - frameH);
  return kWindow;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  Record("SetForegroundWindow", {I(hWnd)});
  if (hWnd == nullptr) return FALSE;
  S().foreground = hWnd;
  return TRUE;
}

HWND WINAPI GetForegroundWindow() {
  Record("GetForegroundWindow", {});
  return S().foreground;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  Record("DestroyWindow", {I(hWnd)});
  if (hWnd != kWindow || !S().windowExists) return FALSE;
  S().windowExists = false;
  if (S().foreground == kWindow) S().foreground = nullptr;
  return TRUE;
}

int WINAPI ShowCursor(BOOL bShow) {
  Record("ShowCursor", {bShow});
  S().cursorCount += bShow ? 1 : -1;
  return S().cursorCount;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Record("DefWindowProcA", {I(hWnd), I(Msg), I(wParam), I(lParam)});
  return 0;
}

void WINAPI PostQuitMessage(int nExitCode) { Record("PostQuitMessage", {nExitCode}); }

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  Record("ClientToScreen", {I(hWnd), I(lpPoint)},
         lpPoint ? std::vector<intptr_t>{lpPoint->x, lpPoint->y} : std::vector<intptr_t>{});
  if (!lpPoint || hWnd != kWindow || !S().windowExists) return FALSE;
  lpPoint->x += S().windowX + (S().framed ? kFrameLeft : 0);
  lpPoint->y += S().windowY + (S().framed ? kFrameTop : 0);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  Record("GetClientRect", {I(hWnd), I(lpRect)});
  if (!lpRect || hWnd != kWindow || !S().windowExists) return FALSE;
  *lpRect = RECT{0, 0, S().clientWidth, S().clientHeight};
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
  Record("OffsetRect", {I(lprc), dx, dy});
  return win32shared::OffsetRectBy(lprc, dx, dy);
}

BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  Record("SetRect", {I(lprc), xLeft, yTop, xRight, yBottom});
  return win32shared::SetRectTo(lprc, xLeft, yTop, xRight, yBottom);
}

namespace {
INT_PTR Deliver(DLGPROC proc, UINT message, WPARAM wParam, LPARAM lParam) {
  size_t index = Record("dialogproc", {I(kDialog), I(message), I(wParam), I(lParam), 0});
  INT_PTR result = proc(kDialog, message, wParam, lParam);
  S().calls[index].args[4] = result;
  return result;
}
}  // namespace

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  Record("DialogBoxParamA",
         {I(hInstance), I(lpTemplateName), I(hWndParent), I(lpDialogFunc), I(dwInitParam)}, {},
         Text(lpTemplateName));
  const DialogScript& script = S().dialog;
  S().checkStates.clear();
  for (int id : script.checkBoxes) S().checkStates[id] = BST_UNCHECKED;
  if (!script.runProcedure || !lpDialogFunc) return script.result;
  S().dialogOpen = true;
  S().dialogEnded = false;
  Deliver(lpDialogFunc, WM_INITDIALOG, 0, dwInitParam);
  std::vector<DialogEvent> events = script.events;
  for (const DialogEvent& e : events) {
    if (S().dialogEnded) break;
    if (e.clickId != 0) {
      auto it = S().checkStates.find(e.clickId);
      if (it != S().checkStates.end())
        it->second = it->second == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    }
    Deliver(lpDialogFunc, e.message, e.wParam, e.lParam);
  }
  S().dialogOpen = false;
  return S().dialogEnded ? S().dialogResult : script.result;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  Record("EndDialog", {I(hDlg), nResult});
  if (hDlg != kDialog || !S().dialogOpen || S().dialogEnded) return FALSE;
  S().dialogEnded = true;
  S().dialogResult = nResult;
  return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  Record("CheckDlgButton", {I(hDlg), nIDButton, I(uCheck)});
  auto it = S().checkStates.find(nIDButton);
  if (hDlg != kDialog || it == S().checkStates.end()) return FALSE;
  it->second = static_cast<int>(uCheck);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  Record("IsDlgButtonChecked", {I(hDlg), nIDButton});
  auto it = S().checkStates.find(nIDButton);
  if (hDlg != kDialog || it == S().checkStates.end()) return 0;
  return static_cast<UINT>(it->second);
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  Record("MapDialogRect", {I(hDlg), I(lpRect)}, RectFields(lpRect));
  if (hDlg != kDialog || !S().dialogOpen || !lpRect) return FALSE;
  // Base units of 6 x 12 pixels: x * 6 / 4, y * 12 / 8.
  lpRect->left = lpRect->left * 3 / 2;
  lpRect->right = lpRect->right * 3 / 2;
  lpRect->top = lpRect->top * 3 / 2;
  lpRect->bottom = lpRect->bottom * 3 / 2;
  return TRUE;
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  Record("MessageBoxA", {I(hWnd), I(lpText), I(lpCaption), I(uType)}, {},
         Text(lpText) + "|" + Text(lpCaption));
  return IDOK;
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
  Record("GetAsyncKeyState", {vKey});
  int poll = S().keyPolls++;
  if (S().keyHook) {
    auto hook = S().keyHook;  // the hook may replace itself
    hook(poll);
  }
  if (vKey != VK_ESCAPE) return 0;
  if (!S().escapeResults.empty()) {
    SHORT r = S().escapeResults.front();
    S().escapeResults.pop_front();
    return r;
  }
  return S().escapeAfterwards;
}

DWORD WINAPI timeGetTime() {
  Record("timeGetTime", {});
  if (S().clock) return S().clock();
  const auto& readings = S().clockReadings;
  if (readings.empty()) return 0;
  size_t i = std::min(S().clockIndex, readings.size() - 1);
  if (S().clockIndex < readings.size()) ++S().clockIndex;
  return readings[i];
}
