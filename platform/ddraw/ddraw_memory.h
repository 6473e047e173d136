// The DirectDraw subset over memory, written once for every back end that
// has no DirectDraw of its own (the Linux build, the page, the recording
// double). Here live the rules: the object and its cooperative level, the
// display modes and their limits, primary, back and off-screen surfaces and
// their memory, the flip chain, Lock/Unlock and the pitch, Blt, Flip, lost
// and restored surfaces, the clipper and the Release rules.
//
// What differs per back end is a Presenter: the depths it offers, the
// desktop, the cooperative level on its window, memory for a new surface,
// showing a finished picture, and giving the display back. Each back end
// defines ThePresenter(). Not for use outside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "platform/api/windows_api.h"

namespace ddmem {

// A call's argument as the integer a watcher is told of it: pointers as
// their addresses.
template <typename T>
intptr_t AsInteger(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<intptr_t>(value);
  } else {
    return static_cast<intptr_t>(value);
  }
}

// The largest width or height of a mode or a surface.
inline constexpr DWORD kMaxSide = 16384;

// DirectDraw's pixel format for a depth: 32 and 24 bits 0xFF0000 / 0xFF00 /
// 0xFF, 16 bits 5-6-5, 15 bits 5-5-5, 8 bits palettised.
DDPIXELFORMAT FormatFor(DWORD bits);
inline DWORD BytesPerPixel(DWORD bits) { return (bits + 7) / 8; }

// Rows that start on 64-byte boundaries with room to spare, as display
// memory often does: nothing may assume pitch == row.
inline LONG PaddedPitch(DWORD rowBytes) { return static_cast<LONG>((rowBytes + 63) / 64 * 64 + 64); }

// Whether `r` is a non-empty rectangle inside width x height.
inline bool InsideSurface(const RECT& r, LONG width, LONG height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
         r.top < r.bottom;
}

struct Mode {
  DWORD width = 0, height = 0;
  DDPIXELFORMAT format{};
};

// A surface's picture as it stands: its rows, their pitch, size and depth.
struct Picture {
  uint8_t* pixels = nullptr;
  LONG pitch = 0;
  DWORD width = 0, height = 0;
  DWORD bits = 0;
};

class Surface;

class Presenter {
 public:
  virtual ~Presenter() = default;

  // DirectDrawCreate: whether there is a display to show on.
  virtual bool Open() = 0;
  // The depths of the display modes and off-screen surfaces offered.
  virtual bool OffersBits(DWORD bits) = 0;
  // The desktop, which a windowed primary covers.
  virtual Mode Desktop() = 0;
  // The mode of full screen when none was set.
  virtual Mode DefaultMode() = 0;
  // The cooperative level on `window` (checked flags): full screen at
  // `mode`, or windowed. Asked again when the mode changes in full screen.
  virtual HRESULT SetLevel(HWND window, bool fullscreen, const Mode& mode) = 0;
  // Memory for a new surface. By default zeroed rows with a padded pitch.
  virtual bool NewMemory(DWORD width, DWORD height, DWORD bits, std::vector<uint8_t>* bytes,
                         LONG* pitch);
  // Puts `source` (inside `picture`) on screen: at `destination` in screen
  // coordinates for a Blt, or (null) as the whole output, as for a Flip or a
  // Blt without a destination. `drawn` is the surface the show draws its
  // next picture into (the Blt's source, the back buffer), which the
  // presenter may place in its window's memory (PlaceInWindow).
  virtual HRESULT Show(const Picture& picture, const RECT& source, const RECT* destination,
                       Surface* drawn) = 0;
  // The DirectDraw object went with every surface it made: the display is
  // given back.
  virtual void Close() = 0;
  // A surface is about to go.
  virtual void Forget(const Surface*) {}
};

// The back end's presenter (one per process), defined by the presenter's
// library: the program links one.
Presenter& ThePresenter();

// Told of every call before it runs, for a back end that records them (the
// recording double): its name and its arguments as integers (pointers as
// addresses, the object itself first for methods). A failure is the call's
// answer, and the call does nothing more. DirectDrawCreate asks for the
// presenter before anything else, so a presenter may set its watcher there.
class CallWatcher {
 public:
  virtual ~CallWatcher() = default;
  virtual HRESULT Called(const char* call, std::initializer_list<intptr_t> args) = 0;
};
void WatchCalls(CallWatcher* watcher);  // null: none (the default)

// For presenters. A surface placed in a window's memory hands that memory
// out at Lock from then on (its picture is copied there first), so the show
// draws straight into what the window shows; Flip then leaves it in place
// instead of exchanging it. Taking it out copies the picture back into the
// surface's own memory, before the window's memory goes.
void PlaceInWindow(Surface& surface, uint8_t* pixels, LONG pitch);
void TakeOutOfWindow(Surface& surface);
bool IsPlaced(const Surface& surface);
// The surface's picture as it stands (in the window's memory while placed).
Picture PictureOf(const Surface& surface);
// Every surface lost (the output's memory went): Lock, Blt and Flip answer
// DDERR_SURFACELOST until each is restored.
void MarkAllLost();

// For the recording double and tests: the picture of a surface handed out
// here, found by its interface pointer (false for any other pointer), and
// every object made here freed at once.
bool FindPicture(const IDirectDrawSurface* surface, Picture* picture);
void FreeEverything();

}  // namespace ddmem
