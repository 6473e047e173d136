// The DirectDraw over memory on its own, under a presenter that only keeps
// what it is shown and can place a surface in a "window" of plain memory:
// the limits of modes and surfaces, the padded pitch and Lock's rectangle,
// the flip chain (exchanged buffers, or a back buffer left in the window),
// lost and restored surfaces and the Release rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddraw/ddraw_memory.h"
#include "surface_description.h"

namespace {

// Drives the DirectDraw objects made by DirectDrawCreate through their own calls and checks the
// results against a presenter that records what it is shown. That presenter is a single static
// object, which ddmem::ThePresenter returns and Keeper casts back so that tests can read its
// counters and set its switches. It outlives each test, so SetUp resets it before creating the
// object, and TearDown frees whatever a test still holds. The flipping tests start from
// OpenFlipping and look at pixels through Locked, Mark and FirstByte, which all go through the
// surface's own Lock.
struct Shown {
  ddmem::Picture picture;
  RECT source;
};

// A presenter of 32, 24 and 16 bits on an 800x600 desktop that, when
// `placeDrawn`, places the surface drawn next in a window of its own memory.
class KeepingPresenter final : public ddmem::Presenter {
 public:
  bool Open() override { return true; }
  // Depths 8 and 15 are refused here, and the mode table below relies on it: SetDisplayMode must
  // fail at those depths while a surface of the same size can still be made.
  bool OffersBits(DWORD bits) override { return bits == 32 || bits == 24 || bits == 16; }
  // Differs from DefaultMode's 640x480 so that the size of a windowed primary tells which of the
  // two it took.
  ddmem::Mode Desktop() override { return {800, 600, ddmem::FormatFor(32)}; }
  ddmem::Mode DefaultMode() override { return {640, 480, ddmem::FormatFor(32)}; }
  HRESULT SetLevel(HWND, bool, const ddmem::Mode&) override { return DD_OK; }
  HRESULT Show(const ddmem::Picture& picture, const RECT& source, const RECT*,
               ddmem::Surface* drawn) override {
    // Each call appends, so shown.size() counts the shows. The destination rectangle is not kept.
    shown.push_back({picture, source});
    lastDrawn = drawn;
    // A surface already placed is left alone: assigning `window` again would zero the pixels it
    // draws into.
    if (placeDrawn && drawn != nullptr && !ddmem::IsPlaced(*drawn)) {
      const ddmem::Picture p = ddmem::PictureOf(*drawn);
      // Four bytes a pixel and no padding, so 640x480 takes 2560 bytes a row and 1228800 in all.
      // The test that sets placeDrawn therefore opens a 32-bit mode.
      window.assign(static_cast<size_t>(p.width) * 4 * p.height, 0);
      ddmem::PlaceInWindow(*drawn, window.data(), static_cast<LONG>(p.width) * 4);
    }
    return DD_OK;
  }
  void Close() override { ++closed; }
  void Forget(const ddmem::Surface*) override { ++forgotten; }

  std::vector<Shown> shown;
  std::vector<uint8_t> window;
  // Not owned. The flip test hands it to TakeOutOfWindow to undo the placing.
  ddmem::Surface* lastDrawn = nullptr;
  bool placeDrawn = false;
  int closed = 0;
  int forgotten = 0;
};

// The downcast holds because ThePresenter, defined at the end, returns a KeepingPresenter.
KeepingPresenter& Keeper() { return static_cast<KeepingPresenter&>(ddmem::ThePresenter()); }

// The description comes back whether or not the lock succeeded, so a caller expecting failure must
// look at `result`. After a success the surface stays locked, and the caller has to Unlock it
// before the next Lock or Flip.
DDSURFACEDESC Locked(LPDIRECTDRAWSURFACE surface, LPRECT rect = nullptr, HRESULT* result = nullptr) {
  DDSURFACEDESC d;
  std::memset(&d, 0, sizeof d);
  // DirectDraw refuses a description whose dwSize is not set.
  d.dwSize = sizeof d;
  const HRESULT r = surface->Lock(rect, &d, DDLOCK_WAIT, nullptr);
  if (result != nullptr) *result = r;
  return d;
}

// A window of the presenter's (it takes any).
HWND const kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));

class DdrawMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Also drops the old `window` memory. TearDown has by then freed the surfaces that could have
    // been placed in it.
    Keeper() = KeepingPresenter{};
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
  }
  void TearDown() override { ddmem::FreeEverything(); }

  // Full screen at width x height x bits, its primary and back buffer.
  void OpenFlipping(DWORD bits, LPDIRECTDRAWSURFACE* primary, LPDIRECTDRAWSURFACE* back) {
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
    // mode is set before the cooperative level, which means SetDisplayMode has to work with no
    // level set.
    ASSERT_EQ(dd_->SetDisplayMode(640, 480, bits), DD_OK);
    ASSERT_EQ(dd_->SetCooperativeLevel(kWindow, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    DDSURFACEDESC d = Description(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                  DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    ASSERT_EQ(dd_->CreateSurface(&d, primary, nullptr), DD_OK);
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    // The back buffer comes with a reference of the caller's own, to be released apart from the
    // primary's.
    ASSERT_EQ((*primary)->GetAttachedSurface(&caps, back), DD_OK);
  }

  LPDIRECTDRAW dd_ = nullptr;
};

// Walks both sides of the 1 to 16384 range. Mode and surface are judged separately: the surface
// description carries no depth, so 640x480 is still made after the 8-bit mode was refused.
TEST_F(DdrawMemory, ModesAndSurfacesStayWithinTheirLimits) {
  struct Case {
    DWORD width, height, bits;
    HRESULT mode;      // SetDisplayMode
    HRESULT surface;   // an off-screen surface of that size
  } cases[] = {
      {640, 480, 32, DD_OK, DD_OK},           {16384, 1, 16, DD_OK, DD_OK},
      {1, 16384, 24, DD_OK, DD_OK},           {16385, 480, 32, DDERR_INVALIDMODE, DDERR_INVALIDPARAMS},
      {640, 16385, 32, DDERR_INVALIDMODE, DDERR_INVALIDPARAMS},
      {0, 480, 32, DDERR_INVALIDMODE, DDERR_INVALIDPARAMS},
      {640, 480, 8, DDERR_INVALIDMODE, DD_OK},  // a depth the presenter does not offer
      {640, 480, 15, DDERR_INVALIDMODE, DD_OK},  // a 5-5-5 mode is a 16-bit one
  };
  ASSERT_EQ(dd_->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
  for (const Case& c : cases) {
    EXPECT_EQ(dd_->SetDisplayMode(c.width, c.height, c.bits), c.mode)
        << c.width << "x" << c.height << "x" << c.bits;
    DDSURFACEDESC d = Description(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_OFFSCREENPLAIN,
                                  c.width, c.height);
    LPDIRECTDRAWSURFACE s = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), c.surface) << c.width << "x" << c.height;
    // A refused create leaves `s` null. A surface that was made must go with one Release, so none
    // lives on into the next case.
    if (s != nullptr) {
      EXPECT_EQ(s->Release(), 0u);
    }
  }
}

TEST_F(DdrawMemory, CreateSurfaceNeedsALevelAndAFlippingPrimaryTheExclusiveOne) {
  LPDIRECTDRAWSURFACE s = nullptr;
  DDSURFACEDESC flipping = Description(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                       DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
  EXPECT_EQ(dd_->CreateSurface(&flipping, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
  EXPECT_EQ(dd_->SetCooperativeLevel(kWindow, DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS)
      << "full screen without exclusive";
  EXPECT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DDERR_INVALIDPARAMS)
      << "a level is on a window";
  ASSERT_EQ(dd_->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
  // The same description as before, now refused for another reason: a level is set, but not the
  // exclusive one that flipping needs.
  EXPECT_EQ(dd_->CreateSurface(&flipping, &s, nullptr), DDERR_NOEXCLUSIVEMODE);
  // Lacks only DDSCAPS_COMPLEX. The level is still not exclusive, yet the answer is
  // DDERR_INVALIDPARAMS, so the flags are judged before the level.
  DDSURFACEDESC notComplex =
      Description(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP);
  EXPECT_EQ(dd_->CreateSurface(&notComplex, &s, nullptr), DDERR_INVALIDPARAMS);
  // A windowed primary covers the desktop.
  DDSURFACEDESC primary = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
  ASSERT_EQ(dd_->CreateSurface(&primary, &s, nullptr), DD_OK);
  const DDSURFACEDESC d = Locked(s);
  EXPECT_EQ(d.dwWidth, 800u);
  EXPECT_EQ(d.dwHeight, 600u);
}

TEST_F(DdrawMemory, LockHandsOutPaddedRowsAndItsRectangle) {
  LPDIRECTDRAWSURFACE primary = nullptr, back = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFlipping(24, &primary, &back));
  const DDSURFACEDESC whole = Locked(back);
  // 640 pixels of 3 bytes take 1920 bytes, already 30 * 64. Rounding up to 64 would add nothing,
  // so a longer pitch proves that padding is added on purpose.
  EXPECT_GT(whole.lPitch, 640 * 3) << "rows padded";
  EXPECT_EQ(whole.lPitch % 64, 0);
  EXPECT_EQ(whole.ddpfPixelFormat.dwRGBBitCount, 24u);
  HRESULT again = DD_OK;
  // The refused lock must leave the first one in force, as the refused Flip and the single
  // successful Unlock after it show.
  Locked(back, nullptr, &again);
  EXPECT_EQ(again, DDERR_SURFACEBUSY);
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACEBUSY) << "flipping a locked buffer";
  ASSERT_EQ(back->Unlock(nullptr), DD_OK);
  EXPECT_EQ(back->Unlock(nullptr), DDERR_NOTLOCKED);

  struct Case {
    RECT rect;
    HRESULT result;
  } cases[] = {{{10, 20, 30, 40}, DD_OK},      {{0, 0, 640, 480}, DD_OK},
               {{0, 0, 641, 480}, DDERR_INVALIDPARAMS}, {{-1, 0, 10, 10}, DDERR_INVALIDPARAMS},
               {{5, 5, 5, 10}, DDERR_INVALIDPARAMS}};
  // Copied per case because Lock takes a pointer to a non-const rectangle.
  for (Case c : cases) {
    HRESULT r = DD_OK;
    const DDSURFACEDESC part = Locked(back, &c.rect, &r);
    EXPECT_EQ(r, c.result) << c.rect.left << "," << c.rect.top << "," << c.rect.right;
    // A refused rectangle leaves nothing locked, so there is nothing to unlock and the next case
    // can lock at once.
    if (r != DD_OK) continue;
    // For {10, 20, 30, 40} the pointer lies 20 rows and 30 bytes in. whole.lpSurface was read
    // under an earlier lock, so this also needs the memory to stay put between locks.
    EXPECT_EQ(static_cast<uint8_t*>(part.lpSurface) - static_cast<uint8_t*>(whole.lpSurface),
              c.rect.top * whole.lPitch + c.rect.left * 3);
    back->Unlock(nullptr);
  }
}

// Writes `value` into the first byte of a surface.
void Mark(LPDIRECTDRAWSURFACE surface, uint8_t value) {
  const DDSURFACEDESC d = Locked(surface);
  *static_cast<uint8_t*>(d.lpSurface) = value;
  surface->Unlock(nullptr);
}
// Reads through Lock, so it follows the surface to whichever memory it stands on now, its own or
// the window's.
uint8_t FirstByte(LPDIRECTDRAWSURFACE surface) {
  const DDSURFACEDESC d = Locked(surface);
  const uint8_t value = *static_cast<uint8_t*>(d.lpSurface);
  surface->Unlock(nullptr);
  return value;
}

// Follows marked bytes through two flips. In own memory the back buffer reads 1, then 0 (the old
// front), is marked 2 and reads 1 again after the second exchange. When placed, the first show
// moves it into the window, so the second flip leaves it there and it still reads 2.
TEST_F(DdrawMemory, FlipExchangesTheBuffersUnlessTheBackBufferIsInTheWindow) {
  for (bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "placed in the window" : "own memory");
    // Frees the object SetUp made, or the one from the pass before, while the `window` memory a
    // placed surface points into still exists.
    ddmem::FreeEverything();
    Keeper() = KeepingPresenter{};
    // Set after the reset, which would clear it, and before the first Flip, whose Show does the
    // placing.
    Keeper().placeDrawn = placed;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd_, nullptr), DD_OK);
    LPDIRECTDRAWSURFACE primary = nullptr, back = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFlipping(32, &primary, &back));
    Mark(back, 1);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    ASSERT_EQ(Keeper().shown.size(), 1u);
    EXPECT_EQ(Keeper().shown[0].picture.pixels[0], 1) << "the first picture shown";
    EXPECT_EQ(FirstByte(back), 0) << "the back buffer holds the old front after the first flip";
    if (placed) {
      const DDSURFACEDESC d = Locked(back);
      EXPECT_EQ(d.lpSurface, Keeper().window.data()) << "the show draws into the window";
      back->Unlock(nullptr);
    }
    Mark(back, 2);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    EXPECT_EQ(Keeper().shown[1].picture.pixels[0], 2) << "the second picture shown";
    EXPECT_EQ(FirstByte(back), placed ? 2 : 1)
        << (placed ? "left in the window, shown from there" : "exchanged with the front");
    // Taken out, the back buffer keeps its picture in its own memory.
    if (placed) {
      ASSERT_NE(Keeper().lastDrawn, nullptr);
      ddmem::TakeOutOfWindow(*Keeper().lastDrawn);
      EXPECT_EQ(FirstByte(back), 2);
      // The Locked call inside the check leaves the surface locked, hence the Unlock after it.
      EXPECT_NE(Locked(back).lpSurface, Keeper().window.data());
      back->Unlock(nullptr);
    }
  }
}

