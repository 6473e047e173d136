// The show's display (see display.h): the window and the DirectDraw display
// opened on it, each frame converted into the draw surface and put on
// screen, and everything given back at the end.
#include "display/display.h"

#include <cstdio>
#include <cstring>

// All zero means closed: PresentFrame and ShowDrawSurface return early on the null surfaces.
DisplayState displayState = {};

namespace {

constexpr char kClassName[] = "vorlak";

typedef HRESULT(WINAPI* DirectDrawCreateFunction)(GUID* guid, LPDIRECTDRAW* directDraw,
                                                  IUnknown* outer);

// Whether the class is ours to remove: registering is not examined, but a
// class that never was registered is not unregistered either.
bool classRegistered = false;

// Reason of the last failed OpenDisplay, emptied when the next one starts. DisplayFailure hands
// out this buffer itself, so a later open changes the text the caller holds.
char failure[128] = "";

// Returns 0, OpenDisplay's failure result, so that a caller can record the reason and leave in one
// statement. Longer texts are cut to fit.
int32_t Fail(const char* what) {
  std::snprintf(failure, sizeof failure, "%s", what);
  return 0;
}

// Whether a locked surface has memory and rows long enough for `width`
// pixels of this size.
bool RowFits(const DDSURFACEDESC& desc, int32_t width, int32_t bytesPerPixel) {
  // The product is formed in 64 bits so that a large width cannot overflow. 640 pixels of 3 bytes
  // need a pitch of at least 1920; a zero or negative pitch is refused.
  return desc.lpSurface != NULL && desc.lPitch > 0 &&
         static_cast<int64_t>(desc.lPitch) >= static_cast<int64_t>(width) * bytesPerPixel;
}

// Both flipping buffers to black: each pass clears the back buffer and flips
// it to the front. A pass whose lock fails writes nothing.
void ClearFlippingBuffers(DisplayState& d, int32_t bitsPerPixel) {
  const int32_t bytesPerPixel = bitsPerPixel / 8;
  for (int pass = 0; pass < 2; ++pass) {
    d.primary->Restore();
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof(DDSURFACEDESC);
    if (d.drawSurface->Lock(NULL, &desc, DDLOCK_WAIT, NULL) == DD_OK) {
      if (RowFits(desc, d.width, bytesPerPixel)) {
        uint8_t* surface = static_cast<uint8_t*>(desc.lpSurface);
        for (int32_t row = 0; row < d.height; ++row) {
          // Clears only the visible part of the row; bytes between its end and the next pitch step
          // are left alone.
          std::memset(surface + static_cast<ptrdiff_t>(row) * desc.lPitch, 0,
                      static_cast<size_t>(d.width) * bytesPerPixel);
        }
      }
      d.drawSurface->Unlock(desc.lpSurface);
    }
    d.primary->Flip(NULL, DDFLIP_WAIT);
  }
}

// The on-screen step: flip in full screen, otherwise blit the whole draw
// surface into the client area of `window`, scaled when the sizes differ.
void ShowDrawSurface(HWND window) {
  DisplayState& d = displayState;
  // A paint message can arrive while OpenDisplay is still at work or after it has failed, when
  // there is no surface yet.
  if (d.primary == NULL) return;
  if (d.fullscreen) {
    d.primary->Flip(NULL, DDFLIP_WAIT);
    return;
  }
  if (d.drawSurface == NULL) return;
  POINT origin = {0, 0};
  // The primary surface covers the whole screen, so the target must be in screen coordinates: a
  // 640x480 client area at (100, 120) becomes (100, 120)-(740, 600).
  ClientToScreen(window, &origin);
  RECT destination;
  GetClientRect(window, &destination);
  OffsetRect(&destination, origin.x, origin.y);
  RECT source;
  SetRect(&source, 0, 0, d.width, d.height);
  d.primary->Blt(&destination, d.drawSurface, &source, DDBLT_WAIT, NULL);
}

}  // namespace

const char* DisplayFailure() { return failure; }

