#!/usr/bin/env bash
# The exclusive full-screen mode for real: the show on Xorg with the dummy
# video driver (Xvfb cannot change modes), configured with a 1024x768
# desktop that also offers 640x480.
#
#   fullscreen_xorg.sh SHOW PROBE XCLIENT STOPPROBE
#   (XCLIENT: hardening_xclient, STOPPROBE: fullscreen_stop_probe)
#
# Runs (the table at the end), each from the dialog's Return (full screen):
#   escape   the mode changes to 640x480; the show's window is 640x480 at
#            0,0; 11 s in, the whole screen is the second picture; the show
#            presents no faster than the monitor's 60 Hz (flips wait for the
#            vertical blank); Escape: exit code 0, the desktop's 1024x768 back.
#   focus    640x480; another window takes the focus: 1024x768 back while
#            the show runs on; Ctrl+C then ends it (SIGINT).
#   ctrlc    640x480; Ctrl+C (SIGINT): the show ends by the signal, and the
#            desktop has its mode back.
#   destroy  640x480; another client destroys the show's window: exit code 3
#            (the display lost), and the desktop has its mode back.
#   xkill    640x480; our connection is killed (xkill): the same.
# And a second table, of the window layer alone (fullscreen_stop_probe): in
# 640x480 a stop signal comes that no key poll sees (as during shutdown), then
# the layer is released: the process ends by that signal, the mode back.
# Xorg needs root here, and a console: without either the test is skipped
# (exit code 77).
set -euo pipefail

show=$(realpath "$1")
probe=$(realpath "$2")
xclient=$(realpath "$3")
stopprobe=$(realpath "$4")
export XSHOW_NAME=fullscreen_xorg
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need Xorg xrandr xdotool xwd xprop xlogo ffmpeg
xshow_lsan

work=$(mktemp -d)
xshow_at_exit "rm -rf '$work'"

XSHOW_WORK=$work
xorg_errors() {
  [ -s "$work/Xorg.log" ] && { echo "--- Xorg's errors" >&2; grep -F '(EE)' "$work/Xorg.log" >&2 || true; }
  return 0
}
xshow_fail_also xorg_errors

# ---- the server: the dummy driver, a 1024x768 desktop with 640x480 on offer ----
xorg_dummy_start DISPLAY "$work" || {
  rc=$?
  [ "$rc" = 77 ] && exit 77
  xshow_fail "Xorg did not start"
}
export DISPLAY
echo "fullscreen_xorg: Xorg with the dummy driver on $DISPLAY"

# The screen's size, as RandR has it now: "WxH".
screen_mode() { xrandr --current | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
mode_is() { [ "$(screen_mode)" = "$1" ]; }
mode_is 1024x768 || xshow_fail "the desktop starts at $(screen_mode), not 1024x768"
xrandr --current | grep -q '640x480' || xshow_fail "the server offers no 640x480 mode"

# ---- the music: a steady tone, so that the pictures glow through the lines ----
xshow_track "$work/st_t1.ogg"

# run_case NAME HOW EXIT (one row of the table below)
run_case() {
  local name=$1 how=$2 want_rc=$3
  local dir="$work/$name" dlg win wx wy ww wh
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  xshow_start_show "$show" "$dir" SHOW_DEBUG=1
  xshow_wait_for 30 dialog_window || xshow_fail "$name: no start dialog within 30 s"
  read -r dlg _ < <(dialog_window)
  xshow_press "$dlg" Return
  xshow_wait_for 20 show_window || xshow_fail "$name: no show window within 20 s"
  xshow_mark_shown
  xshow_wait_for 10 mode_is 640x480 || xshow_fail "$name: the mode is $(screen_mode), not 640x480"
  xshow_settle || xshow_fail "$name: the show window went away"
  read -r win wx wy ww wh < <(show_window)
  [ "${ww}x${wh}+${wx}+${wy}" = 640x480+0+0 ] ||
    xshow_fail "$name: the show's window is $ww x $wh at $wx,$wy, not the whole 640x480 screen"
  case "$how" in
    escape)
      xshow_sleep_until 11
      xshow_screenshot "$work/$name.xwd"
      "$probe" pictures "$work/$name.xwd" 0 0 640 480 >"$work/$name.stats" ||
        xshow_fail "$name: the screenshot could not be measured"
      [ "$(awk '$1 == "best" {print $2}' "$work/$name.stats")" = 2 ] ||
        xshow_fail "$name: the screen is not the second picture: $(tr '\n' ' ' <"$work/$name.stats")"
      xshow_press "$win" Escape
      ;;
    focus)
      xlogo -geometry 200x200+100+100 &
      local logo=$!
      xshow_at_exit "kill $logo 2>/dev/null || true"
      xshow_wait_for 10 xdotool search --onlyvisible --class xlogo || xshow_fail "$name: no xlogo"
      xdotool search --onlyvisible --class xlogo | head -n1 | xargs xdotool windowfocus
      xshow_wait_for 10 mode_is 1024x768 ||
        xshow_fail "$name: with the focus elsewhere the mode is $(screen_mode), not 1024x768"
      xshow_running || xshow_fail "$name: the show ended when it lost the focus"
      kill -INT "$XSHOW_PID"
      ;;
    ctrlc)
      sleep 1
      kill -INT "$XSHOW_PID"
      ;;
    destroy)
      sleep 1
      "$xclient" destroy "$win"
      ;;
    xkill)
      sleep 1
      xdotool windowkill "$win"
      ;;
  esac
  xshow_wait_exit 20 || xshow_fail "$name: the show did not end within 20 s"
  [ "$rc" = "$want_rc" ] || xshow_fail "$name: exit code $rc, not $want_rc"
  xshow_wait_for 5 mode_is 1024x768 || xshow_fail "$name: after the show the mode is $(screen_mode)"
  if [ "$how" = escape ]; then
    # The show's own count: flips wait for the vertical blank (about 60 Hz).
    local rate
    rate=$(sed -n 's/.*(\([0-9.]*\) per second).*/\1/p' "$dir/stderr")
    [ -n "$rate" ] || xshow_fail "$name: the show did not report its frames"
    awk -v r="$rate" 'BEGIN { exit !(r > 5 && r < 75) }' ||
      xshow_fail "$name: $rate frames per second: the flips do not wait for the vertical blank"
    echo "fullscreen_xorg: $name: $rate frames per second"
  fi
  echo "fullscreen_xorg: $name: exit code $rc, the desktop back at $(screen_mode)"
}

#        name    how     exit code
run_case escape  escape  0
run_case focus   focus   130
run_case ctrlc   ctrlc   130
run_case destroy destroy 3
run_case xkill   xkill   3

# stop_case SIGNAL EXIT (one row of the table below)
stop_case() {
  local sig=$1 want_rc=$2 dir="$work/stop-$1" rc=0
  mkdir -p "$dir"
  SDL_AUDIODRIVER=dummy "$stopprobe" "$sig" >"$dir/stdout" 2>"$dir/stderr" || rc=$?
  [ "$rc" = "$want_rc" ] ||
    xshow_fail "stop $sig: exit code $rc, not $want_rc (0: the signal was lost; 142: the alarm ended it)"
  xshow_wait_for 5 mode_is 1024x768 || xshow_fail "stop $sig: after the probe the mode is $(screen_mode)"
  echo "fullscreen_xorg: stop $sig after the last poll: exit code $rc, the desktop back at $(screen_mode)"
}

#          signal  exit code
stop_case  INT     130
stop_case  TERM    143
stop_case  HUP     129
echo "fullscreen_xorg: PASS"
