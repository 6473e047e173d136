#!/usr/bin/env bash
# The faults a user can meet, met by the real show: its music file missing or
# broken in every way, no sound device or one that goes away, no display, one
# that refuses us or every mode, or one that goes away in the dialog or the
# show, the start dialog that cannot be shown, and the window losing focus,
# hidden, asked to close or destroyed by another program. Each case runs the built
# program under a private Xvfb, answers its dialog with xdotool, listens
# through SDL's disk audio driver and looks through screenshots.
#
#   hardening_show.sh SHOW PROBE XCLIENT
#     SHOW     the show executable
#     PROBE    show_e2e_probe (measures screenshots and captured sound)
#     XCLIENT  hardening_xclient (close requests, destroying a window,
#              screenshot comparison)
#
# As root, it runs itself in a private mount namespace, where a small tmpfs
# can fill up under the sound device; "nobody" opens the unreadable file.
# Prints one line per case and "N passed, M failed" at the end.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 SHOW PROBE XCLIENT" >&2
  exit 2
fi
if [ "$(id -u)" = 0 ] && [ -z "${HARDENING_PRIVATE_MOUNTS:-}" ] &&
   unshare -m --propagation private true 2>/dev/null; then
  HARDENING_PRIVATE_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

show=$(realpath "$1")
probe=$(realpath "$2")
xclient=$(realpath "$3")
export XSHOW_NAME=hardening_show
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need Xvfb xauth xdotool xwd xprop xlogo ffmpeg
xshow_lsan

work=$(mktemp -d)
chmod 755 "$work"
pids=()       # everything else started here, ended at exit
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  mountpoint -q "$work/disk" 2>/dev/null && umount "$work/disk"
  rm -rf "$work"
}
xshow_at_exit cleanup

# A login session has one; without it, SDL's Wayland probe complains on
# standard error when there is no display at all.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export HOME="$work"

passed=0
failed=0
failures=()
case_name=""
pass() { passed=$((passed + 1)); echo "hardening_show: ok   $case_name${1:+: $1}"; }
fail() {
  failed=$((failed + 1))
  failures+=("$case_name")
  echo "hardening_show: FAIL $case_name: $*"
  local err="$work/$case_name/stderr"
  [ -s "$err" ] && { echo "--- its standard error:"; tail -n 20 "$err"; }
  return 1
}

xserver_start DISPLAY 1024x768x24 || exit 1
export DISPLAY

# ---- tracks: a tone at spectrum bin 12 (258 Hz), which the show's level reads ----
tone() {  # OUT SECONDS RATE CHANNELS [CODEC]
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=258:sample_rate=$3:duration=$2" \
    -ac "$4" -c:a "${5:-libvorbis}" -f ogg "$1"
}
# The tone for SECONDS, then silence to 40 s: the level drops to 0 when the
# tone ends, and so the picture stands still (when the spectrum follows).
tone_then_silence() {  # OUT SECONDS
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "aevalsrc=if(lt(t\,$2)\,0.25*sin(2*PI*258*t)\,0):s=44100:d=40" -ac 2 -c:a libvorbis "$1"
}
tracks="$work/tracks"
mkdir -p "$tracks"
tone "$tracks/six.ogg" 6 44100 2
tone "$tracks/mono22050.ogg" 4 22050 1
tone "$tracks/surround48000.ogg" 4 48000 6
tone "$tracks/opus.ogg" 2 48000 2 libopus
tone "$tracks/flac.ogg" 2 44100 2 flac
tone_then_silence "$tracks/fading.ogg" 6
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=258:duration=2" "$tracks/wave.wav"
size=$(stat -c %s "$tracks/six.ogg")
head -c $((size / 2)) "$tracks/six.ogg" >"$tracks/truncated.ogg"
cp "$tracks/six.ogg" "$tracks/damaged.ogg"
# 1 KB of noise at 40 % of the file: a page or two lost in the middle.
head -c 1024 /dev/urandom |
  dd of="$tracks/damaged.ogg" bs=1 seek=$((size * 4 / 10)) conv=notrunc status=none

