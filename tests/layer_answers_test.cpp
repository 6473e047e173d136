// One table of call sequences that the display and the driver make of their
// platform, and the answers every layer must give them: the recording double
// (layer_answers_fake_tests), the SDL layer under an Xvfb of its own
// (layer_answers_sdl_tests, with layer_answers_xvfb.cpp) and the page's layer
// in a browser (the web tree's layer_answers page). Where the layers once
// answered differently, the table holds the answer they were made to agree
// on. Which depths besides 32 bits a display offers is its own, like its
// size, and is not asked here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/windows_api.h"
#include "surface_description.h"

namespace {

using DirectDrawCreateProc = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

// Gives each result the short word that the table's answer strings use. A sequence that expects a
// code not listed here needs a case for it first, or the code comes out as a number.
std::string Name(HRESULT r) {
  switch (r) {
    case DD_OK: return "DD_OK";
    case DDERR_INVALIDPARAMS: return "INVALIDPARAMS";
    case DDERR_INVALIDMODE: return "INVALIDMODE";
    case DDERR_NOCOOPERATIVELEVELSET: return "NOCOOPERATIVELEVELSET";
    case DDERR_NOEXCLUSIVEMODE: return "NOEXCLUSIVEMODE";
    case DDERR_NOTFLIPPABLE: return "NOTFLIPPABLE";
    case DDERR_SURFACELOST: return "SURFACELOST";
    case DDERR_UNSUPPORTED: return "UNSUPPORTED";
    case DDERR_GENERIC: return "GENERIC";
    case DDERR_OUTOFMEMORY: return "OUTOFMEMORY";
    default: return "0x" + std::to_string(static_cast<unsigned long>(r));
  }
}

// Addresses differ from run to run and from layer to layer, so only whether a pointer is null goes
// into the answers.
template <typename T>
std::string Handle(T h) {
  return h != nullptr ? "handle" : "null";
}

LPDIRECTDRAW Create() {
  // The cast goes by way of void (*)() because GCC's check on function pointer casts accepts that
  // type as a go-between, where a direct cast between unlike signatures draws a warning.
  auto create = reinterpret_cast<DirectDrawCreateProc>(reinterpret_cast<void (*)()>(
      GetProcAddress(LoadLibraryA("ddraw.dll"), "DirectDrawCreate")));
  LPDIRECTDRAW dd = nullptr;
  // A missing entry and a failing call both end as null, which Open turns into a fatal failure.
  if (create == nullptr || create(nullptr, &dd, nullptr) != DD_OK) return nullptr;
  return dd;
}

// What a sequence sees: its window and DirectDraw object, made for it and
// gone after it, and the answers it writes down.
struct Calls {
  // Null once a sequence has destroyed the window itself, so that Close does not destroy it a
  // second time.
  HWND window = nullptr;
  // Holds one reference, which Close releases; a sequence that releases it must put a new object
  // or null here.
  LPDIRECTDRAW dd = nullptr;
  std::vector<std::string> answers;
  void Say(const std::string& answer) { answers.push_back(answer); }
  // A bare integer would pick this overload and be named as a result, so reference counts go
  // through std::to_string first.
  void Say(HRESULT r) { answers.push_back(Name(r)); }
};

constexpr char kClass[] = "answers";

// Sets no cooperative level: each sequence sets its own, and the one on surfaces relies on there
// being none yet. A failing ASSERT returns from this function only, so the caller has to look for
// the failure itself.
void Open(Calls& run) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassA(&wc), 0);
  // Starts as the wanted client area and grows by the frame and title bar. Left and top may turn
  // negative, so the window's size is taken as the differences of the sides.
  RECT r{0, 0, 640, 480};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  run.window = CreateWindowExA(0, kClass, "answers", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(run.window, nullptr);
  SetForegroundWindow(run.window);
  run.dd = Create();
  ASSERT_NE(run.dd, nullptr);
}

// Also runs after an Open that failed halfway, hence the null checks. The class goes last, since
// it cannot be unregistered while its window exists, and it must go so that the next test can
// register the same name.
void Close(Calls& run) {
  if (run.dd != nullptr) run.dd->Release();
  if (run.window != nullptr) DestroyWindow(run.window);
  UnregisterClassA(kClass, GetModuleHandleA(nullptr));
}

