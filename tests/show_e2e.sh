#!/usr/bin/env bash
# The real show under a private Xvfb, driven as a person would: the start
# dialog answered with the mouse and the keyboard through xdotool, the show
# watched through screenshots and heard through SDL's disk audio driver.
#
#   show_e2e.sh SHOW PROBE
#
# Runs, each bounded in time (the table at the end):
#   windowed    "full screen" unchecked by a click, Return; 11 s later the
#               second picture glows through the lines; Escape: exit code 0;
#               the captured audio is the track.
#   cancelled   Escape on the dialog: exit code 1 and no show window.
#   fullscreen  "music" unchecked, Return; 11 s later the second picture
#               again, now over the whole screen; Escape: exit code 0; the
#               output is silent.
set -euo pipefail

show=$(realpath "$1")
probe=$(realpath "$2")
export XSHOW_NAME=show_e2e
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need Xvfb xdotool xwd xprop ffmpeg
xshow_lsan

work=$(mktemp -d)
xshow_at_exit "rm -rf '$work'"

XSHOW_WORK=$work

xserver_start DISPLAY 1024x768x24 || xshow_fail "Xvfb did not start"
export DISPLAY
echo "show_e2e: Xvfb on $DISPLAY"

# ---- the music: a 20 s tone at bin 12 of the 2048-point spectrum (258 Hz) -----
xshow_track "$work/st_t1.ogg"
ffmpeg -nostdin -loglevel error -i "$work/st_t1.ogg" -f f32le -ac 2 -ar 44100 "$work/track.raw"
read -r _ _ _ _ _ _ _ track_rms _ track_ratio < <("$probe" tone "$work/track.raw" f32 2 44100 258)
echo "show_e2e: track rms $track_rms, tone ratio $track_ratio"

# check_picture NAME X Y W H: the screenshot of that region is the second picture.
check_picture() {
  local name=$1
  shift
  xshow_screenshot "$work/$name.xwd"
  xshow_second_picture "$probe" "$work/$name.xwd" "$@" "$name"
}

# check_sound NAME track|silent: what SDL's disk driver captured.
check_sound() {
  local name=$1 audible audible_rms ratio
  read -r _ _ _ _ _ audible _ audible_rms _ ratio < <("$probe" tone "$work/$name/audio.raw" f32 2 44100 258)
  echo "show_e2e: $name: heard $audible s of sound, rms $audible_rms, tone ratio $ratio"
  if [ "$2" = silent ]; then
    awk -v s="$audible" 'BEGIN { exit !(s < 0.1) }' || xshow_fail "$name: music off, yet $audible s heard"
    return
  fi
  awk -v s="$audible" 'BEGIN { exit !(s >= 8) }' || xshow_fail "$name: only $audible s of sound"
  awk -v a="$audible_rms" -v t="$track_rms" 'BEGIN { exit !(a > 0.9 * t && a < 1.1 * t) }' ||
    xshow_fail "$name: captured rms $audible_rms, the track's $track_rms"
  awk -v r="$ratio" 'BEGIN { exit !(r > 1000) }' || xshow_fail "$name: no tone at 258 Hz (ratio $ratio)"
}

# run_case NAME CLICK KEY WINDOW EXIT SOUND (one row of the table below)
run_case() {
  local name=$1 click=$2 key=$3 want_window=$4 want_rc=$5 sound=$6
  local dir="$work/$name" dlg dx dy dw dh win wx wy ww wh
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  xshow_start_show "$show" "$dir"
  xshow_wait_for 30 dialog_window || xshow_fail "$name: no start dialog within 30 s"
  read -r dlg dx dy dw dh < <(dialog_window)
  echo "show_e2e: $name: dialog $dw x $dh at $dx,$dy"
  if [ "$click" != - ]; then
    xshow_click_dialog "$dlg" "$dx" "$dy" "$dw" "$dh" "${click%,*}" "${click#*,}"
    sleep 0.3
  fi
  xshow_press "$dlg" "$key"
  if [ "$want_window" = - ]; then
    # No show window may appear while the program ends.
    local end
    end=$(xshow_after 5)
    while xshow_running && [ "$(xshow_now)" -lt "$end" ]; do
      show_window >/dev/null && xshow_fail "$name: a show window appeared"
      sleep 0.1
    done
    xshow_wait_exit 10 || xshow_fail "$name: the show did not end within 10 s"
  else
    xshow_wait_for 20 show_window || xshow_fail "$name: no show window within 20 s"
    xshow_mark_shown
    xshow_settle || xshow_fail "$name: the show window went away"
    read -r win wx wy ww wh < <(show_window)
    echo "show_e2e: $name: show $ww x $wh at $wx,$wy"
    case "$want_window" in
      *+*) [ "${ww}x${wh}+${wx}+${wy}" = "$want_window" ] ||
             xshow_fail "$name: window $ww x $wh at $wx,$wy does not cover the screen ($want_window)" ;;
      *) [ "${ww}x${wh}" = "$want_window" ] || xshow_fail "$name: window is $ww x $wh, not $want_window" ;;
    esac
    xshow_sleep_until 11
    check_picture "$name" "$wx" "$wy" "$ww" "$wh"
    read -r win _ < <(show_window) || xshow_fail "$name: the show window went away"
    xshow_press "$win" Escape
    xshow_wait_exit 20 || xshow_fail "$name: the show did not end within 20 s"
  fi
  [ "$rc" = "$want_rc" ] || xshow_fail "$name: exit code $rc, not $want_rc"
  if [ "$want_rc" != 0 ]; then
    ! grep -q "^show:" "$dir/stderr" || xshow_fail "$name: $(cat "$dir/stderr")"
  fi
  [ "$sound" = - ] || check_sound "$name" "$sound"
  echo "show_e2e: $name: exit code $rc"
}

# The dialog's boxes, in its dialog units: "music" at 6..58 x 18..28, "full
# screen" at 66..136 x 18..28; each is clicked near its left. WINDOW: the
# show window's size, with its place where it must cover the screen.
#        name        click  key     window        exit  sound
run_case windowed    72,23  Return  640x480       0     track
run_case cancelled   -      Escape  -             1     -
run_case fullscreen  12,23  Return  1024x768+0+0  0     silent

echo "show_e2e: 3 passed, 0 failed"
