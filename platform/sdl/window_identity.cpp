// The class, app id and icon of the show's windows (window_identity.h).
#include "platform/sdl/window_identity.h"

#include <SDL.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace windowidentity {

namespace {

constexpr int kSdlIconSize = 64;

GdkPixbuf* Decode(const IconFile& file) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  const bool read = gdk_pixbuf_loader_write(loader, file.data, file.size, nullptr) != FALSE;
  if (gdk_pixbuf_loader_close(loader, nullptr) != FALSE && read) {
    if (GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader))
      pixbuf = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);  // a copy, RGBA
  }
  g_object_unref(loader);
  return pixbuf;
}

// Each size decoded, smallest first; those that could not be are left out.
// Kept for the life of the process.
const std::vector<GdkPixbuf*>& Icons() {
  static const std::vector<GdkPixbuf*> icons = [] {
    std::vector<GdkPixbuf*> decoded;
    for (const IconFile& file : kIconFiles)
      if (GdkPixbuf* pixbuf = Decode(file)) decoded.push_back(pixbuf);
    return decoded;
  }();
  return icons;
}

}  // namespace

bool StartGtk() {
  g_set_prgname(kName);
  // GDK makes the class from the program's name, capitalised, as it starts;
  // only its own option sets another before it makes its first window.
  static std::string program = kName;
  static std::string programClass = std::string("--class=") + kName;
  char* arguments[] = {program.data(), programClass.data(), nullptr};
  int argc = 2;
  char** argv = arguments;
  return gtk_init_check(&argc, &argv) != FALSE;
}

void SetGtkDefaultIcon() {
  if (Icons().empty()) return;
  GList* list = nullptr;
  for (GdkPixbuf* pixbuf : Icons()) list = g_list_append(list, pixbuf);
  gtk_window_set_default_icon_list(list);  // takes its own references
  g_list_free(list);
}

void SetIcon(SDL_Window* window) {
  GdkPixbuf* best = nullptr;
  for (GdkPixbuf* pixbuf : Icons())
    if (best == nullptr || gdk_pixbuf_get_width(pixbuf) <= kSdlIconSize) best = pixbuf;
  if (window == nullptr || best == nullptr) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      gdk_pixbuf_get_pixels(best), gdk_pixbuf_get_width(best), gdk_pixbuf_get_height(best), 32,
      gdk_pixbuf_get_rowstride(best), SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);  // copied into the window system's form
  SDL_FreeSurface(surface);
}

}  // namespace windowidentity