int32_t OpenDisplay(const char* title, int32_t width, int32_t height, int32_t fullscreen) {
  DisplayState& d = displayState;
  failure[0] = '\0';

  d.instance = GetModuleHandleA(NULL);
  d.width = width;
  d.height = height;
  d.fullscreen = fullscreen;

  d.ddrawLibrary = LoadLibraryA("ddraw.dll");
  if (d.ddrawLibrary == NULL) return Fail("ddraw.dll cannot be loaded");
  const DirectDrawCreateFunction directDrawCreate = reinterpret_cast<DirectDrawCreateFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(d.ddrawLibrary, "DirectDrawCreate")));
  if (directDrawCreate == NULL) return Fail("ddraw.dll has no DirectDrawCreate");
  if (FAILED(directDrawCreate(NULL, &d.directDraw, NULL)) || d.directDraw == NULL) {
    d.directDraw = NULL;
    return Fail("DirectDrawCreate failed: no graphical display to show on");
  }

  // A window gets a frame around a client area of exactly width x height.
  RECT rect = {0, 0, width, height};
  DWORD style;
  if (fullscreen) {
    style = WS_POPUP | WS_VISIBLE;
  } else {
    // This moves left and top below zero, so the window's size is taken below as differences:
    // borders of 8 pixels turn 0..640 into -8..648, which is 656 wide.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
  }

  WNDCLASSA windowClass;
  std::memset(&windowClass, 0, sizeof windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = DisplayWndProc;
  windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassA(&windowClass) != 0) classRegistered = true;

  d.window = CreateWindowExA(0, kClassName, title, style, 0, 0, rect.right - rect.left,
                             rect.bottom - rect.top, NULL, NULL, d.instance, NULL);
  SetForegroundWindow(d.window);

  // Zero means that no mode has been accepted; in a window it stays zero and is not used.
  int32_t modeBits = 0;
  if (fullscreen) {
    // The mode comes before the cooperative level; the first depth accepted wins.
    static constexpr int32_t kDepths[] = {32, 24, 16};
    for (int32_t bits : kDepths) {
      if (d.directDraw->SetDisplayMode(width, height, bits) == DD_OK) {
        modeBits = bits;
        break;
      }
    }
    if (modeBits == 0) {
      std::snprintf(failure, sizeof failure, "no %dx%d mode at 32, 24 or 16 bits",
                    static_cast<int>(width), static_cast<int>(height));
      return 0;
    }
  }

  if (d.directDraw->SetCooperativeLevel(
          d.window, fullscreen ? (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) : DDSCL_NORMAL) != DD_OK) {
    return Fail("the cooperative level was refused");
  }

  if (fullscreen) ShowCursor(FALSE);

  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof(DDSURFACEDESC);
  if (fullscreen) {
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    // Front and back together are the two buffers that ClearFlippingBuffers goes through.
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps =
        DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
  } else {
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  }
  if (d.directDraw->CreateSurface(&desc, &d.primary, NULL) != DD_OK || d.primary == NULL) {
    // CloseDisplay releases every pointer that is not null, so a failed call must not leave a
    // value here.
    d.primary = NULL;
    return Fail("no primary surface");
  }

  if (fullscreen) {
    DDSCAPS caps;
    std::memset(&caps, 0, sizeof caps);
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    if (d.primary->GetAttachedSurface(&caps, &d.drawSurface) != DD_OK || d.drawSurface == NULL) {
      d.drawSurface = NULL;
      return Fail("no back buffer");
    }
    // New surfaces have undefined contents, which would otherwise show until the first frame.
    ClearFlippingBuffers(d, modeBits);
  } else {
    DDSURFACEDESC offscreen;
    std::memset(&offscreen, 0, sizeof offscreen);
    offscreen.dwSize = sizeof(DDSURFACEDESC);
    offscreen.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    offscreen.dwWidth = width;
    offscreen.dwHeight = height;
    offscreen.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (d.directDraw->CreateSurface(&offscreen, &d.drawSurface, NULL) != DD_OK ||
        d.drawSurface == NULL) {
      d.drawSurface = NULL;
      return Fail("no off-screen surface");
    }
    // Without a clipper the blit is simply unclipped.
    if (d.directDraw->CreateClipper(0, &d.clipper, NULL) == DD_OK && d.clipper != NULL) {
      // Ties the blit to the visible part of the window, so that it does not paint over other
      // windows lying on top.
      d.clipper->SetHWnd(0, d.window);
      d.primary->SetClipper(d.clipper);
    } else {
      d.clipper = NULL;
    }
  }

  std::memset(&d.pixelFormat, 0, sizeof d.pixelFormat);
  d.pixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  d.primary->GetPixelFormat(&d.pixelFormat);
  // The converter is chosen by colour masks, which a palette format does not have.
  if ((d.pixelFormat.dwFlags & DDPF_RGB) == 0) {
    return Fail("the display's pixel format is not RGB");
  }
  // The primary's format serves for the draw surface too: the back buffer shares it, and an
  // off-screen surface made without a format of its own takes it over.
  d.converter = SelectRowConverter(d.pixelFormat.dwRGBBitCount, d.pixelFormat.dwRBitMask,
                                   d.pixelFormat.dwGBitMask, d.pixelFormat.dwBBitMask);
  if (d.converter == NULL) {
    std::snprintf(failure, sizeof failure, "no converter for %u bits per pixel",
                  static_cast<unsigned>(d.pixelFormat.dwRGBBitCount));
    return 0;
  }

  // Set last, so in full screen no frame is drawn before everything is ready.
  d.active = 1;
  return 1;
}

