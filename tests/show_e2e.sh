#!/usr/bin/env bash
# The real show under a private Xvfb, driven as a person would: the start
# dialog answered with the mouse and the keyboard through xdotool, the show
# watched through screenshots and heard through SDL's disk audio driver.
#
#   show_e2e.sh SHOW PROBE
#
# Runs, each bounded in time:
#   1. windowed with music: "full screen" unchecked by a click, Return; 11 s
#      later the second picture glows through the lines; Escape: exit code 0;
#      the captured audio is the track.
#   2. Escape on the dialog: exit code 1 and no show window.
#   3. full screen with music off: "music" unchecked, Return; 11 s later the
#      second picture again, now over the whole screen; Escape: exit code 0;
#      the output is silent.
set -euo pipefail

show=$(realpath "$1")
probe=$(realpath "$2")
for tool in Xvfb xdotool xwd ffmpeg; do
  command -v "$tool" >/dev/null || { echo "show_e2e: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill -9 "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# In a sanitizer build, the system's own libraries keep a few allocations to
# the end (font and D-Bus caches, GLib's type system): not the show's leaks.
cat >"$work/lsan.supp" <<'SUPP'
leak:libfontconfig.so
leak:libdbus-1.so
leak:libglib-2.0.so
leak:libgobject-2.0.so
leak:libgio-2.0.so
leak:libgtk-3.so
leak:libgdk-3.so
leak:libpango
leak:libharfbuzz.so
leak:libcairo.so
leak:libX11.so
leak:libSDL2
SUPP
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fail() {
  echo "show_e2e: FAIL: $*" >&2
  local err
  for err in "$work"/*/stderr; do
    [ -s "$err" ] && { echo "--- $err (last lines)" >&2; tail -n 30 "$err" >&2; }
  done
  exit 1
}

# ---- the display: Xvfb picks a free display number itself ---------------------
# -noreset: a server that resets when its last client leaves can refuse the
# next run's window system for a moment ("no graphical display").
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
echo "show_e2e: Xvfb on $DISPLAY"

# ---- the music: a 20 s tone at bin 12 of the 2048-point spectrum (258 Hz) -----
ffmpeg -loglevel error -f lavfi -i "sine=frequency=258:duration=20" -ac 2 -ar 44100 \
  -c:a libvorbis "$work/st_t1.ogg"
ffmpeg -loglevel error -i "$work/st_t1.ogg" -f f32le -ac 2 -ar 44100 "$work/track.raw"
read -r _ _ _ _ _ _ _ track_rms _ track_ratio < <("$probe" tone "$work/track.raw" f32 2 44100 258)
echo "show_e2e: track rms $track_rms, tone ratio $track_ratio"

# ---- helpers ------------------------------------------------------------------------
# Visible windows: "id x y width height" each.
windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ "$WIDTH" -le 1 ] && continue
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}

# window_with_class PATTERN: the first window (as `windows` prints it) whose
# WM_CLASS matches PATTERN.
window_with_class() {
  local line id
  while read -r line; do
    id=${line%% *}
    xprop -id "$id" WM_CLASS 2>/dev/null | grep -q "$1" && { echo "$line"; return 0; }
  done < <(windows)
  return 1
}

# The show's SDL window (WM_CLASS "show", "show"); the GTK dialog's is "show", "Show".
show_window() { window_with_class '"show", "show"'; }
dialog_window() { window_with_class '"Show"'; }

# wait_for SECONDS COMMAND...: retries the command every 0.1 s.
wait_for() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# A key as a person presses it: down, a short pause, up, on a focused window.
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool keydown "$2"
  sleep 0.1
  xdotool keyup "$2"
}

# A click on the dialog at a point given in dialog units of its template
# (140 units wide, 31 high), whatever the font makes of a unit.
click_dialog() {
  local id=$1 x=$2 y=$3 w=$4 h=$5 ux=$6 uy=$7
  xdotool mousemove --sync $((x + w * ux / 140)) $((y + h * uy / 31)) 2>/dev/null ||
    xdotool mousemove $((x + w * ux / 140)) $((y + h * uy / 31))
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}

start_show() {  # name
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  (cd "$dir" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" \
     exec "$show" >"$dir/stdout" 2>"$dir/stderr") &
  show_pid=$!
}

# wait_exit SECONDS: sets rc to the show's exit code, or fails after the bound.
# (Not in a subshell: only this shell can collect its child's status.)
wait_exit() {
  local tenths=$(($1 * 10))
  for _ in $(seq "$tenths"); do
    if ! kill -0 "$show_pid" 2>/dev/null; then
      rc=0
      wait "$show_pid" || rc=$?
      show_pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "the show did not end within $1 s"
}

# check_picture NAME X Y W H: the screenshot of that region is the second picture.
check_picture() {
  local name=$1
  shift
  xwd -root -silent >"$work/$name.xwd"
  "$probe" pictures "$work/$name.xwd" "$@" >"$work/$name.stats" ||
    fail "$name: the screenshot could not be measured"
  local best c1 c2 mean
  best=$(awk '$1 == "best" {print $2}' "$work/$name.stats")
  c1=$(awk '$1 == "1" {print $2}' "$work/$name.stats")
  c2=$(awk '$1 == "2" {print $2}' "$work/$name.stats")
  mean=$(awk '$1 == "mean" {print $2}' "$work/$name.stats")
  echo "show_e2e: $name: correlation with picture 2 $c2, with picture 1 $c1, best $best, mean grey $mean"
  [ "$best" = 2 ] || fail "$name: the screen looks most like picture $best, not 2"
  awk -v a="$c2" -v b="$c1" 'BEGIN { exit !(a >= 0.3 && a >= b + 0.1) }' ||
    fail "$name: picture 2 does not stand out (2: $c2, 1: $c1)"
}

# ---- run 1: windowed, with music ---------------------------------------------------
start_show windowed
wait_for 30 dialog_window >/dev/null || fail "windowed: no start dialog within 30 s"
read -r dlg dx dy dw dh < <(dialog_window)
echo "show_e2e: dialog $dw x $dh at $dx,$dy"
# "full screen" sits at units 66..136 x 18..28; click its box near the left.
click_dialog "$dlg" "$dx" "$dy" "$dw" "$dh" 72 23
sleep 0.3
press "$dlg" Return
wait_for 20 show_window >/dev/null || fail "windowed: no show window within 20 s"
shown=$(date +%s.%N)
# Going full screen may replace the first window: look again once it settles.
sleep 1
wait_for 10 show_window >/dev/null || fail "windowed: the show window went away"
read -r win wx wy ww wh < <(show_window)
echo "show_e2e: windowed show $ww x $wh at $wx,$wy"
[ "$ww" -eq 640 ] && [ "$wh" -eq 480 ] || fail "windowed: window is $ww x $wh, not 640 x 480"
sleep "$(awk -v s="$shown" -v now="$(date +%s.%N)" 'BEGIN { d = 11 - (now - s); print (d > 0 ? d : 0) }')"
check_picture windowed "$wx" "$wy" "$ww" "$wh"
read -r win _ < <(show_window) || fail "windowed: the show window went away"
press "$win" Escape
wait_exit 20
[ "$rc" = 0 ] || fail "windowed: exit code $rc after Escape, not 0"
read -r _ _ _ _ _ audible _ audible_rms _ ratio < <("$probe" tone "$work/windowed/audio.raw" f32 2 44100 258)
echo "show_e2e: windowed: heard $audible s of sound, rms $audible_rms, tone ratio $ratio"
awk -v s="$audible" 'BEGIN { exit !(s >= 8) }' || fail "windowed: only $audible s of sound"
awk -v a="$audible_rms" -v t="$track_rms" 'BEGIN { exit !(a > 0.9 * t && a < 1.1 * t) }' ||
  fail "windowed: captured rms $audible_rms, the track's $track_rms"
awk -v r="$ratio" 'BEGIN { exit !(r > 1000) }' || fail "windowed: no tone at 258 Hz (ratio $ratio)"

# ---- run 2: Escape on the dialog --------------------------------------------------
start_show cancelled
wait_for 30 dialog_window >/dev/null || fail "cancelled: no start dialog within 30 s"
read -r dlg _ < <(dialog_window)
press "$dlg" Escape
# No show window may appear while the program ends.
for _ in $(seq 50); do
  show_window >/dev/null && fail "cancelled: a show window appeared"
  kill -0 "$show_pid" 2>/dev/null || break
  sleep 0.1
done
wait_exit 10
[ "$rc" = 1 ] || fail "cancelled: exit code $rc after Escape on the dialog, not 1"
[ ! -s "$work/cancelled/stderr" ] || ! grep -q "^show:" "$work/cancelled/stderr" ||
  fail "cancelled: $(cat "$work/cancelled/stderr")"
echo "show_e2e: cancelled: exit code 1, no show window"

# ---- run 3: full screen, music off ---------------------------------------------------
start_show fullscreen
wait_for 30 dialog_window >/dev/null || fail "fullscreen: no start dialog within 30 s"
read -r dlg dx dy dw dh < <(dialog_window)
# "music" sits at units 6..58 x 18..28.
click_dialog "$dlg" "$dx" "$dy" "$dw" "$dh" 12 23
sleep 0.3
press "$dlg" Return
wait_for 20 show_window >/dev/null || fail "fullscreen: no show window within 20 s"
shown=$(date +%s.%N)
# Going full screen may replace the first window: look again once it settles.
sleep 1
wait_for 10 show_window >/dev/null || fail "fullscreen: the show window went away"
read -r win wx wy ww wh < <(show_window)
echo "show_e2e: full-screen show $ww x $wh at $wx,$wy"
[ "$wx" -eq 0 ] && [ "$wy" -eq 0 ] && [ "$ww" -eq 1024 ] && [ "$wh" -eq 768 ] ||
  fail "fullscreen: window $ww x $wh at $wx,$wy does not cover the 1024 x 768 screen"
sleep "$(awk -v s="$shown" -v now="$(date +%s.%N)" 'BEGIN { d = 11 - (now - s); print (d > 0 ? d : 0) }')"
check_picture fullscreen 0 0 1024 768
read -r win _ < <(show_window) || fail "fullscreen: the show window went away"
press "$win" Escape
wait_exit 20
[ "$rc" = 0 ] || fail "fullscreen: exit code $rc after Escape, not 0"
read -r _ _ _ _ _ audible _ audible_rms _ _ < <("$probe" tone "$work/fullscreen/audio.raw" f32 2 44100 258)
echo "show_e2e: fullscreen: heard $audible s of sound (music off)"
awk -v s="$audible" 'BEGIN { exit !(s < 0.1) }' || fail "fullscreen: music off, yet $audible s heard"

echo "show_e2e: 3 passed, 0 failed"