TEST_F(DdrawMemory, LostSurfacesRefuseUntilRestored) {
  LPDIRECTDRAWSURFACE primary = nullptr, back = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFlipping(16, &primary, &back));
  ddmem::MarkAllLost();
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  HRESULT lock = DD_OK;
  Locked(back, nullptr, &lock);
  EXPECT_EQ(lock, DDERR_SURFACELOST);
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
  // Restore works on one surface at a time, so the primary's does not bring back the attached
  // buffer, and Flip needs both.
  ASSERT_EQ(primary->Restore(), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST) << "the back buffer still lost";
  ASSERT_EQ(back->Restore(), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
  // Of the three flips only the last reached the presenter.
  EXPECT_EQ(Keeper().shown.size(), 1u);
}

TEST_F(DdrawMemory, ReleaseRules) {
  LPDIRECTDRAWSURFACE primary = nullptr, back = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenFlipping(32, &primary, &back));
  // The returned count covers references fetched by callers, not the primary's own hold, so 0 here
  // does not mean the surface is gone.
  EXPECT_EQ(back->Release(), 0u) << "fetched once";
  EXPECT_EQ(Keeper().forgotten, 0) << "the primary still holds its back buffer";
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
  // Writing and reading back shows that the buffer fetched again is still usable after its count
  // had reached 0.
  Mark(back, 7);
  EXPECT_EQ(FirstByte(back), 7);
  EXPECT_EQ(primary->Release(), 0u);
  EXPECT_EQ(Keeper().forgotten, 1) << "the primary went, its back buffer is still held";
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(Keeper().forgotten, 2);

  // The object takes with it whatever it made that is still held, and gives
  // the display back.
  DDSURFACEDESC d = Description(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_OFFSCREENPLAIN, 4, 4);
  LPDIRECTDRAWSURFACE offscreen = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&d, &offscreen, nullptr), DD_OK);
  LPDIRECTDRAWCLIPPER clipper = nullptr;
  ASSERT_EQ(dd_->CreateClipper(0, &clipper, nullptr), DD_OK);
  EXPECT_EQ(dd_->Release(), 0u);
  // Two from the flipping pair and one for the off-screen surface. The clipper is no surface and
  // adds nothing.
  EXPECT_EQ(Keeper().forgotten, 3);
  EXPECT_EQ(Keeper().closed, 1);
  ddmem::Picture p;
  // The pointer is stale by now and serves only as a key to look up.
  EXPECT_FALSE(ddmem::FindPicture(offscreen, &p)) << "freed with its object";
}