// A primary of the window's level and an off-screen surface of 640x480.
void Surfaces(Calls& run, LPDIRECTDRAWSURFACE* primary, LPDIRECTDRAWSURFACE* offscreen) {
  // Writes two answers into the run, so a sequence that calls this needs two words for it in its
  // expected string.
  DDSURFACEDESC p = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
  run.Say(run.dd->CreateSurface(&p, primary, nullptr));
  DDSURFACEDESC o =
      Description(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_OFFSCREENPLAIN, 640, 480);
  run.Say(run.dd->CreateSurface(&o, offscreen, nullptr));
}

// The window's client area in screen coordinates, where the show blits.
RECT ClientOnScreen(HWND window) {
  // The client rectangle starts at 0,0, so moving it by the screen position of that corner is
  // enough: with the corner at 8,30, an area of 640x480 becomes 8,30 to 648,510.
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

struct Sequence {
  const char* name;
  std::function<void(Calls&)> calls;
  // One word or phrase for each Say, in call order, joined by single spaces.
  const char* answers;
};

const Sequence kSequences[] = {
    {"modules: ddraw.dll by any spelling, its one entry",
     [](Calls& run) {
       run.Say(Handle(GetModuleHandleA(nullptr)));
       for (const char* name : {"ddraw.dll", "ddraw", "DDRAW.DLL", "other.dll"})
         run.Say(Handle(LoadLibraryA(name)));
       HMODULE ddraw = LoadLibraryA("ddraw.dll");
       run.Say(Handle(GetModuleHandleA("ddraw.dll")));
       run.Say(Handle(GetProcAddress(ddraw, "DirectDrawCreate")));
       run.Say(Handle(GetProcAddress(ddraw, "DirectDrawEnumerateA")));
       run.Say(Handle(GetProcAddress(nullptr, "DirectDrawCreate")));
     },
     "handle handle handle handle null handle handle null null"},
    {"the window: another handle is no window, the class stays while its window does",
     [](Calls& run) {
       // A value that no call here returned, standing for a window that is not the program's.
       HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBAD0));
       RECT r{};
       POINT p{};
       run.Say(SetForegroundWindow(other) ? "TRUE" : "FALSE");
       run.Say(GetClientRect(other, &r) ? "TRUE" : "FALSE");
       run.Say(ClientToScreen(other, &p) ? "TRUE" : "FALSE");
       run.Say(GetClientRect(run.window, &r) ? "TRUE" : "FALSE");
       run.Say(UnregisterClassA(kClass, GetModuleHandleA(nullptr)) ? "TRUE" : "FALSE");
       WNDCLASSA again{};
       again.lpfnWndProc = DefWindowProcA;
       again.lpszClassName = kClass;
       // The comparison yields a bool, which to_string writes as 0 or 1; 0 means that the second
       // registration of the class was refused.
       run.Say(std::to_string(RegisterClassA(&again) != 0));
       run.Say(DestroyWindow(other) ? "TRUE" : "FALSE");
     },
     "FALSE FALSE FALSE TRUE FALSE 0 FALSE"},
    {"levels: on the window only, full screen only with exclusive",
     [](Calls& run) {
       run.Say(run.dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL));
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_FULLSCREEN));
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_EXCLUSIVE));
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_NORMAL));
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_NORMAL));
     },
     "INVALIDPARAMS INVALIDPARAMS INVALIDPARAMS DD_OK DD_OK DD_OK"},
    {"modes: 32 bits, never 15 or 8, within the sides' limits",
     [](Calls& run) {
       // Asked without any cooperative level set before it.
       run.Say(run.dd->SetDisplayMode(640, 480, 32));
       run.Say(run.dd->SetDisplayMode(640, 480, 15));
       run.Say(run.dd->SetDisplayMode(640, 480, 8));
       run.Say(run.dd->SetDisplayMode(0, 480, 32));
       // The widths 0 and 16385 are both refused; the largest width accepted is not asked.
       run.Say(run.dd->SetDisplayMode(16385, 480, 32));
     },
     "DD_OK INVALIDMODE INVALIDMODE INVALIDMODE INVALIDMODE"},
    {"surfaces: none before a level, a flipping one only full screen",
     [](Calls& run) {
       LPDIRECTDRAWSURFACE s = nullptr;
       DDSURFACEDESC primary = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
       run.Say(run.dd->CreateSurface(&primary, &s, nullptr));
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_NORMAL));
       DDSURFACEDESC flipping = Description(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                            DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
       // The level is normal here, so a flipping primary is refused for want of exclusive mode.
       run.Say(run.dd->CreateSurface(&flipping, &s, nullptr));
     },
     "NOCOOPERATIVELEVELSET DD_OK NOEXCLUSIVEMODE"},
    {"flip without a back buffer",
     [](Calls& run) {
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_NORMAL));
       LPDIRECTDRAWSURFACE primary = nullptr, offscreen = nullptr;
       Surfaces(run, &primary, &offscreen);
       run.Say(primary->Flip(nullptr, DDFLIP_WAIT));
       run.Say(offscreen->Flip(nullptr, DDFLIP_WAIT));
     },
     "DD_OK DD_OK DD_OK NOTFLIPPABLE NOTFLIPPABLE"},
    {"a window that went: its surfaces are lost to the screen, their memory stays",
     [](Calls& run) {
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_NORMAL));
       LPDIRECTDRAWSURFACE primary = nullptr, offscreen = nullptr;
       Surfaces(run, &primary, &offscreen);
       LPDIRECTDRAWCLIPPER clipper = nullptr;
       run.Say(run.dd->CreateClipper(0, &clipper, nullptr));
       run.Say(clipper->SetHWnd(0, run.window));
       run.Say(primary->SetClipper(clipper));
       // Taken while the window still exists, because the second Blt needs the same rectangle
       // after it is gone.
       RECT to = ClientOnScreen(run.window);
       run.Say(primary->Blt(&to, offscreen, nullptr, DDBLT_WAIT, nullptr));
       run.Say(DestroyWindow(run.window) ? "destroyed" : "kept");
       run.window = nullptr;
       run.Say(primary->Blt(&to, offscreen, nullptr, DDBLT_WAIT, nullptr));
       DDSURFACEDESC d = Description(0, 0);
       // Unlike the Blt to the primary, locking the off-screen surface still succeeds without the
       // window.
       run.Say(offscreen->Lock(nullptr, &d, DDLOCK_WAIT, nullptr));
       run.Say(offscreen->Unlock(nullptr));
       clipper->Release();
     },
     "DD_OK DD_OK DD_OK DD_OK DD_OK DD_OK DD_OK destroyed SURFACELOST DD_OK DD_OK"},
    {"release: surfaces before their object, or with it",
     [](Calls& run) {
       run.Say(run.dd->SetCooperativeLevel(run.window, DDSCL_NORMAL));
       LPDIRECTDRAWSURFACE primary = nullptr, offscreen = nullptr;
       Surfaces(run, &primary, &offscreen);
       run.Say(std::to_string(offscreen->Release()));
       // The primary is still unreleased here, yet the object's count reaches 0. The primary
       // pointer must not be used after this.
       run.Say(std::to_string(run.dd->Release()) + " with the primary");
       // Close releases whatever is here, so the released object has to be replaced.
       run.dd = Create();
       run.Say(Handle(run.dd));
     },
     "DD_OK DD_OK DD_OK 0 0 with the primary handle"},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class LayerAnswers : public ::testing::TestWithParam<Sequence> {};

TEST_P(LayerAnswers, AsTheTableSays) {
  Calls run;
  Open(run);
  // After a failed Open the window or the DirectDraw object may be null, so the sequence is
  // skipped, but Close still cleans up.
  if (!HasFatalFailure()) GetParam().calls(run);
  Close(run);
  std::string answers;
  // The space goes before every answer but the first: DD_OK and NOTFLIPPABLE become "DD_OK
  // NOTFLIPPABLE".
  for (const std::string& a : run.answers) answers += (answers.empty() ? "" : " ") + a;
  EXPECT_EQ(answers, GetParam().answers) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, LayerAnswers, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, which the rows' own names break, so the index serves. A row
                           // inserted in the middle renumbers those after it.
                           return "sequence" + std::to_string(info.index);
                         });

}  // namespace
