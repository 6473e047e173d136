#!/usr/bin/env bash
# The faults a user can meet, met by the real show: its music file missing or
# broken in every way, no sound device or one that goes away, no display or
# one that refuses every mode, the start dialog that cannot be shown, and the
# window losing focus, hidden or asked to close. Each case runs the built
# program under a private Xvfb, answers its dialog with xdotool, listens
# through SDL's disk audio driver and looks through screenshots.
#
#   hardening_show.sh SHOW PROBE XCLIENT
#     SHOW     the show executable
#     PROBE    show_e2e_probe (measures screenshots and captured sound)
#     XCLIENT  hardening_xclient (close requests, screenshot comparison)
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
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool xwd xlogo ffmpeg; do
  command -v "$tool" >/dev/null || { echo "hardening_show: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
chmod 755 "$work"
pids=()       # everything started here, ended at exit
show_pid=""
cleanup() {
  local pid
  [ -n "$show_pid" ] && kill -9 "$show_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  mountpoint -q "$work/disk" 2>/dev/null && umount "$work/disk"
  rm -rf "$work"
}
trap cleanup EXIT

# In a sanitizer build the leak checker is told about the system libraries'
# caches (tests/hardening_lsan.supp), unless the caller said otherwise.
case "${LSAN_OPTIONS:-}" in
  *suppressions=*) ;;
  *) export LSAN_OPTIONS="suppressions=$here/hardening_lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" ;;
esac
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