# ---- helpers --------------------------------------------------------------------
running() { xshow_running; }
# start_show [-u NAME] [ENV=VALUE...]: in $work/$case_name, with SDL's disk
# audio there, as $run_as when the case says so.
start_show() {
  # shellcheck disable=SC2086  # run_as: a command and its arguments
  xshow_start_show "$show" "$work/$case_name" "$@" ${run_as:-}
}
# The dialog, answered with Return; then the show's window.
through_dialog() {
  xshow_wait_for 40 dialog_window || { fail "no start dialog within 40 s"; return 1; }
  local dlg _
  read -r dlg _ < <(dialog_window)
  xshow_press "$dlg" Return
  xshow_wait_for 30 show_window || { fail "no show window within 30 s of the dialog"; return 1; }
  xshow_mark_shown
  settle
}
settle() { xshow_settle || { fail "the show window went away"; return 1; }; }
# Escape on the show's window; it must end with exit code 0.
end_with_escape() {
  local win _
  read -r win _ < <(show_window) || { fail "the show window went away"; return 1; }
  xshow_press "$win" Escape
  xshow_wait_exit 30 || { fail "the show did not end within 30 s of Escape"; return 1; }
  [ "$rc" = 0 ] || { fail "exit code $rc after Escape, not 0"; return 1; }
  clean_stderr
}
clean_stderr() {  # no message of the show's, no sanitizer report
  local err="$work/$case_name/stderr"
  if grep -qE '^show:|AddressSanitizer|LeakSanitizer|runtime error:' "$err"; then
    fail "unexpected output on standard error"
    return 1
  fi
}
heard() {  # seconds of sound the disk driver captured; ratio: tone at 258 Hz
  local raw="$work/$case_name/audio.raw"
  [ -s "$raw" ] || { echo "0 0"; return; }
  local audible ratio
  read -r _ _ _ _ _ audible _ _ _ ratio < <("$probe" tone "$raw" f32 2 44100 258)
  echo "$audible $ratio"
}
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }
# Two screenshots DELAY seconds apart: 0 when the picture stood still inside
# the frame (its border rows, where lines are never filtered away, left out).
screen_still() {  # DELAY
  xshow_screenshot "$work/$case_name/a.xwd"
  sleep "$1"
  xshow_screenshot "$work/$case_name/b.xwd"
  "$xclient" same "$work/$case_name/a.xwd" "$work/$case_name/b.xwd" 16 16 992 736
}
new_case() {
  case_name=$1
  mkdir -p "$work/$case_name"
  chmod 777 "$work/$case_name"
  run_as=""
}
# as_nobody: the case's show runs as nobody when this is root (permission
# bits do not stop root); false when it cannot.
as_nobody() {
  [ "$(id -u)" = 0 ] || return 0
  setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null || return 1
  run_as="setpriv --reuid=65534 --regid=65534 --clear-groups"
}

# ---- the music file ---------------------------------------------------------------
# music_case SECONDS MIN MAX: the show starts (the dialog comes, whatever the
# file), plays SECONDS, ends with Escape and exit code 0, and MIN..MAX seconds
# of the tone were heard. The case's file is set up beforehand.
music_case() {
  local seconds=$1 lo=$2 hi=$3
  start_show
  through_dialog || return
  xshow_sleep_until "$seconds"
  running || { fail "the show ended by itself"; return; }
  end_with_escape || return
  local audible ratio
  read -r audible ratio < <(heard)
  between "$audible" "$lo" "$hi" || { fail "heard $audible s of sound, not $lo..$hi s"; return; }
  if [ "$hi" != 0 ]; then
    awk -v r="$ratio" 'BEGIN { exit !(r > 1000) }' ||
      { fail "the sound is not the 258 Hz tone (ratio $ratio): played at the wrong speed?"; return; }
  fi
  pass "heard $audible s"
}

