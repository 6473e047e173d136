# shellcheck shell=bash
# The show under Wine, run the way a person would and checked for what it
# shows and plays: the scenarios of windows/wine-show-test.sh, sourced by it
# and by the tests that start the show otherwise (the installer's shortcut).
#
#   wine_show_begin SCENARIO      X server and prefix as the scenario wants
#   wine_show_run CHECK COMMAND...  the show started by COMMAND, driven and
#                                 checked
#
# Keys go to the focused window as key-down, a short pause, key-up (the X
# server and the keys come from tests/lib/xshow.sh).
# shellcheck source=wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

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

# wine_show_begin SCENARIO: the run's folder, its X server and its Wine
# prefix as the scenario wants them; the scenario's keys and checks are kept
# for wine_show_run. Exit code 2 for an unknown scenario.
wine_show_begin() {
  local scenario=$1 r row screen options desktop_column centre_column keys_column shows_column
  row=""
  for r in "${scenarios[@]}"; do
    if [ "$(read -r name _ <<<"$r"; echo "$name")" = "$scenario" ]; then row=$r; fi
  done
  [ -n "$row" ] || { wine_log "unknown scenario: $scenario"; return 2; }
  IFS='|' read -r _ screen options desktop_column centre_column keys_column shows_column want_rc sound <<<"$row"
  read -r screen <<<"$screen"
  read -r -a xvfb_options <<<"$options"
  read -r desktop <<<"$desktop_column"
  read -r -a centre <<<"$centre_column"
  read -r -a keys <<<"$keys_column"
  read -r -a shows <<<"$shows_column"
  want_rc=${want_rc// /}
  read -r sound <<<"$sound"
  wine_begin
  wine_display "$screen" "${xvfb_options[@]}" || return 1
  wine_prefix_create "$desktop"
}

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

# wine_show_finish EXPECTED_EXIT_CODE: the show's end, with that code.
wine_show_finish() {
  local rc=0
  wait "$show_pid" || rc=$?
  wine_log "show exited with $rc"
  if [ "$rc" -ne "$1" ]; then
    wine_log "expected exit code $1"; cat "$WINE_RUN_DIR/show.log" >&2; return 1
  fi
}

# wine_show_run CHECK COMMAND...: starts the show with COMMAND (in the
# current folder), presses the scenario's keys on its dialog, checks what the
# screen shows (with CHECK, the wine_run_check program), ends the show with
# Escape, checks its exit code and what the sound device received. Returns 1
# when a check fails.
wine_show_run() {
  local check=$1
  shift
  timeout --kill-after=10 240 "$@" >"$WINE_RUN_DIR/show.log" 2>&1 &
  show_pid=$!

  # A step that cannot be taken (no dialog, no window for the keys, no
  # screenshot) ends the run at once.
  local failed=0 rc attempt shown
  wait_for_dialog || return 1
  press "${keys[@]}" || return 1
  if [ "${shows[0]}" = none ]; then
    wine_show_finish "$want_rc" || failed=1
    # Nothing of the show may be left on screen.
    xshow_screenshot "$WINE_RUN_DIR/after.ppm" || return 1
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
      xshow_screenshot "$WINE_RUN_DIR/shot$attempt.ppm" || return 1
      if "$check" shot "$WINE_RUN_DIR/shot$attempt.ppm" "${shows[@]}"; then shown=1; break; fi
      sleep "$shot_interval"
    done
    [ "$shown" -eq 1 ] || failed=1
    press Escape || return 1
    wine_show_finish "$want_rc" || failed=1
  fi
  timeout 60 wineserver -w || true

  if [ "$sound" != - ]; then
    wine_check_audio "$check" "$sound" || failed=1
  fi
  if [ "$failed" -ne 0 ] && [ -n "${WINE_SHOT_KEEP:-}" ]; then
    cp "$WINE_RUN_DIR"/*.ppm "$WINE_SHOT_KEEP"/ 2>/dev/null || true
  fi
  return "$failed"
}