# ---- displays -----------------------------------------------------------------
start_xvfb() {  # DEPTH VARIABLE: the display's number goes into VARIABLE
  local file="$work/display$1" _
  # Its output goes to files: nothing of it may hold a pipe of this shell.
  # -noreset: a server that resets when its last client leaves refuses the
  # next show for a moment while it does.
  Xvfb -displayfd 3 -screen 0 "1024x768x$1" -nolisten tcp -noreset 3>"$file" >/dev/null \
    2>"$work/xvfb$1.log" &
  pids+=("$!")
  for _ in $(seq 100); do
    if [ -s "$file" ]; then
      printf -v "$2" '%s' "$(head -n1 "$file")"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
start_xvfb 24 number || { echo "hardening_show: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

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
windows() {  # visible windows: "id x y width height"
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ "$WIDTH" -le 1 ] && continue
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}
with_class() {  # CLASS-PATTERN: the first visible window of that WM_CLASS
  local line
  while read -r line; do
    xprop -id "${line%% *}" WM_CLASS 2>/dev/null | grep -q "$1" && { echo "$line"; return 0; }
  done < <(windows)
  return 1
}
show_window() { with_class '"show", "show"'; }
dialog_window() { with_class '"show", "Show"'; }
wait_for() {  # SECONDS COMMAND...: retries every 0.1 s
  local tenths=$(($1 * 10)) _
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}
press() {  # WINDOW KEY, as a person presses it
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool keydown "$2"
  sleep 0.1
  xdotool keyup "$2"
}
running() { [ -n "$show_pid" ] && kill -0 "$show_pid" 2>/dev/null; }
# start_show [ENV=VALUE...]: in $work/$case_name, with SDL's disk audio there.
start_show() {
  local dir="$work/$case_name"
  (cd "$dir" && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" "$@" \
     ${run_as:-} "$show" >"$dir/stdout" 2>"$dir/stderr") &
  show_pid=$!
}
# wait_exit SECONDS: rc = the show's exit code; false when it did not end.
wait_exit() {
  local tenths=$(($1 * 10)) _
  for _ in $(seq "$tenths"); do
    if ! running; then
      rc=0
      wait "$show_pid" || rc=$?
      show_pid=""
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$show_pid" 2>/dev/null
  wait "$show_pid" 2>/dev/null
  show_pid=""
  return 1
}
# The dialog, answered with Return; then the show's window.
through_dialog() {
  wait_for 40 dialog_window || { fail "no start dialog within 40 s"; return 1; }
  local dlg _
  read -r dlg _ < <(dialog_window)
  press "$dlg" Return
  wait_for 30 show_window || { fail "no show window within 30 s of the dialog"; return 1; }
  shown=$(date +%s.%N)
  settle
}
# Going full screen may replace the first window: look again once it settles.
settle() {
  sleep 1
  wait_for 10 show_window || { fail "the show window went away"; return 1; }
}
sleep_until() {  # SECONDS after the show window appeared
  sleep "$(awk -v s="$shown" -v now="$(date +%s.%N)" -v t="$1" \
    'BEGIN { d = t - (now - s); print (d > 0 ? d : 0) }')"
}
# Escape on the show's window; it must end with exit code 0.
end_with_escape() {
  local win _
  read -r win _ < <(show_window) || { fail "the show window went away"; return 1; }
  press "$win" Escape
  wait_exit 30 || { fail "the show did not end within 30 s of Escape"; return 1; }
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
  xwd -root -silent >"$work/$case_name/a.xwd"
  sleep "$1"
  xwd -root -silent >"$work/$case_name/b.xwd"
  "$xclient" same "$work/$case_name/a.xwd" "$work/$case_name/b.xwd" 16 16 992 736
}
new_case() {
  case_name=$1
  mkdir -p "$work/$case_name"
  chmod 777 "$work/$case_name"
  run_as=""
}

# ---- the music file ---------------------------------------------------------------
# music_case SECONDS MIN MAX: the show starts (the dialog comes, whatever the
# file), plays SECONDS, ends with Escape and exit code 0, and MIN..MAX seconds
# of the tone were heard. The case's file is set up beforehand.
music_case() {
  local seconds=$1 lo=$2 hi=$3
  start_show
  through_dialog || return
  sleep_until "$seconds"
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
  sleep_until 11
  xwd -root -silent >"$work/missing/shot.xwd"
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

new_case empty; : >"$work/empty/st_t1.ogg"; music_case 1.5 0 0
new_case directory; mkdir "$work/directory/st_t1.ogg"; music_case 1.5 0 0
new_case pipe; mkfifo "$work/pipe/st_t1.ogg"; music_case 1.5 0 0
new_case device; ln -s /dev/zero "$work/device/st_t1.ogg"; music_case 1.5 0 0
new_case text; printf 'not music\n%.0s' $(seq 500) >"$work/text/st_t1.ogg"; music_case 1.5 0 0
new_case wav; cp "$tracks/wave.wav" "$work/wav/st_t1.ogg"; music_case 1.5 0 0
new_case ogg-opus; cp "$tracks/opus.ogg" "$work/ogg-opus/st_t1.ogg"; music_case 1.5 0 0
new_case ogg-flac; cp "$tracks/flac.ogg" "$work/ogg-flac/st_t1.ogg"; music_case 1.5 0 0
new_case unreadable
cp "$tracks/six.ogg" "$work/unreadable/st_t1.ogg"
chmod 000 "$work/unreadable/st_t1.ogg"
if [ "$(id -u)" = 0 ]; then
  # Permission bits do not stop root: the show runs as nobody here.
  if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    run_as="setpriv --reuid=65534 --regid=65534 --clear-groups"
    music_case 1.5 0 0
  else
    echo "hardening_show: skip unreadable: cannot run as nobody"
  fi
else
  music_case 1.5 0 0
fi
new_case truncated; cp "$tracks/truncated.ogg" "$work/truncated/st_t1.ogg"; music_case 5 2 3.6
# Stopping at the damage would give 2.4 s at most.
new_case damaged; cp "$tracks/damaged.ogg" "$work/damaged/st_t1.ogg"; music_case 7.5 3.5 6.1
new_case mono-22050; cp "$tracks/mono22050.ogg" "$work/mono-22050/st_t1.ogg"; music_case 5.5 3.8 4.1
new_case surround-48000; cp "$tracks/surround48000.ogg" "$work/surround-48000/st_t1.ogg"
music_case 5.5 3.8 4.1

# ---- the sound device ---------------------------------------------------------------
# sound_follows: the picture moves while the tone plays and stands still once
# the track is silent (6 s in): the spectrum follows the track. A spectrum
# that stopped, or a clock that stopped with the device, keeps it moving.
sound_follows() {
  sleep_until 2.5
  screen_still 0.4 && { fail "the picture stands still while the tone plays"; return 1; }
  sleep_until 8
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
    sleep_until 3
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
  sleep_until 1.5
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
    if ! wait_for 10 with_class '"xlogo"'; then
      fail "xlogo did not start"
    else
      read -r other _ < <(with_class '"xlogo"')
      xdotool windowfocus --sync "$other" 2>/dev/null || xdotool windowfocus "$other"
      sleep 0.5
      if ! screen_still 0.6; then
        fail "the full-screen show went on presenting without the focus"
      else
        xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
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
if wait_for 40 show_window; then
  shown=$(date +%s.%N)
  settle
  read -r _ wx wy ww wh < <(show_window)
  if dialog_window >/dev/null; then
    fail "a dialog is shown"
  elif [ "$wx $wy $ww $wh" != "0 0 1024 768" ]; then
    fail "the show is not full screen ($ww x $wh at $wx,$wy)"
  else
    sleep_until 3
    if end_with_escape; then
      read -r audible _ < <(heard)
      if between "$audible" 1 4.1; then pass "full screen with music, heard $audible s"
      else fail "music on by default, yet $audible s heard"; fi
    fi
  fi
else
  fail "no show window within 40 s without the dialog"
fi

# The show gave up on the display: within 20 s, exit code 2 and exactly one
# line on standard error saying so.
expect_display_failure() {
  if ! wait_exit 20; then
    fail "the show did not end within 20 s"
  elif [ "$rc" != 2 ]; then
    fail "exit code $rc, not 2"
  elif [ "$(wc -l <"$dir/stderr")" != 1 ] || ! grep -q '^show: cannot open the display: ' "$dir/stderr"; then
    fail "standard error is not one line 'show: cannot open the display: ...'"
  else
    pass "exit code 2: $(cat "$dir/stderr")"
  fi
}

# No display at all: no dialog can be shown either, the display cannot open:
# exit code 2 and one line on standard error saying so, at once.
for what in unset unreachable; do
  new_case "no-display-$what"
  dir="$work/$case_name"
  if [ "$what" = unset ]; then
    (cd "$dir" && exec env -u DISPLAY SDL_AUDIODRIVER=dummy "$show" >"$dir/stdout" 2>"$dir/stderr") &
  else
    (cd "$dir" && exec env DISPLAY=:$((number + 100)) SDL_AUDIODRIVER=dummy "$show" \
       >"$dir/stdout" 2>"$dir/stderr") &
  fi
  show_pid=$!
  expect_display_failure
done

# An 8-bit palettised display: no mode the show can draw in, full screen or
# windowed ("full screen" unchecked in the dialog by a click on its box, at
# dialog units 72,23 of 140x31).
if start_xvfb 8 eight; then
  for mode in fullscreen windowed; do
    new_case "8-bit-display-$mode"
    dir="$work/$case_name"
    (cd "$dir" && exec env DISPLAY=":$eight" SDL_AUDIODRIVER=dummy "$show" \
       >"$dir/stdout" 2>"$dir/stderr") &
    show_pid=$!
    if ! DISPLAY=":$eight" wait_for 40 dialog_window; then
      fail "no start dialog within 40 s"
      wait_exit 1
      continue
    fi
    read -r dlg dx dy dw dh < <(DISPLAY=":$eight" dialog_window)
    if [ "$mode" = windowed ]; then
      DISPLAY=":$eight" xdotool mousemove --sync $((dx + dw * 72 / 140)) $((dy + dh * 23 / 31))
      DISPLAY=":$eight" xdotool mousedown 1
      sleep 0.1
      DISPLAY=":$eight" xdotool mouseup 1
      sleep 0.3
    fi
    DISPLAY=":$eight" press "$dlg" Return
    expect_display_failure
  done
else
  echo "hardening_show: skip 8-bit display: Xvfb would not start at depth 8"
fi

echo "hardening_show: $passed passed, $failed failed${failures[*]:+ (${failures[*]})}"
[ "$failed" = 0 ]
