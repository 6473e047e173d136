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
# Keys go to the focused window as key-down, a short pause, key-up (the
# scenarios are the table below; the X server and the keys come from
# tests/lib/xshow.sh).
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

# One row a scenario: its X screen and the server's options, Wine's virtual
# desktop (none: without one), the screen's centre (where the dialog's "who
# cares" button sits), the keys on the dialog, what the screen must show
# afterwards (picture 2 at a depth, or nothing of the show), the exit code
# and what the sound device must have received (-: not checked).
#  scenario     | screen      | options          | desktop | centre  | keys             | shows        | exit | sound
scenarios=(
  "windowed     | 1024x768x24 |                  | 800x600 | 400 300 | Tab space Return | 2 --depth32  | 0    | sound"
  "fullscreen32 | 1024x768x24 |                  | 800x600 | 400 300 | Return           | 2 --depth32  | 0    | -"
  "fullscreen16 | 640x480x16  | -extension RANDR | none    | 320 240 | Return           | 2 --depth16  | 0    | -"
  "cancel       | 1024x768x24 |                  | 800x600 | 400 300 | Escape           | none         | 1    | silence"
)
row=""
for r in "${scenarios[@]}"; do
  if [ "$(read -r name _ <<<"$r"; echo "$name")" = "$scenario" ]; then row=$r; fi
done
[ -n "$row" ] || { wine_log "unknown scenario: $scenario"; exit 2; }
IFS='|' read -r _ screen options desktop centre keys shows want_rc sound <<<"$row"
read -r screen <<<"$screen"
read -r -a xvfb_options <<<"$options"
read -r desktop <<<"$desktop"
read -r -a centre <<<"$centre"
read -r -a keys <<<"$keys"
read -r -a shows <<<"$shows"
want_rc=${want_rc// /}
read -r sound <<<"$sound"

wine_begin
wine_display "$screen" "${xvfb_options[@]}"
wine_prefix_create "$desktop"

work="$WINE_RUN_DIR/work"
mkdir -p "$work"
cp "$show" "$work/show.exe"
cp "$track" "$work/st_t1.ogg"

# The X window that takes the keys: Wine's desktop, or without one the
# program's largest visible window.
key_window() {
  if [ "$desktop" != none ]; then
    xdotool search --name 'Wine desktop' 2>/dev/null | head -1
  else
    xshow_windows --classname 'show.exe' |
      awk '$4 * $5 > area { area = $4 * $5; best = $1 } END { print best }'
  fi
}

press() {  # press KEY...
  local window
  window=$(key_window)
  if [ -z "$window" ]; then wine_log "no window to send keys to"; return 1; fi
  xdotool mousemove --sync "${centre[0]}" "${centre[1]}" 2>/dev/null || true
  xshow_press "$window" "$@"
  sleep 0.4
}

# The dialog is up when the screen's centre (its "who cares" button) is lit.
# shellcheck disable=SC2317  # called through xshow_wait_for
dialog_lit() {
  local pixel
  xshow_screenshot "$WINE_RUN_DIR/poll.ppm" 2>/dev/null || return 1
  pixel=$(convert "$WINE_RUN_DIR/poll.ppm" -format "%[fx:int(255*min(r,min(g,b)))]" \
            -crop "1x1+${centre[0]}+${centre[1]}" info: 2>/dev/null | head -1)
  [ -n "$pixel" ] && [ "$pixel" -ge 200 ]
}
wait_for_dialog() {
  if XSHOW_POLL=0.5 xshow_wait_for 120 dialog_lit; then sleep 0.5; return 0; fi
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
press "${keys[@]}"
if [ "${shows[0]}" = none ]; then
  finish "$want_rc" || failed=1
  # Nothing of the show may be left on screen.
  xshow_screenshot "$WINE_RUN_DIR/after.ppm"
  rc=0
  "$check" shot "$WINE_RUN_DIR/after.ppm" 1 >"$WINE_RUN_DIR/after.txt" || rc=$?
  if [ "$rc" -ne 1 ]; then
    wine_log "after ${keys[*]}: expected no show frame on screen (check gave $rc)"
    cat "$WINE_RUN_DIR/after.txt" >&2; failed=1
  fi
else
  sleep "$shot_delay"
  shown=0
  for attempt in 1 2 3 4 5; do
    xshow_screenshot "$WINE_RUN_DIR/shot$attempt.ppm"
    if "$check" shot "$WINE_RUN_DIR/shot$attempt.ppm" "${shows[@]}"; then shown=1; break; fi
    sleep "$shot_interval"
  done
  [ "$shown" -eq 1 ] || failed=1
  press Escape
  finish "$want_rc" || failed=1
fi
timeout 60 wineserver -w || true

if [ "$sound" != - ]; then
  wine_check_audio "$check" "$sound" || failed=1
fi
if [ "$failed" -ne 0 ] && [ -n "${WINE_SHOT_KEEP:-}" ]; then
  cp "$WINE_RUN_DIR"/*.ppm "$WINE_SHOT_KEEP"/ 2>/dev/null || true
fi
exit "$failed"