# No track at all: the whole timeline runs silently. At level 0 the filter
# re-imposes the whole picture every frame, so 11 s in the screen is picture 2,
# standing still.
new_case missing
start_show
if through_dialog; then
  xshow_sleep_until 11
  xshow_screenshot "$work/missing/shot.xwd"
  "$probe" pictures "$work/missing/shot.xwd" 0 0 1024 768 >"$work/missing/stats"
  best=$(awk '$1 == "best" {print $2}' "$work/missing/stats")
  c2=$(awk '$1 == "2" {print $2}' "$work/missing/stats")
  if [ "$best" != 2 ] || ! between "$c2" 0.9 1; then
    fail "11 s in, the screen is not picture 2 (best $best, correlation $c2)"
  elif ! screen_still 0.5; then
    fail "without music the picture does not stand still"
  elif end_with_escape; then
    read -r audible _ < <(heard)
    if between "$audible" 0 0; then pass "picture 2 at 11 s, standing still, silent"
    else fail "heard $audible s"; fi
  fi
fi

# The music file, case by case: SETUP (shell, in the case's folder; false:
# the case is skipped), then music_case's SECONDS MIN MAX. Truncated: the
# first half of the 6 s tone; damaged: stopping at the damage would give
# 2.4 s at most; padded: the 6 s tone followed by a gigabyte of zeros, which
# must not hold up the dialog (a search for the track's end through them
# takes hours).
#  name           | setup                                                    | seconds min max
music_table=(
  "empty          | : >st_t1.ogg                                             | 1.5 0 0"
  "directory      | mkdir st_t1.ogg                                          | 1.5 0 0"
  "pipe           | mkfifo st_t1.ogg                                         | 1.5 0 0"
  "device         | ln -s /dev/zero st_t1.ogg                                | 1.5 0 0"
  "text           | printf 'not music\n%.0s' \$(seq 500) >st_t1.ogg          | 1.5 0 0"
  "wav            | cp \"\$tracks/wave.wav\" st_t1.ogg                         | 1.5 0 0"
  "ogg-opus       | cp \"\$tracks/opus.ogg\" st_t1.ogg                         | 1.5 0 0"
  "ogg-flac       | cp \"\$tracks/flac.ogg\" st_t1.ogg                         | 1.5 0 0"
  "unreadable     | cp \"\$tracks/six.ogg\" st_t1.ogg && chmod 000 st_t1.ogg && as_nobody | 1.5 0 0"
  "truncated      | cp \"\$tracks/truncated.ogg\" st_t1.ogg                    | 5 2 3.6"
  "damaged        | cp \"\$tracks/damaged.ogg\" st_t1.ogg                      | 7.5 3.5 6.1"
  "mono-22050     | cp \"\$tracks/mono22050.ogg\" st_t1.ogg                    | 5.5 3.8 4.1"
  "surround-48000 | cp \"\$tracks/surround48000.ogg\" st_t1.ogg                | 5.5 3.8 4.1"
  "padded-to-1g   | cp \"\$tracks/six.ogg\" st_t1.ogg && truncate -s 1G st_t1.ogg | 7.5 5.8 6.1"
)
for row in "${music_table[@]}"; do
  IFS='|' read -r name setup limits <<<"$row"
  new_case "${name// /}"
  set_up=0
  cd "$work/$case_name" && eval "$setup" || set_up=1
  cd "$work" || exit 1
  if [ "$set_up" = 0 ]; then
    # shellcheck disable=SC2086  # limits: three numbers
    music_case $limits
  else
    skip_case hardening_show "$case_name" "its set-up cannot be had here"
  fi
done

# ---- the sound device ---------------------------------------------------------------
# sound_follows: the picture moves while the tone plays and stands still once
# the track is silent (6 s in): the spectrum follows the track. A spectrum
# that stopped, or a clock that stopped with the device, keeps it moving.
sound_follows() {
  xshow_sleep_until 2.5
  screen_still 0.4 && { fail "the picture stands still while the tone plays"; return 1; }
  xshow_sleep_until 8
  screen_still 0.4 || { fail "the picture still moves after the tone ended"; return 1; }
}

new_case no-sound-device
cp "$tracks/fading.ogg" "$work/no-sound-device/st_t1.ogg"
start_show SDL_AUDIODRIVER=nonexistent
if through_dialog && sound_follows && end_with_escape; then pass "the spectrum followed the track"; fi

