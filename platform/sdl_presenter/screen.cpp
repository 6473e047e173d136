// The one screen of the SDL presenter and the surface placed in its
// window's memory (screen.h), which every part of the presenter stands on.
#include "platform/sdl_presenter/screen.h"

#include <cstdio>
#include <cstring>

#include "platform/sdl/win32_sdl_internal.h"

namespace sdlpresenter {

// Built on the first call and the same object ever after, so the functions below share the placed
// surface and the last way named.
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
  // Reached when either the surface or the memory differs, so a surface moving to new memory is
  // taken out of the old first.
  ReturnPlaced();
  ddmem::PlaceInWindow(*surface, memory, pitch);
  s.placed = surface;
  s.placedIn = memory;
}

ddmem::Picture PictureOutOf(const uint8_t* memory, const ddmem::Picture& picture) {
  Screen& s = TheScreen();
  if (s.placed == nullptr || s.placedIn != memory || memory == nullptr) return picture;
  // Kept before ReturnPlaced clears s.placed, since its picture may have to be described anew from
  // it.
  ddmem::Surface* was = s.placed;
  const bool fromThere = picture.pixels == memory;
  ReturnPlaced();
  return fromThere ? ddmem::PictureOf(*was) : picture;
}

void NameTheWay(const char* way, const SDL_Rect& from, const SDL_Rect& to) {
  Screen& s = TheScreen();
  // Only sizes count, so a picture that merely moves prints no new line.
  if (s.way != nullptr && std::strcmp(s.way, way) == 0 && s.wayFrom.w == from.w && s.wayFrom.h == from.h &&
      s.wayTo.w == to.w && s.wayTo.h == to.h)
    return;
  // The pointer is kept, not the text: `way` must outlive the call, as a literal does.
  s.way = way;
  s.wayFrom = from;
  s.wayTo = to;
  if (win32sdl::detail::DebugWanted())
    std::fprintf(stderr, "show: pictures %dx%d to %dx%d by %s\n", from.w, from.h, to.w, to.h, way);
}

}  // namespace sdlpresenter