void CloseDisplay() {
  // Works after an open that stopped at any step. The window is destroyed before its class is
  // unregistered, because a class still in use cannot be removed.
  DisplayState& d = displayState;
  if (d.primary != NULL) d.primary->Release();
  if (d.directDraw != NULL) d.directDraw->Release();
  if (d.window != NULL) DestroyWindow(d.window);
  if (classRegistered) UnregisterClassA(kClassName, d.instance);
  ShowCursor(TRUE);
  // The draw surface and the clipper went with the DirectDraw object; the
  // library stays loaded until the process ends.
  const HMODULE library = d.ddrawLibrary;
  d = DisplayState{};
  d.ddrawLibrary = library;
  classRegistered = false;
}

void PresentFrame(const uint32_t* frame) {
  DisplayState& d = displayState;
  // In full screen another program may have the display while this one is inactive; a window goes
  // on drawing in the background.
  if (d.active == 0 && d.fullscreen == 1) return;
  if (d.primary == NULL || d.drawSurface == NULL || d.converter == NULL) return;

  if (d.primary->IsLost() != DD_OK) d.primary->Restore();
  // Restoring gives back the memory but not the picture, which this frame then redraws. In full
  // screen the back buffer belongs to the primary's chain and comes back with it.
  if (!d.fullscreen && d.drawSurface->IsLost() != DD_OK) d.drawSurface->Restore();

  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof(DDSURFACEDESC);
  if (d.drawSurface->Lock(NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK) return;  // skip the frame
  // Rounds up, so a 15-bit format counts as (15 + 7) / 8 = 2 bytes.
  const int32_t bytesPerPixel = static_cast<int32_t>((d.pixelFormat.dwRGBBitCount + 7) / 8);
  if (RowFits(desc, d.width, bytesPerPixel)) {
    uint8_t* surface = static_cast<uint8_t*>(desc.lpSurface);
    for (int32_t row = 0; row < d.height; ++row) {
      d.converter(surface + static_cast<ptrdiff_t>(row) * desc.lPitch,
                  frame + static_cast<ptrdiff_t>(row) * d.width, static_cast<uint32_t>(d.width));
    }
  }
  // Reached even when the rows did not fit and nothing was written: each successful lock needs its
  // unlock before the surface can be shown.
  d.drawSurface->Unlock(desc.lpSurface);
  ShowDrawSurface(d.window);
}

LRESULT CALLBACK DisplayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      // Repaint what the draw surface holds; no conversion, whatever `active` says.
      ShowDrawSurface(hwnd);
      // DefWindowProcA must still see the message: it marks the area as painted, without which
      // WM_PAINT would keep coming.
      break;
    case WM_CLOSE:
      // Nothing retrieves the quit message, so the window stays and the show
      // goes on until Escape.
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATEAPP:
      displayState.active = wParam != 0 ? 1 : 0;
      break;
    case WM_SYSCOMMAND:
      // Answering here keeps the request from the default procedure, which would start the screen
      // saver or power down the monitor.
      if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}
