#!/usr/bin/env bash
# The way the show's pictures take to the screen, case by case, on a
# private Xvfb of each size and depth (no window manager): the show started
# with SHOW_DEBUG=1 through its dialog, as a person would, and its own line
# "show: pictures WxH to WxH by WAY" read at the end (the table at the end).
#   windowed    a 640x480 window: the show draws in the window's memory at
#               24 bits; at 16 bits its scale converts the picture into it
#   resized     that window made 1280x960: the show's own scale
#   fullscreen  the picture letterboxed: the X server's scale at 24 bits,
#               the show's scale to 16 bits at 16; and the window covers
#               the display with no wait for a window manager that is not
#               there ("no window manager to ask")
# Then the pixels on screen, case by case (the second table): a fixed
# picture shown through the same layers by present_pixels and read back from
# the server, every pixel against the nearest rule at the server's depth.
#
#   present_paths.sh SHOW PIXELS     (PIXELS: present_pixels)
set -euo pipefail

show=$(realpath "$1")
pixels=$(realpath "$2")
export XSHOW_NAME=present_paths
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need Xvfb xdotool xprop
xshow_lsan

work=$(mktemp -d)
xshow_at_exit "rm -rf '$work'"
XSHOW_WORK=$work
cp "$XSHOW_TESTS/../st_t1.ogg" "$work/"

passed=0
# run_case SCREEN MODE SIZE WAY (one row of the table below)
run_case() {
  local screen=$1 mode=$2 size=$3 way=$4 name="$1 $2"
  local dir="$work/${screen}_$mode" dlg dx dy dw dh win
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  xserver_start DISPLAY "$screen" || xshow_fail "$name: Xvfb did not start"
  export DISPLAY
  xshow_start_show "$show" "$dir" SHOW_DEBUG=1
  xshow_wait_for 30 dialog_window || xshow_fail "$name: no start dialog within 30 s"
  read -r dlg dx dy dw dh < <(dialog_window)
  if [ "$mode" != fullscreen ]; then
    # The "full screen" box, at dialog units (72, 23).
    xshow_click_dialog "$dlg" "$dx" "$dy" "$dw" "$dh" 72 23
    sleep 0.3
  fi
  xshow_press "$dlg" Return
  xshow_wait_for 20 show_window || xshow_fail "$name: no show window within 20 s"
  xshow_settle || xshow_fail "$name: the show window went away"
  read -r win _ < <(show_window)
  if [ "$mode" = resized ]; then
    xdotool windowsize --sync "$win" 1280 960
  fi
  sleep 1.5
  xshow_press "$win" Escape
  xshow_wait_exit 20 || xshow_fail "$name: the show did not end within 20 s"
  [ "$rc" = 0 ] || xshow_fail "$name: exit code $rc: $(xshow_own_lines "$dir/stderr")"
  local line
  line=$(grep '^show: pictures ' "$dir/stderr" | tail -n 1)
  [ "$line" = "show: pictures 640x480 to $size by $way" ] ||
    xshow_fail "$name: \"$line\", not 640x480 to $size by $way"
  if [ "$mode" = fullscreen ]; then
    grep -q '^show: full screen over the display in .* (no window manager to ask)' "$dir/stderr" ||
      xshow_fail "$name: $(grep '^show: full screen' "$dir/stderr" || echo "no full-screen line")"
  fi
  xserver_kill "$DISPLAY"
  echo "present_paths: $name: $line"
  passed=$((passed + 1))
}

#        screen        mode        picture    way
run_case 1920x1080x24  windowed    640x480    "drawn in the window's memory"
run_case 1920x1080x24  resized     1280x960   "the show's scale"
run_case 1920x1080x24  fullscreen  1440x1080  "the X server's scale"
run_case 1920x1080x16  windowed    640x480    "the show's scale to 16 bits"
run_case 1920x1080x16  resized     1280x960   "the show's scale to 16 bits"
run_case 1920x1080x16  fullscreen  1440x1080  "the show's scale to 16 bits"
run_case 3840x2160x24  fullscreen  2880x2160  "the X server's scale"
run_case 3840x2160x16  fullscreen  2880x2160  "the show's scale to 16 bits"

# pixels_case SCREEN MODE [WIDTH HEIGHT] (one row of the table below)
pixels_case() {
  local screen=$1 name="pixels $*" out
  shift
  xserver_start DISPLAY "$screen" || xshow_fail "$name: Xvfb did not start"
  export DISPLAY
  out=$(cd "$work" && SDL_AUDIODRIVER=dummy "$pixels" "$@" 2>&1) || xshow_fail "$name: $out"
  xserver_kill "$DISPLAY"
  echo "present_paths: $name: $out"
  passed=$((passed + 1))
}

#           screen        mode        window
pixels_case 1920x1080x24  windowed
pixels_case 1920x1080x24  resized     1280 960
pixels_case 1920x1080x24  resized     1000 751
pixels_case 1920x1080x24  fullscreen
pixels_case 1920x1080x16  windowed
pixels_case 1920x1080x16  resized     1280 960
pixels_case 1920x1080x16  fullscreen
pixels_case 1280x1024x24  fullscreen
pixels_case 3840x2160x24  fullscreen
pixels_case 3840x2160x16  fullscreen

echo "present_paths: $passed passed, 0 failed"
