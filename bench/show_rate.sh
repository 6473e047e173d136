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
# ALLOCATIONS=1 also counts the whole process's heap allocations per frame
# (build/bench/liballoc_count.so preloaded): the windowed show runs SECONDS
# and twice as long, and the difference of the totals is divided by the
# difference of the frames.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=$(realpath "${1:-$root/build/driver/show}")
seconds=${2:-10}
xshm=${XSHM_PUT:-$root/build/bench/xshm_put}
[ -x "$xshm" ] || { echo "show_rate.sh: build xshm_put first" >&2; exit 1; }

BENCH_NAME=show_rate
# shellcheck source=screen_env.sh
source "$root/bench/screen_env.sh"
xserver_start DISPLAY 1024x768x24
export DISPLAY
xvfb_pid=${XSHOW_SERVERS[$DISPLAY]}


run() {  # windowed|fullscreen [SECONDS [PRELOAD]]
  local seconds=${2:-$seconds}
  show_through_dialog "$show" "$1" "$work/$1.log" "${3:-}"
  local pid=$show_pid win=$show_win
  local show_cpu0 x_cpu0 show_cpu1 x_cpu1
  show_cpu0=$(cpu_of "/proc/$pid/stat")
  x_cpu0=$(cpu_of "/proc/$xvfb_pid/stat")
  local rate=""
  if [ "${COUNT_PRESENTS:-0}" = 1 ]; then
    perf stat -x, -e probe_libSDL2:SDL_RenderPresent -p "$pid" -o "$work/$1.perf" sleep "$seconds"
    rate=$(awk -F, -v s="$seconds" '/SDL_RenderPresent/ {print $1 / s}' "$work/$1.perf")
  else
    sleep "$seconds"
  fi
  show_cpu1=$(cpu_of "/proc/$pid/stat")
  x_cpu1=$(cpu_of "/proc/$xvfb_pid/stat")
  xshow_press "$win" Escape
  wait "$pid" || true
  # Frames in the measured span, from the show's own count and rate.
  [ -n "$rate" ] || rate=$(sed -n 's/.*(\([0-9.]*\) per second).*/\1/p' "$work/$1.log")
  awk -v m="$1" -v r="$rate" -v s="$seconds" -v a="$show_cpu0" -v b="$show_cpu1" \
      -v c="$x_cpu0" -v d="$x_cpu1" -v renderer="$(sed -n 's/^show: renderer //p' "$work/$1.log")" \
    'BEGIN { f = r * s; printf "%-10s %7.1f frames/s  show %.3f ms CPU/frame  X server %.3f ms CPU/frame  (%s)\n",
             m, r, (b - a) * 1000 / f, (d - c) * 1000 / f, renderer }'
}

# frames_and_allocations MODE: "FRAMES ALLOCATIONS" of the last run.
frames_and_allocations() {
  echo "$(sed -n 's/^show: \([0-9]*\) frames presented.*/\1/p' "$work/$1.log")" \
       "$(sed -n 's/^alloc_count: \([0-9]*\) allocations/\1/p' "$work/$1.log")"
}

run windowed
run fullscreen
if [ "${ALLOCATIONS:-0}" = 1 ]; then
  preload=$root/build/bench/liballoc_count.so
  run windowed "$seconds" "$preload" >/dev/null
  read -r f1 a1 < <(frames_and_allocations windowed)
  run windowed $((seconds * 2)) "$preload" >/dev/null
  read -r f2 a2 < <(frames_and_allocations windowed)
  awk -v f1="$f1" -v a1="$a1" -v f2="$f2" -v a2="$a2" 'BEGIN {
    printf "allocations: %d in %d frames, %d in %d frames: %.3f per frame\n",
           a1, f1, a2, f2, (a2 - a1) / (f2 - f1) }'
fi
x_cpu0=$(cpu_of "/proc/$xvfb_pid/stat")
line=$("$xshm" 5000)
x_cpu1=$(cpu_of "/proc/$xvfb_pid/stat")
awk -v l="$line" -v c="$x_cpu0" -v d="$x_cpu1" \
  'BEGIN { printf "%s, X server %.3f ms CPU/frame\n", l, (d - c) * 1000 / 5000 }'
