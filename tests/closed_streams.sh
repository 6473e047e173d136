#!/usr/bin/env bash
# The programs started with standard input, output or error closed, as a
# launcher or a service may start them: each closed one must be /dev/null
# before anything is opened, so that the track, an output file or the X
# connection never takes its number and receives the program's messages.
#
#   closed_streams.sh SHOW CAPTURE BUILD_DIR
#
# The show (SHOW_DEBUG=1, whose lines go to standard error) and the
# installed launcher (BUILD_DIR installed into a folder of the test's own)
# on an Xvfb of the test's own: the dialog, Return, the show's window,
# Escape: exit code 0; its 0, 1 and 2 are /dev/null where closed, and where
# standard error is open, the debug lines are there. capture writing PNG
# frames with --hashes: exit code 0, the frames those of a run with all
# three open, the hashes on standard output where it is open, the summary
# line on standard error where that is.
set -euo pipefail

show=$(realpath "$1")
capture=$(realpath "$2")
build=$(realpath "$3")
export XSHOW_NAME=closed_streams
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need Xvfb xdotool xprop ffmpeg
xshow_lsan

work=$(mktemp -d)
xshow_at_exit "rm -rf '$work'"
XSHOW_WORK=$work
xshow_track "$work/st_t1.ogg"
cmake --install "$build" --prefix "$work/usr" >/dev/null
launcher="$work/usr/bin/line-field"
# The installed show plays the track installed beside it: ours.
cp "$work/st_t1.ogg" "$(dirname "$(find "$work/usr" -path '*/share/*' -name st_t1.ogg)")/"

xserver_start DISPLAY 1024x768x24 || xshow_fail "no Xvfb"
export DISPLAY

# start_closed DIR CLOSED COMMAND...: COMMAND in DIR, its standard input from
# /dev/null and its output in DIR/stdout and DIR/stderr, but for the numbers
# in CLOSED, which it finds closed.
start_closed() {
  local dir=$1 closed=$2 fd
  shift 2
  (
    cd "$dir"
    exec </dev/null >"$dir/stdout" 2>"$dir/stderr"
    for fd in $closed; do eval "exec $fd>&-"; done
    exec "$@"
  ) &
  XSHOW_PID=$!
}

# fds_null PID CLOSED: each number of CLOSED is /dev/null in process PID.
fds_null() {
  local fd target
  for fd in $2; do
    target=$(readlink "/proc/$1/fd/$fd" 2>/dev/null) || target=closed
    [ "$target" = /dev/null ] || { echo "$fd is $target"; return 1; }
  done
}

# run_show NAME CLOSED PROGRAM: one row of the show's table.
run_show() {
  local name=$1 closed=$2 program=$3 dir="$work/$1" window why
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  start_closed "$dir" "$closed" env SHOW_DEBUG=1 SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$dir/audio.raw" "$program"
  xshow_wait_for 30 dialog_window || xshow_fail "$name: no start dialog within 30 s"
  window=$(dialog_window)
  xshow_press "${window%% *}" Return
  xshow_wait_for 30 show_window || xshow_fail "$name: no show window within 30 s of Return"
  why=$(fds_null "$XSHOW_PID" "$closed") || xshow_fail "$name: in the show, $why"
  xshow_settle >/dev/null || xshow_fail "$name: the show's window went away"
  window=$(show_window)
  xshow_press "${window%% *}" Escape
  xshow_wait_exit 30 || xshow_fail "$name: the show did not end within 30 s of Escape"
  [ "$rc" = 0 ] || xshow_fail "$name: exit code $rc, not 0"
  [ -s "$dir/audio.raw" ] || xshow_fail "$name: nothing reached the sound device"
  if [[ " $closed " != *" 2 "* ]]; then
    grep -q "^show: SDL video started in" "$dir/stderr" ||
      xshow_fail "$name: the debug lines are not on standard error"
  fi
  echo "closed_streams: $name: exit code 0, $closed closed and /dev/null"
}

# reference_run: capture with all three open, into all-open/.
reference_run() {
  mkdir -p "$work/all-open"
  (cd "$work/all-open" && exec "$capture" --music "$work/st_t1.ogg" --frames 30 --hashes \
     --png -o frames </dev/null >hashes 2>stderr) || xshow_fail "capture with all three open failed"
}
# run_capture NAME CLOSED: one row of capture's table.
run_capture() {
  local name=$1 closed=$2 dir="$work/$1" rc=0
  mkdir -p "$dir"
  start_closed "$dir" "$closed" "$capture" --music "$work/st_t1.ogg" --frames 30 --hashes \
    --png -o frames
  wait "$XSHOW_PID" || rc=$?
  XSHOW_PID=""
  [ "$rc" = 0 ] || xshow_fail "$name: exit code $rc, not 0: $(head -c 300 "$dir/stderr")"
  diff -r "$work/all-open/frames" "$dir/frames" >/dev/null ||
    xshow_fail "$name: the frames differ from those of a run with all three open"
  if [[ " $closed " != *" 1 "* ]]; then
    cmp -s "$work/all-open/hashes" "$dir/stdout" || xshow_fail "$name: the hashes are not on standard output"
  fi
  if [[ " $closed " != *" 2 "* ]]; then
    grep -q "^capture: 30 frames" "$dir/stderr" || xshow_fail "$name: no summary on standard error"
  fi
  echo "closed_streams: $name: exit code 0, the frames whole"
}

#        name                 closed   program
run_show show-none-open       "0 1 2"  "$show"
run_show show-output-closed   "0 1"    "$show"
run_show launcher-none-open   "0 1 2"  "$launcher"

reference_run
#           name                     closed
run_capture capture-output-closed    "1"
run_capture capture-input-output     "0 1"
run_capture capture-none-open        "0 1 2"
run_capture capture-error-closed     "0 2"

echo "closed_streams: 7 passed, 0 failed"