# The disk driver's file on a tmpfs of its own, filled up 3 s into the show:
# the device fails at its next write, as a card does when it is unplugged.
# Without a private mount namespace, /dev/full takes the device at once.
new_case device-lost
cp "$tracks/fading.ogg" "$work/device-lost/st_t1.ogg"
mkdir -p "$work/disk"
if [ -n "${HARDENING_PRIVATE_MOUNTS:-}" ] && mount -t tmpfs -o size=64m hardening "$work/disk"; then
  start_show SDL_DISKAUDIOFILE="$work/disk/audio.raw"
  if through_dialog; then
    xshow_sleep_until 3
    head -c 80M /dev/zero >"$work/disk/filler" 2>/dev/null
    before=$(stat -c %s "$work/disk/audio.raw")
    sleep 1
    after=$(stat -c %s "$work/disk/audio.raw")
    if [ "$before" != "$after" ] || [ "$before" -lt 100000 ]; then
      fail "the device did not fail with its disk full ($before then $after bytes)"
    elif sound_follows && end_with_escape; then
      pass "lost 3 s in with $before bytes played; the spectrum followed the track"
    fi
  fi
  umount "$work/disk"
else
  start_show SDL_DISKAUDIOFILE=/dev/full
  if through_dialog && sound_follows && end_with_escape; then
    pass "lost at once (/dev/full); the spectrum followed the track"
  fi
fi

# ---- the window -------------------------------------------------------------------
# Full screen: a close request does not end the show; hidden and shown again
# it goes on; when another window takes the focus the full-screen show
# presents nothing (the screen stands still), and with the focus back it moves.
new_case window
tone "$work/window/st_t1.ogg" 30 44100 2
start_show
if through_dialog; then
  read -r win _ < <(show_window)
  xshow_sleep_until 1.5
  "$xclient" close "$win"
  sleep 1
  if ! running || ! show_window >/dev/null; then
    fail "a close request ended the show"
  else
    xdotool windowunmap "$win"
    sleep 1
    running || fail "hiding the window ended the show"
    xdotool windowmap "$win"
    sleep 0.5
    read -r win _ < <(show_window)
    xlogo -geometry 120x120+20+20 &
    logo=$!
    pids+=("$logo")
    if ! xshow_wait_for 10 xshow_with_class '"xlogo"'; then
      fail "xlogo did not start"
    else
      read -r other _ < <(xshow_with_class '"xlogo"')
      xshow_focus "$other"
      sleep 0.5
      if ! screen_still 0.6; then
        fail "the full-screen show went on presenting without the focus"
      else
        xshow_focus "$win"
        sleep 0.5
        if screen_still 0.4; then
          fail "the show does not present again with the focus back"
        elif end_with_escape; then
          pass "close request ignored, hidden and shown, inactive presents nothing"
        fi
      fi
    fi
    kill "$logo" 2>/dev/null
  fi
fi

# ---- the dialog and the display ------------------------------------------------------
# GTK cannot open its display (no Wayland here): no dialog, and the show starts
# with the defaults, full screen with music.
new_case no-dialog
tone "$work/no-dialog/st_t1.ogg" 4 44100 2
start_show GDK_BACKEND=wayland
if xshow_wait_for 40 show_window; then
  xshow_mark_shown
  settle
  read -r _ wx wy ww wh < <(show_window)
  if dialog_window >/dev/null; then
    fail "a dialog is shown"
  elif [ "$wx $wy $ww $wh" != "0 0 1024 768" ]; then
    fail "the show is not full screen ($ww x $wh at $wx,$wy)"
  else
    xshow_sleep_until 3
    if end_with_escape; then
      read -r audible _ < <(heard)
      if between "$audible" 1 4.1; then pass "full screen with music, heard $audible s"
      else fail "music on by default, yet $audible s heard"; fi
    fi
  fi
else
  fail "no show window within 40 s without the dialog"
fi