TEST_F(DdrawMemory, BltShowsTheSourcePartOnThePrimaryOnly) {
  ASSERT_EQ(dd_->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC pd = Description(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
  DDSURFACEDESC od = Description(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_OFFSCREENPLAIN, 64, 32);
  LPDIRECTDRAWSURFACE primary = nullptr, offscreen = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&pd, &primary, nullptr), DD_OK);
  ASSERT_EQ(dd_->CreateSurface(&od, &offscreen, nullptr), DD_OK);
  // On the 64x32 source, `outside` is one column too wide and `empty` has equal left and right
  // sides.
  RECT part{8, 4, 40, 20}, outside{0, 0, 65, 32}, empty{10, 10, 10, 20};
  EXPECT_EQ(offscreen->Blt(nullptr, primary, nullptr, 0, nullptr), DDERR_UNSUPPORTED);
  EXPECT_EQ(primary->Blt(nullptr, offscreen, &outside, 0, nullptr), DDERR_INVALIDPARAMS);
  // Success without a show, unlike an empty Lock rectangle, which is refused.
  EXPECT_EQ(primary->Blt(&empty, offscreen, nullptr, 0, nullptr), DD_OK);
  EXPECT_TRUE(Keeper().shown.empty()) << "an empty destination shows nothing";
  ASSERT_EQ(primary->Blt(nullptr, offscreen, &part, 0, nullptr), DD_OK);
  ASSERT_EQ(Keeper().shown.size(), 1u);
  EXPECT_EQ(Keeper().shown[0].source.left, 8);
  EXPECT_EQ(Keeper().shown[0].source.bottom, 20);
  // The picture is the whole 64-wide surface with the part given beside it, not a cropped copy.
  EXPECT_EQ(Keeper().shown[0].picture.width, 64u);
}

}  // namespace

// Stands outside the unnamed namespace because it defines a function declared in ddmem. The object
// is made on the first call and lives until the program ends.
ddmem::Presenter& ddmem::ThePresenter() {
  static KeepingPresenter presenter;
  return presenter;
}
