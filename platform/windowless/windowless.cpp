// The window-less Win32 layer (windowless.h): one window class, one window,
// one dialog at a time, as the show needs; the rest is the host's.
#include "platform/windowless/windowless.h"

#include <cstdio>

#include "platform/api/seam.h"
#include "platform/windowless/win32_shared.h"

namespace windowless {
namespace {

// Answers the Win32 calls from one process-wide State, which records the class, the window, the
// cursor count and the open dialog, and asks the Host for whatever depends on the back end. A
// class must be registered before the window is created, and the window destroyed before the class
// can go. DialogBoxParamA builds a Dialog on its own stack, links it into the State and feeds the
// dialog procedure until EndDialog marks it ended; the other dialog calls work through that link.
// The handle values are fixed, so the State decides whether they are valid at the moment.
HWND const kWindowHandle = win32shared::Handle<HWND>(0x10010);
using dialogshared::kDialogHandle;
using Control = dialogshared::ControlRecord;

// Lives on the stack of DialogBoxParamA. EndDialog writes `ended` and `result`, and the message
// loop reads them after each delivery.
struct Dialog {
  DLGPROC procedure = nullptr;
  std::vector<Control> controls;
  dialogshared::BaseUnits units;
  bool ended = false;
  INT_PTR result = 0;
};

struct State {
  win32shared::WindowClass windowClass;
  bool window = false;
  bool inFront = false;  // the window was brought to the front
  int cursorCount = 0;
  // Not owned: points at the local of the running DialogBoxParamA, and is null at other times.
  Dialog* dialog = nullptr;
};

State& S() {
  static State state;
  return state;
}

// The handle has the same value for every window made, so the flag is what turns it down once the
// window is destroyed.
bool IsOurs(HWND window) { return window == kWindowHandle && S().window; }

// The pointer goes into the open dialog's vector: it holds until the dialog closes, as the vector
// does not grow after Build. Null for another handle, no open dialog or an unknown id.
const Control* FindControl(HWND dialog, int id) {
  if (dialog != kDialogHandle || S().dialog == nullptr) return nullptr;
  for (const Control& c : S().dialog->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// The units come first, because the size, the control places and later MapDialogRect calls all
// depend on them.
void Build(DialogFace& face, Dialog& d, const DialogTemplate& t) {
  d.units = face.Units(t);
  RECT size{0, 0, t.cx, t.cy};
  dialogshared::ToPixels(d.units, size);
  for (uint16_t i = 0; i < t.cDlgItems && t.items != nullptr; ++i) {
    Control c;
    // Items that ControlOf turns down are left out, so there may be fewer controls than cDlgItems,
    // while `i` stays the item's place in the template.
    if (dialogshared::ControlOf(t.items[i], i, d.units, &c)) d.controls.push_back(c);
  }
  // Last, so that the face receives the full list of controls and a size already in pixels.
  face.Build(t, size, d.controls);
}

// No exception leaves a call (platform/api/seam.h): memory for the class's
// name or the dialog's controls that cannot be had, or a host's own
// exception, is the call's failure.
using seam::Answer;

}  // namespace

void Host::Message(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

HWND TheWindow() { return S().window ? kWindowHandle : nullptr; }

WNDPROC RegisteredProcedure() {
  return S().windowClass.registered ? S().windowClass.procedure : nullptr;
}

// Calls the procedure directly, with no queue between, so its answer is the return value. A class
// may be registered with a null procedure, hence the second check.
LRESULT DeliverToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!S().window || S().windowClass.procedure == nullptr) return 0;
  return S().windowClass.procedure(kWindowHandle, message, wParam, lParam);
}

int CursorCount() { return S().cursorCount; }

HWND ControlHandle(int id) {
  const Control* c = FindControl(kDialogHandle, id);
  return c != nullptr ? c->handle : nullptr;
}

void Reset() { S() = State(); }

// ---- Modules ---------------------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  return Answer<HMODULE>(HMODULE{},
                         [&]() -> HMODULE { return win32shared::ModuleHandle(lpModuleName); });
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  return Answer<HMODULE>(HMODULE{},
                         [&]() -> HMODULE { return win32shared::LoadedLibrary(lpLibFileName); });
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  return Answer<FARPROC>(FARPROC{},
                         [&]() -> FARPROC { return win32shared::DdrawEntry(hModule, lpProcName); });
}

