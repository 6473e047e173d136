// What the desktop knows the show's windows by: the dialog's and the show's
// window both carry the program's name, `line-field`, as their X class
// (WM_CLASS "line-field", "line-field") and as their Wayland app id, which
// is the name of the desktop entry (line-field.desktop, whose
// StartupWMClass says the same), and the show's icon (on X, _NET_WM_ICON;
// on Wayland the compositor takes the icon from the desktop entry that the
// app id names).
//
// The icon's sizes are rendered from packaging/icon at build time and
// embedded as PNG files; they are decoded once, when a window first needs
// them. An icon that cannot be decoded leaves the window without one.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;

namespace windowidentity {

inline constexpr char kName[] = "line-field";

// The embedded icon: one PNG file a size, smallest first (the table is
// generated from the build's list of sizes).
struct IconFile {
  const uint8_t* data;
  size_t size;
};
inline constexpr int kIconCount = 5;
extern const IconFile kIconFiles[kIconCount];

// Starts GTK (gtk_init_check) as the program of that name and class: the
// X instance name, class and Wayland app id of each of GTK's windows, its
// client leader included. (SDL's come from its environment, which
// sdl_start.h sets.)
bool StartGtk();
// Once GTK has started, for each GTK window made from then on (the dialog,
// the message box): the icon at every size.
void SetGtkDefaultIcon();
// The size closest to what SDL hands the window manager best (64 px) on the
// show's window.
void SetIcon(SDL_Window* window);

}  // namespace windowidentity