# The display fails the show, or goes away under it: within 20 s, its exit
# code and exactly one line on standard error saying so (Xlib's and GTK's
# own complaints would be more lines). DISPLAY: none, unreachable, an 8-bit
# palettised server (no mode the show can draw in, full screen or windowed:
# "full screen" unchecked in the dialog by a click on its box, at dialog
# units 72,23 of 140x31), a server that refuses us (it wants a cookie we do
# not have), or a server of the case's own that can be killed. DIALOG: "-"
# none expected, "wait" shown and left, or the keys (and click) that answer
# it. THEN, once the dialog or the show's window is there: the server killed,
# the window destroyed by another client, or our connection killed (xkill).
#  name                     | display     | dialog       | then           | exit | standard error, its one line
display_table=(
  "no-display-unset         | none        | -            | -              | 2    | ^show: cannot open the display: "
  "no-display-unreachable   | unreachable | -            | -              | 2    | ^show: cannot open the display: "
  "display-refuses-us       | refusing    | -            | -              | 2    | ^show: cannot open the display: "
  "8-bit-display-fullscreen | 8-bit       | Return       | -              | 2    | ^show: cannot open the display: "
  "8-bit-display-windowed   | 8-bit       | 72,23 Return | -              | 2    | ^show: cannot open the display: "
  "display-lost-in-dialog   | own         | wait         | kill-server    | 3    | ^show: lost the display: "
  "display-lost-in-show     | own         | Return       | kill-server    | 3    | ^show: lost the display: "
  "connection-killed        | own         | Return       | kill-client    | 3    | ^show: lost the display: "
  "window-destroyed         | own         | Return       | destroy-window | 3    | ^show: lost the display: "
)
eight=""
refusing=""
own=""
for row in "${display_table[@]}"; do
  IFS='|' read -r name display dialog after want_rc want_line <<<"$row"
  new_case "${name// /}"
  read -r display <<<"$display"
  read -r after <<<"$after"
  read -r click key <<<"$dialog"
  [ -z "$key" ] && { key=$click; click=-; }
  want_rc=${want_rc// /}
  want_line=${want_line# }
  shown_display=$DISPLAY
  case "$display" in
    none) env_args=(-u DISPLAY) ;;
    unreachable) env_args=("DISPLAY=:$((${DISPLAY#:} + 100))") ;;
    8-bit)
      if [ -z "$eight" ] && ! xserver_start eight 1024x768x8; then
        skip_case hardening_show "$case_name" "Xvfb would not start at depth 8"
        continue
      fi
      shown_display=$eight ;;
    refusing)
      if [ -z "$refusing" ]; then
        # The server's cookie, which the show is not given.
        : >"$work/server.auth"
        xauth -q -f "$work/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
        if ! xserver_start refusing 1024x768x24 -auth "$work/server.auth"; then
          skip_case hardening_show "$case_name" "Xvfb would not start with -auth"
          continue
        fi
      fi
      shown_display=$refusing ;;
    own)
      if ! xserver_start own 1024x768x24; then
        fail "Xvfb did not start"
        continue
      fi
      shown_display=$own ;;
  esac
  [ "$display" != none ] && [ "$display" != unreachable ] && env_args=("DISPLAY=$shown_display")
  start_show "${env_args[@]}" XAUTHORITY="$work/no-cookies" SDL_AUDIODRIVER=dummy
  if [ "$key" != - ]; then
    if ! DISPLAY=$shown_display xshow_wait_for 40 dialog_window; then
      fail "no start dialog within 40 s"
      xshow_wait_exit 1
      [ "$display" = own ] && xserver_kill "$own"
      continue
    fi
    read -r dlg dx dy dw dh < <(DISPLAY=$shown_display dialog_window)
    if [ "$click" != - ]; then
      DISPLAY=$shown_display xshow_click_dialog "$dlg" "$dx" "$dy" "$dw" "$dh" "${click%,*}" "${click#*,}"
      sleep 0.3
    fi
    [ "$key" != wait ] && DISPLAY=$shown_display xshow_press "$dlg" "$key"
  fi
  if [ "$after" != - ]; then
    win=""
    if [ "$key" = wait ]; then
      sleep 0.5
    elif DISPLAY=$shown_display xshow_wait_for 30 show_window; then
      sleep 1.5
      read -r win _ < <(DISPLAY=$shown_display show_window)
    fi
    if [ "$key" != wait ] && [ -z "$win" ]; then
      fail "no show window within 30 s of the dialog"
      xshow_wait_exit 1
      xserver_kill "$own"
      continue
    fi
    case "$after" in
      kill-server) xserver_kill "$own" ;;
      kill-client) DISPLAY=$shown_display xdotool windowkill "$win" ;;
      destroy-window) DISPLAY=$shown_display "$xclient" destroy "$win" ;;
    esac
  fi
  err="$work/$case_name/stderr"
  if ! xshow_wait_exit 20; then
    fail "the show did not end within 20 s"
  elif [ "$rc" != "$want_rc" ]; then
    fail "exit code $rc, not $want_rc"
  elif [ "$(xshow_own_lines "$err" | wc -l)" != 1 ] || ! grep -q "$want_line" "$err"; then
    fail "standard error is not one line '$want_line...'"
  else
    pass "exit code $rc: $(xshow_own_lines "$err")"
  fi
  [ "$display" = own ] && xserver_kill "$own"