// ---- The window class and the window -------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* lpWndClass) {
  return Answer<ATOM>(ATOM{0}, [&]() -> ATOM { return S().windowClass.Register(lpWndClass); });
}

// The window flag goes along because the class cannot be dropped while its window exists.
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
  return Answer<BOOL>(
      FALSE, [&]() -> BOOL { return S().windowClass.Unregister(lpClassName, S().window); });
}

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  return Answer<HCURSOR>(
      HCURSOR{}, [&]() -> HCURSOR { return win32shared::SystemCursor(hInstance, lpCursorName); });
}

BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    if (lpRect == nullptr) return FALSE;
    // The frame holds four widths, not a rectangle's corners: with {8, 31, 8, 8}, a client area of
    // {0, 0, 640, 480} grows to {-8, -31, 648, 511}.
    const RECT frame = TheHost().FrameOf(dwStyle, bMenu != FALSE);
    lpRect->left -= frame.left;
    lpRect->top -= frame.top;
    lpRect->right += frame.right;
    lpRect->bottom += frame.bottom;
    return TRUE;
  });
}

HWND CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR, DWORD dwStyle, int X, int Y, int nWidth,
                     int nHeight, HWND, HMENU, HINSTANCE, LPVOID) {
  return Answer<HWND>(HWND{}, [&]() -> HWND {
    State& s = S();
    if (!s.windowClass.Names(lpClassName) || s.window) return nullptr;
    // The host goes first, and the window is recorded only if it agrees; after a refusal
    // CreateWindowExA can be tried again.
    if (!TheHost().OpenWindow(dwStyle, X, Y, nWidth, nHeight)) return nullptr;
    s.window = true;
    s.inFront = false;
    return kWindowHandle;
  });
}

BOOL DestroyWindow(HWND hWnd) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    if (!IsOurs(hWnd)) return FALSE;
    // The window still counts as existing here, so messages the host delivers while closing reach
    // its procedure.
    TheHost().CloseWindow();
    S().window = false;
    S().inFront = false;
    return TRUE;
  });
}

BOOL SetForegroundWindow(HWND hWnd) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    if (!IsOurs(hWnd)) return FALSE;
    S().inFront = true;
    return TRUE;
  });
}

HWND GetForegroundWindow() {
  return Answer<HWND>(HWND{}, [&]() -> HWND {
    return S().window && S().inFront ? kWindowHandle : TheHost().OtherForeground();
  });
}

int ShowCursor(BOOL bShow) {
  return Answer<int>(S().cursorCount, [&]() -> int {
    State& s = S();
    s.cursorCount += bShow ? 1 : -1;
    TheHost().CursorCount(s.cursorCount);
    return s.cursorCount;
  });
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
  return Answer<LRESULT>(LRESULT{0}, [&]() -> LRESULT { return 0; });
}

// The show never retrieves posted messages.
void PostQuitMessage(int) {}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    if (!IsOurs(hWnd) || lpPoint == nullptr) return FALSE;
    // With the client area at {100, 50, 740, 530}, the point (10, 20) becomes (110, 70).
    const RECT client = TheHost().ClientArea();
    lpPoint->x += client.left;
    lpPoint->y += client.top;
    return TRUE;
  });
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    if (!IsOurs(hWnd) || lpRect == nullptr) return FALSE;
    // Only the size is passed on, the origin being 0, 0: {100, 50, 740, 530} gives {0, 0, 640,
    // 480}.
    const RECT client = TheHost().ClientArea();
    *lpRect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
  });
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL { return win32shared::OffsetRectBy(lprc, dx, dy); });
}

BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
  return Answer<BOOL>(
      FALSE, [&]() -> BOOL { return win32shared::SetRectTo(lprc, xLeft, yTop, xRight, yBottom); });
}

// ---- The dialog and the message box ----------------------------------------------------

