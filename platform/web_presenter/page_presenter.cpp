// DirectDraw's presenter over the page's canvas.
//
// The display is 32 bits per pixel (words 0x00RRGGBB), at any size the show
// asks for. Putting a picture on screen (Flip in full screen, Blt in a
// window) turns its rows, in one pass, into the canvas's RGBA bytes, which
// the page shows as they are, then waits for the page's next animation
// frame: the frame loop yields to the browser once per presented frame and
// runs at the display's rate, the way a flip waits for the vertical blank.
// Full screen is the browser's, with the 4:3 picture letterboxed by the
// page; in a window the canvas is the client area, scaled with the
// browser's window by the page.
#include <cstring>
#include <new>
#include <vector>

#include "platform/ddraw/ddraw_memory.h"
#include "platform/web/win32_web_internal.h"
#include "platform/web_presenter/canvas_row.h"
#include "platform/web_presenter/page_presenter.h"

namespace {

constexpr DWORD kDisplayBits = 32;

bool frameWait = true;

class PagePresenter final : public ddmem::Presenter {
 public:
  bool Open() override { return true; }
  bool OffersBits(DWORD bits) override { return bits == kDisplayBits; }
  // In a window the page shows only what is blitted: the primary is the
  // frame's size.
  ddmem::Mode Desktop() override { return {640, 480, ddmem::FormatFor(kDisplayBits)}; }
  ddmem::Mode DefaultMode() override { return Desktop(); }

  HRESULT SetLevel(HWND hWnd, bool wantFullscreen, const ddmem::Mode&) override {
    if (hWnd == nullptr || hWnd != win32web::DisplayWindow()) return DDERR_INVALIDPARAMS;
    if (wantFullscreen != fullscreen) web_SetFullscreen(wantFullscreen ? 1 : 0);
    fullscreen = wantFullscreen;
    return DD_OK;
  }

  // The picture's rectangle on the canvas (the destination is the client
  // area, whose scaling is the page's), then the page's turn until its next
  // frame.
  HRESULT Show(const ddmem::Picture& picture, const RECT& r, const RECT*, ddmem::Surface*) override {
    if (win32web::DisplayWindow() == nullptr) return DDERR_SURFACELOST;
    const int w = r.right - r.left, h = r.bottom - r.top;
    try {
      canvas.resize(static_cast<size_t>(w) * h * 4);
    } catch (const std::bad_alloc&) {
      return DDERR_OUTOFMEMORY;
    }
    for (int row = 0; row < h; ++row)
      pagepresenter::ToCanvasRow(picture.pixels + static_cast<size_t>(r.top + row) * picture.pitch +
                      static_cast<size_t>(r.left) * 4,
                  w, canvas.data() + static_cast<size_t>(row) * w * 4);
    if (web_Present(canvas.data(), w, h) == 0) return DDERR_SURFACELOST;
    win32web::NotePresented();
    if (frameWait) web_WaitForFrame();
    return DD_OK;
  }

  void Close() override {
    if (fullscreen) web_SetFullscreen(0);
    fullscreen = false;
  }

 private:
  bool fullscreen = false;
  std::vector<uint8_t> canvas;  // the canvas's bytes, which the page shows as they are
};

}  // namespace

void pagepresenter::SetFrameWait(bool wait) { frameWait = wait; }

ddmem::Presenter& ddmem::ThePresenter() {
  static PagePresenter presenter;
  return presenter;
}