done

# ---- an X server that resets when its last client leaves ----------------------------
# Xvfb without -noreset, as many kiosk and xinit set-ups run: whoever
# connects while it resets is refused. Each start's first connection meets
# the reset that the last one (or this script's own xdotool) left behind, and
# the show's second connection must not make one: the start dialog comes,
# Return, the show's window, Escape, exit code 0, every time. The load: the
# server, the show and three busy loops share one processor.
new_case display-resets
resetting=""
cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[-,].*//')
tone "$work/display-resets/st_t1.ogg" 4 44100 2
printf '#!/bin/sh\nexec taskset -c %s Xvfb "$@"\n' "${cpu:-0}" >"$work/pinned-xvfb"
chmod +x "$work/pinned-xvfb"
if [ -z "$cpu" ] || ! XSHOW_RESET=1 XSHOW_SERVER="$work/pinned-xvfb" xserver_start resetting 1024x768x24; then
  skip_case hardening_show "$case_name" "no Xvfb on one processor of its own (taskset)"
else
  load=()
  for _ in 1 2 3; do taskset -c "$cpu" bash -c 'while :; do :; done' & load+=($!); done
  pids+=("${load[@]}")
  shown_or_ended() { DISPLAY=$resetting show_window || ! running; }
  run_as="taskset -c $cpu"
  starts=8
  good=0
  for i in $(seq "$starts"); do
    # As a kiosk or xinit session starts it: no login session's runtime folder.
    start_show -u XDG_RUNTIME_DIR "DISPLAY=$resetting" SDL_AUDIODRIVER=dummy
    # Nobody else connects while the show makes its connections.
    sleep 1.5
    if ! DISPLAY=$resetting xshow_wait_for 40 dialog_window; then
      xshow_wait_exit 5
      echo "hardening_show: display-resets: start $i: no dialog (exit code ${rc:-none})"
      continue
    fi
    read -r dlg _ < <(DISPLAY=$resetting dialog_window)
    DISPLAY=$resetting xshow_press "$dlg" Return
    if xshow_wait_for 30 shown_or_ended && running; then
      sleep 0.5
      read -r win _ < <(DISPLAY=$resetting show_window)
      DISPLAY=$resetting xshow_press "$win" Escape
    fi
    if ! xshow_wait_exit 30; then
      echo "hardening_show: display-resets: start $i: did not end"
    elif [ "$rc" != 0 ]; then
      echo "hardening_show: display-resets: start $i: exit code $rc: $(grep '^show:' "$work/$case_name/stderr")"
    else
      good=$((good + 1))
    fi
  done
  kill "${load[@]}" 2>/dev/null
  if [ "$good" = "$starts" ]; then pass "$starts of $starts starts played and ended with Escape"
  else fail "$good of $starts starts played and ended with Escape"; fi
  xserver_kill "$resetting"
fi

echo "hardening_show: $passed passed, $failed failed${failures[*]:+ (${failures[*]})}"
[ "$failed" = 0 ]
