#!/usr/bin/env bash
# The real show under an Xvfb of its own for SECONDS, windowed and then full
# screen: frames presented per second, and CPU time per frame of the show
# and of the X server, beside a bare XShmPutImage of a 640x480 frame
# (xshm_put) measured on the same server in the same run.
#
#   bench/show_rate.sh [SHOW] [SECONDS]        (build/driver/show 10)
#
# The frame count is the show's own (SHOW_DEBUG=1); SHOW_RENDERER passes
# through to choose a renderer. For a build that does not count its frames,
# COUNT_PRESENTS=1 counts SDL_RenderPresent calls with a perf uprobe instead
# (once, as root: perf probe -x /lib/x86_64-linux-gnu/libSDL2-2.0.so.0 SDL_RenderPresent).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=$(realpath "${1:-$root/build/driver/show}")
seconds=${2:-10}
xshm=${XSHM_PUT:-$root/build/bench/xshm_put}
[ -x "$xshm" ] || { echo "show_rate.sh: build xshm_put first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$root/st_t1.ogg" "$work/"
cd "$work"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

# CPU seconds (user + system) of a process so far.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"; }

run() {  # windowed|fullscreen
  SHOW_DEBUG=1 SDL_AUDIODRIVER=dummy "$show" 2>"$work/$1.log" &
  local pid=$!
  local dialog
  dialog=$(xdotool search --sync --onlyvisible --class '^Show$' | head -n1)
  if [ "$1" = windowed ]; then
    # The "full screen" box, at dialog units (72, 23) of 140 x 31.
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove --sync $((X + WIDTH * 72 / 140)) $((Y + HEIGHT * 23 / 31)) click 1
    sleep 0.3
  fi
  xdotool windowfocus --sync "$dialog" key Return
  xdotool search --sync --onlyvisible --classname '^show$' >/dev/null
  sleep 1
  local show_cpu0 x_cpu0 show_cpu1 x_cpu1
  show_cpu0=$(cpu_of "$pid")
  x_cpu0=$(cpu_of "$xvfb_pid")
  local rate
  if [ "${COUNT_PRESENTS:-0}" = 1 ]; then
    perf stat -x, -e probe_libSDL2:SDL_RenderPresent -p "$pid" -o "$work/$1.perf" sleep "$seconds"
    rate=$(awk -F, -v s="$seconds" '/SDL_RenderPresent/ {print $1 / s}' "$work/$1.perf")
  else
    sleep "$seconds"
  fi
  show_cpu1=$(cpu_of "$pid")
  x_cpu1=$(cpu_of "$xvfb_pid")
  xdotool key Escape
  wait "$pid" || true
  # Frames in the measured span, from the show's own count and rate.
  [ -n "$rate" ] || rate=$(sed -n 's/.*(\([0-9.]*\) per second).*/\1/p' "$work/$1.log")
  awk -v m="$1" -v r="$rate" -v s="$seconds" -v a="$show_cpu0" -v b="$show_cpu1" \
      -v c="$x_cpu0" -v d="$x_cpu1" -v renderer="$(sed -n 's/^show: renderer //p' "$work/$1.log")" \
    'BEGIN { f = r * s; printf "%-10s %7.1f frames/s  show %.3f ms CPU/frame  X server %.3f ms CPU/frame  (%s)\n",
             m, r, (b - a) * 1000 / f, (d - c) * 1000 / f, renderer }'
}

run windowed
run fullscreen
x_cpu0=$(cpu_of "$xvfb_pid")
line=$("$xshm" 5000)
x_cpu1=$(cpu_of "$xvfb_pid")
awk -v l="$line" -v c="$x_cpu0" -v d="$x_cpu1" \
  'BEGIN { printf "%s, X server %.3f ms CPU/frame\n", l, (d - c) * 1000 / 5000 }'
