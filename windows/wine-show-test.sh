#!/usr/bin/env bash
# Runs the Windows show under Wine the way a person would, and checks what it
# shows and plays.
# Usage: windows/wine-show-test.sh SCENARIO show.exe wine_run_check track.ogg
#
#   windowed      the dialog's "full screen" box unchecked (Tab, Space), Return;
#                 some 11 to 17 s later the window shows picture 2 glowing through
#                 the lines; the sound device received the music; Escape ends
#                 the show with exit code 0.
#   fullscreen32  Return on the dialog: full screen on Wine's virtual desktop
#                 of a 24-bit X screen, which takes the 32-bit mode; picture 2
#                 with more than 64 levels of red; Escape, exit code 0.
#   fullscreen16  the same on a 16-bit X screen of 640x480 without the
#                 virtual desktop and without RandR: Wine then offers only
#                 640x480 at 16 bits, so 32 and 24 are refused and the show
#                 runs at 16 bits (5-6-5: at most 32 levels of red, 64 of green).
#   cancel        Escape on the dialog: exit code 1, no show window, no sound.
#
# Keys go to the focused window as key-down, a short pause, key-up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"

scenario=$1
show=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
check=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
track=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
for f in "$show" "$check" "$track"; do
  [ -f "$f" ] || { wine_log "missing: $f"; exit 2; }
done

# Seconds from Return on the dialog to the screenshots: picture 2 is shown
# from 9.3 s to 14.7 s after the clock starts, which is a moment after Return
# (seconds later on a busy machine, or after a change of display mode); one
# of up to five shots, 1.5 s apart, must show it.
shot_delay=10.5
shot_interval=1.5

case "$scenario" in
  windowed | fullscreen32 | cancel)
    screen=1024x768x24; xvfb_options=(); desktop=800x600; centre=(400 300) ;;
  fullscreen16)
    screen=640x480x16; xvfb_options=(-extension RANDR); desktop=none; centre=(320 240) ;;
  *) wine_log "unknown scenario: $scenario"; exit 2 ;;
esac

wine_begin
xvfb_start "$screen" "${xvfb_options[@]}"
wine_prefix_create "$desktop"

work="$WINE_RUN_DIR/work"
mkdir -p "$work"
cp "$show" "$work/show.exe"
cp "$track" "$work/st_t1.ogg"

screenshot() {  # screenshot FILE.ppm
  timeout 30 import -window root -depth 8 "$1"
}

# The X window that takes the keys: Wine's desktop, or without one the
# program's largest visible window.
key_window() {
  if [ "$desktop" != none ]; then
    xdotool search --name 'Wine desktop' 2>/dev/null | head -1
  else
    local best="" area=0 w geometry width height
    for w in $(xdotool search --onlyvisible --classname 'show.exe' 2>/dev/null); do
      geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
      width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
      height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
      if [ $((width * height)) -gt "$area" ]; then best=$w; area=$((width * height)); fi
    done
    echo "$best"
  fi
}

press() {  # press KEY...
  local window key
  window=$(key_window)
  if [ -z "$window" ]; then wine_log "no window to send keys to"; return 1; fi
  xdotool mousemove --sync "${centre[0]}" "${centre[1]}" 2>/dev/null || true
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 0.1
    xdotool keyup "$key"
    sleep 0.4
  done
}

# The dialog is up when the screen's centre (its "who cares" button) is lit.
wait_for_dialog() {
  local i pixel
  for i in $(seq 1 120); do
    if screenshot "$WINE_RUN_DIR/poll.ppm" 2>/dev/null; then
      pixel=$(convert "$WINE_RUN_DIR/poll.ppm" -format "%[fx:int(255*min(r,min(g,b)))]" \
                -crop "1x1+${centre[0]}+${centre[1]}" info: 2>/dev/null | head -1)
      if [ -n "$pixel" ] && [ "$pixel" -ge 200 ]; then sleep 0.5; return 0; fi
    fi
    sleep 0.5
  done
  wine_log "the start dialog did not appear"
  return 1
}

cd "$work"
timeout --kill-after=10 240 wine show.exe >"$WINE_RUN_DIR/show.log" 2>&1 &
show_pid=$!

finish() {  # finish EXPECTED_EXIT_CODE
  local rc=0
  wait "$show_pid" || rc=$?
  wine_log "show exited with $rc"
  if [ "$rc" -ne "$1" ]; then
    wine_log "expected exit code $1"; cat "$WINE_RUN_DIR/show.log" >&2; return 1
  fi
}

failed=0
wait_for_dialog
case "$scenario" in
  cancel)
    press Escape
    finish 1 || failed=1
    # Nothing of the show may be left on screen.
    screenshot "$WINE_RUN_DIR/after.ppm"
    rc=0
    "$check" shot "$WINE_RUN_DIR/after.ppm" 1 >"$WINE_RUN_DIR/after.txt" || rc=$?
    if [ "$rc" -ne 1 ]; then
      wine_log "after cancelling: expected no show frame on screen (check gave $rc)"
      cat "$WINE_RUN_DIR/after.txt" >&2; failed=1
    fi
    ;;
  *)
    depth=--depth32
    if [ "$scenario" = windowed ]; then
      press Tab space Return
    else
      press Return
      [ "$scenario" = fullscreen16 ] && depth=--depth16
    fi
    sleep "$shot_delay"
    shown=0
    for attempt in 1 2 3 4 5; do
      screenshot "$WINE_RUN_DIR/shot$attempt.ppm"
      if "$check" shot "$WINE_RUN_DIR/shot$attempt.ppm" 2 "$depth"; then shown=1; break; fi
      sleep "$shot_interval"
    done
    [ "$shown" -eq 1 ] || failed=1
    press Escape
    finish 0 || failed=1
    ;;
esac
timeout 60 wineserver -w || true

if [ "$scenario" = windowed ]; then
  wine_check_audio "$check" sound || failed=1
elif [ "$scenario" = cancel ]; then
  wine_check_audio "$check" silence || failed=1
fi
if [ "$failed" -ne 0 ] && [ -n "${WINE_SHOT_KEEP:-}" ]; then
  cp "$WINE_RUN_DIR"/*.ppm "$WINE_SHOT_KEEP"/ 2>/dev/null || true
fi
exit "$failed"
