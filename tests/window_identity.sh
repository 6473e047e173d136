#!/usr/bin/env bash
# What a desktop knows the show's windows by, read from the X server as a
# dock or a task bar reads it: on an Xvfb of the test's own, the start
# dialog, the show's window and its full-screen window each have the X class
# that the desktop entry's StartupWMClass names (WM_CLASS "line-field",
# "line-field", the entry's own name; so does the client leader a window
# names), and our icon (_NET_WM_ICON), pixel
# for pixel the icon the package installs at that size.
#
#   window_identity.sh SHOW DESKTOP_ENTRY ICONS
#     DESKTOP_ENTRY  the desktop entry made by the build (line-field.desktop)
#     ICONS          the folder of the icon's rendered sizes (NxN/line-field.png)
#
# (The app id on Wayland: tests/show_wayland.sh.)
set -euo pipefail

show=$(realpath "$1")
entry=$(realpath "$2")
icons=$(realpath "$3")
export XSHOW_NAME=window_identity
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need Xvfb xdotool xprop convert ffmpeg
xshow_lsan

work=$(mktemp -d)
xshow_at_exit "rm -rf '$work'"
XSHOW_WORK=$work
xshow_track "$work/st_t1.ogg"

xserver_start DISPLAY 1024x768x24 || xshow_fail "no Xvfb"
export DISPLAY

# The desktop entry: its name is the app id, StartupWMClass the X class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ "$(basename "$entry" .desktop)" = line-field ] || xshow_fail "the desktop entry is $(basename "$entry")"
[ "$wm_class" = line-field ] || xshow_fail "the desktop entry's StartupWMClass is '$wm_class'"

# icon_sizes WINDOW: the sizes in its _NET_WM_ICON, "WxH" a line.
icon_sizes() {
  xprop -id "$1" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr -d ' \n' | tr ',' '\n' |
    awk 'left == 0 { if (w == "") { w = $1; next } h = $1; print w "x" h; left = w * h; w = ""; next }
         { left-- }'
}
# icon_pixels WINDOW SIZE: the pixels of its SIZExSIZE icon, as ARGB numbers
# a line.
icon_pixels() {
  xprop -id "$1" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr -d ' \n' | tr ',' '\n' |
    awk -v want="$2" 'left == 0 { if (w == "") { w = $1; next } h = $1; left = w * h; take = w == want && h == want; w = ""; next }
                      { left--; if (take) print }'
}
# png_pixels PNG: the same from a PNG file.
png_pixels() {
  convert "$1" -depth 8 rgba:- | od -An -v -tu1 -w4 |
    awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }'
}

# class_of WINDOW: its WM_CLASS, '"name", "class"'.
class_of() { xprop -id "$1" WM_CLASS | sed 's/^[^=]*= *//'; }
# check_window NAME WINDOW SIZES: its class (and its client leader's, where
# it names one), and its icon at each of SIZES (a list), the installed
# icon's pixels at that size.
check_window() {
  local name=$1 window=$2 class size have leader
  class=$(class_of "$window")
  [ "$class" = "\"$wm_class\", \"$wm_class\"" ] ||
    xshow_fail "$name: WM_CLASS is $class, not the desktop entry's \"$wm_class\""
  leader=$(xprop -id "$window" WM_CLIENT_LEADER | sed -n 's/.*window id # //p')
  if [ -n "$leader" ] && [ "$(class_of "$leader")" != "$class" ]; then
    xshow_fail "$name: its client leader's WM_CLASS is $(class_of "$leader")"
  fi
  have=$(icon_sizes "$window" | tr '\n' ' ')
  for size in $3; do
    [[ " $have " == *" ${size}x$size "* ]] || xshow_fail "$name: no ${size}x$size icon (it has: ${have:-none})"
    cmp -s <(icon_pixels "$window" "$size") <(png_pixels "$icons/${size}x$size/line-field.png") ||
      xshow_fail "$name: its ${size}x$size icon is not the show's icon"
  done
  echo "window_identity: $name: WM_CLASS $class, the show's icon at $have"
}

# run_case NAME KEYS SIZES: the dialog (answered by KEYS), then the show's
# window; the dialog's icon at every size, the show's at SIZES.
run_case() {
  local name=$1 keys=$2 dir="$work/$1" window
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  xshow_start_show "$show" "$dir"
  xshow_wait_for 30 dialog_window || xshow_fail "$name: no start dialog within 30 s"
  window=$(dialog_window)
  check_window "$name: the dialog" "${window%% *}" "16 32 48 64 128"
  read -ra key_list <<<"$keys"
  xshow_press "${window%% *}" "${key_list[@]}"
  xshow_wait_for 30 show_window || xshow_fail "$name: no show window within 30 s"
  xshow_settle || xshow_fail "$name: the show's window went away"
  window=$(show_window)
  check_window "$name: the show's window" "${window%% *}" "$3"
  xshow_press "${window%% *}" Escape
  xshow_wait_exit 30 || xshow_fail "$name: the show did not end within 30 s of Escape"
  [ "$rc" = 0 ] || xshow_fail "$name: exit code $rc, not 0"
}

#        name         keys                sizes of the show's icon
run_case windowed     "Tab space Return"  64
run_case fullscreen   Return              64

echo "window_identity: 2 passed, 0 failed"