// The template that resources/ keeps under the id, its controls placed in
// dialog units turned into pixels by the face's base units; then the
// procedure sees what a Windows dialog manager would send: WM_INITDIALOG
// (wParam the first control that takes the focus), then what the face
// reports, until EndDialog.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR lpTemplateName, HWND, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
  return Answer<INT_PTR>(INT_PTR{-1}, [&]() -> INT_PTR {
    // A dialog opened from within the dialog procedure is refused, and so is a template given by a
    // string name instead of a number.
    if (S().dialog != nullptr || lpDialogFunc == nullptr || !IS_INTRESOURCE(lpTemplateName))
      return -1;
    const DialogTemplate* t = FindDialogTemplate(LOWORD(lpTemplateName));
    if (t == nullptr) return -1;
    DialogFace& face = TheHost().Dialog();
    Dialog d;
    d.procedure = lpDialogFunc;
    // Linked before the procedure first runs, so that its calls during WM_INITDIALOG already find
    // the dialog.
    S().dialog = &d;
    // However the dialog ends, even by an exception, it goes.
    struct Closing {
      DialogFace& face;
      // Runs before `d` is destroyed, as it is declared later, so the State is not left pointing
      // at a dead local.
      ~Closing() {
        S().dialog = nullptr;
        face.Destroy();
      }
    } closing{face};
    Build(face, d, *t);

    const Control* first = nullptr;
    for (const Control& c : d.controls)
      if (c.tabStop && c.visible) {
        first = &c;
        break;
      }
    // A nonzero answer leaves the focus to the dialog manager, which gives it to `first`; on zero,
    // Show gets 0 and the face chooses.
    const INT_PTR setFocus =
        face.Deliver(d.procedure, kDialogHandle, WM_INITDIALOG,
                     reinterpret_cast<WPARAM>(first ? first->handle : nullptr), dwInitParam);
    bool abandoned = false;
    // EndDialog may be called during WM_INITDIALOG already; the dialog is then never shown.
    if (!d.ended) {
      face.Show(setFocus && first != nullptr ? first->id : 0);
      while (!d.ended) {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        if (!face.NextMessage(&message, &wParam, &lParam)) {
          abandoned = true;
          break;
        }
        face.Deliver(d.procedure, kDialogHandle, message, wParam, lParam);
      }
    }
    return abandoned ? face.Abandoned() : d.result;
  });
}

// Only marks the dialog. It closes after the procedure has returned to the loop, and a second call
// answers FALSE and leaves the first result in place.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    Dialog* d = S().dialog;
    if (hDlg != kDialogHandle || d == nullptr || d->ended) return FALSE;
    d->ended = true;
    d->result = nResult;
    return TRUE;
  });
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    const Control* c = FindControl(hDlg, nIDButton);
    if (c == nullptr) return FALSE;
    // The state is held by the face, not in the control's record. A control that is no check box
    // is left alone, yet the call answers TRUE.
    if (c->checkBox) TheHost().Dialog().SetCheck(c->id, uCheck);
    return TRUE;
  });
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  return Answer<UINT>(UINT{BST_UNCHECKED}, [&]() -> UINT {
    const Control* c = FindControl(hDlg, nIDButton);
    if (c == nullptr || !c->checkBox) return BST_UNCHECKED;
    return TheHost().Dialog().Check(c->id);
  });
}

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
  return Answer<BOOL>(FALSE, [&]() -> BOOL {
    if (hDlg != kDialogHandle || S().dialog == nullptr || lpRect == nullptr) return FALSE;
    // Uses the units that placed the controls, so a mapped rectangle lines up with them.
    dialogshared::ToPixels(S().dialog->units, *lpRect);
    return TRUE;
  });
}

int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
  return Answer<int>(0, [&]() -> int {
    TheHost().Message(lpText != nullptr ? lpText : "", lpCaption != nullptr ? lpCaption : "Error");
    return IDOK;
  });
}

// ---- Keys and clock ----------------------------------------------------------------------

SHORT GetAsyncKeyState(int vKey) {
  return Answer<SHORT>(SHORT{0}, [&]() -> SHORT {
    // Polled before the read, so that events still pending can count in the key's answer.
    TheHost().Poll();
    return TheHost().Key(vKey);
  });
}

DWORD timeGetTime() {
  return Answer<DWORD>(DWORD{0}, [&]() -> DWORD { return TheHost().Now(); });
}

}  // namespace windowless
