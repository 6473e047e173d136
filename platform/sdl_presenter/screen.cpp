// The one screen of the SDL presenter and the surface placed in its
// window's memory (screen.h), which every part of the presenter stands on.
#include "platform/sdl_presenter/screen.h"

namespace sdlpresenter {

Screen& TheScreen() {
  static Screen screen;
  return screen;
}

void ReturnPlaced() {
  Screen& s = TheScreen();
  if (s.placed != nullptr) ddmem::TakeOutOfWindow(*s.placed);
  s.placed = nullptr;
  s.placedIn = nullptr;
}

void Place(ddmem::Surface* surface, uint8_t* memory, LONG pitch) {
  Screen& s = TheScreen();
  if (s.placed == surface && s.placedIn == memory) return;
  ReturnPlaced();
  ddmem::PlaceInWindow(*surface, memory, pitch);
  s.placed = surface;
  s.placedIn = memory;
}

ddmem::Picture PictureOutOf(const uint8_t* memory, const ddmem::Picture& picture) {
  Screen& s = TheScreen();
  if (s.placed == nullptr || s.placedIn != memory || memory == nullptr) return picture;
  ddmem::Surface* was = s.placed;
  const bool fromThere = picture.pixels == memory;
  ReturnPlaced();
  return fromThere ? ddmem::PictureOf(*was) : picture;
}

}  // namespace sdlpresenter
