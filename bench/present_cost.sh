#!/usr/bin/env bash
# What a presented frame costs, beside the least a frame can cost, on one
# Xvfb (1920x1080, 24 bits) in one run: each show given runs SECONDS
# windowed (640x480) and then full screen (the desktop's 1920x1080, the 4:3
# picture letterboxed), and for each the CPU per presented frame of the
# show's main thread (the effect, the spectrum, the conversion, the present
# and the event pump; the audio decoder's own thread apart) plus that of the
# X server. The floor: the effect's Update (show_bench, the median of the
# two walks at music level 0.5) plus one bare XShmPutImage of the window's
# size (xshm_put: its own CPU and the X server's), in a tight loop and paced
# to 60 frames a second (the rate of the full-screen show, whose flips wait
# for the vertical blank; at that rate an image no longer stays in the
# caches from one frame to the next). ROUNDS (3) runs of each, in turn:
# the medians.
#
#   bench/present_cost.sh [SECONDS] SHOW...     (10 build/driver/show)
#
# e.g. bench/present_cost.sh 10 /path/to/old/build/driver/show build/driver/show
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
shift || true
shows=()
for s in "${@:-$root/build/driver/show}"; do shows+=("$(realpath "$s")"); done
xshm=${XSHM_PUT:-$root/build/bench/xshm_put}
bench=${SHOW_BENCH:-$root/build/bench/show_bench}
if [ ! -x "$xshm" ] || [ ! -x "$bench" ]; then
  echo "present_cost.sh: build xshm_put and show_bench first" >&2
  exit 1
fi

BENCH_NAME=present_cost
# shellcheck source=screen_env.sh
source "$root/bench/screen_env.sh"
xserver_start DISPLAY 1920x1080x24
export DISPLAY
xvfb_pid=${XSHOW_SERVERS[$DISPLAY]}


# The floor, per frame in ms: Update, then client and server CPU of a bare
# XShmPutImage of WIDTH x HEIGHT.
update_ms=$("$bench" --benchmark_filter='BM_Update/(JitterWalk|RespawnWalk)/level:0.5/' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ { sum += $3; n++ } END { if (n) printf "%.4f", sum / n / 1000 }')
[ -n "$update_ms" ] || { echo "present_cost.sh: no Update figure from show_bench" >&2; exit 1; }
put_ms() {  # WIDTH HEIGHT COUNT [RATE]: "client server" ms CPU per frame
  local x0 x1 line
  x0=$(cpu_of "/proc/$xvfb_pid/stat")
  line=$("$xshm" "$3" "$1" "$2" ${4:+"$4"})
  x1=$(cpu_of "/proc/$xvfb_pid/stat")
  awk -v l="$line" -v a="$x0" -v b="$x1" -v n="$3" \
    'BEGIN { sub(/ ms CPU\/frame.*/, "", l); sub(/.*, /, "", l); printf "%s %.4f\n", l, (b - a) * 1000 / n }'
}
read -r put_small_client put_small_server < <(put_ms 640 480 4000)
read -r put_large_client put_large_server < <(put_ms 1920 1080 600)
# The same at the rate of a show whose flips wait for a 60 Hz vertical blank.
read -r paced_small_client paced_small_server < <(put_ms 640 480 300 60)
read -r paced_large_client paced_large_server < <(put_ms 1920 1080 300 60)

# run SHOW windowed|fullscreen: "frames/s main-thread-ms process-ms server-ms path"
run() {
  local show=$1 mode=$2 log="$work/$2.log"
  show_through_dialog "$show" "$mode" "$log"
  local pid=$show_pid win=$show_win
  local m0 p0 x0 m1 p1 x1
  m0=$(cpu_of "/proc/$pid/task/$pid/stat"); p0=$(cpu_of "/proc/$pid/stat"); x0=$(cpu_of "/proc/$xvfb_pid/stat")
  sleep "$seconds"
  m1=$(cpu_of "/proc/$pid/task/$pid/stat"); p1=$(cpu_of "/proc/$pid/stat"); x1=$(cpu_of "/proc/$xvfb_pid/stat")
  xshow_press "$win" Escape
  wait "$pid" || true
  local rate path
  rate=$(sed -n 's/.*(\([0-9.]*\) per second).*/\1/p' "$log")
  path=$(sed -n 's/^show: renderer \([^ ]*\).*/\1/p' "$log")
  awk -v r="$rate" -v s="$seconds" -v m0="$m0" -v m1="$m1" -v p0="$p0" -v p1="$p1" \
      -v x0="$x0" -v x1="$x1" -v path="${path:-?}" \
    'BEGIN { f = r * s; printf "%.1f %.4f %.4f %.4f %s\n", r, (m1 - m0) * 1000 / f, (p1 - p0) * 1000 / f, (x1 - x0) * 1000 / f, path }'
}

printf 'floor: Update %.3f ms; bare XShmPutImage 640x480 %.3f + %.3f ms (client + X server), 1920x1080 %.3f + %.3f ms\n' \
  "$update_ms" "$put_small_client" "$put_small_server" "$put_large_client" "$put_large_server"
printf 'paced to 60 frames/s: bare XShmPutImage 640x480 %.3f + %.3f ms, 1920x1080 %.3f + %.3f ms\n' \
  "$paced_small_client" "$paced_small_server" "$paced_large_client" "$paced_large_server"
# Each show in turn, ROUNDS times; the medians.
rounds=${ROUNDS:-3}
for ((round = 1; round <= rounds; ++round)); do
  for i in "${!shows[@]}"; do
    for mode in windowed fullscreen; do
      run "${shows[$i]}" "$mode" >>"$work/figures.$i.$mode"
    done
  done
done
median() {  # COLUMN FILE
  awk -v c="$1" '{ print $c }' "$2" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf 'medians of %d rounds:\n' "$rounds"
printf '%-9s %-10s %10s %9s %9s %9s %9s %7s %9s %7s  %s\n' show mode frames/s main/ms proc/ms X/ms floor/ms ratio paced/ms ratio path
for i in "${!shows[@]}"; do
  for mode in windowed fullscreen; do
    f=$work/figures.$i.$mode
    if [ "$mode" = windowed ]; then
      floor=$(awk -v u="$update_ms" -v c="$put_small_client" -v x="$put_small_server" 'BEGIN { print u + c + x }')
      paced=$(awk -v u="$update_ms" -v c="$paced_small_client" -v x="$paced_small_server" 'BEGIN { print u + c + x }')
    else
      floor=$(awk -v u="$update_ms" -v c="$put_large_client" -v x="$put_large_server" 'BEGIN { print u + c + x }')
      paced=$(awk -v u="$update_ms" -v c="$paced_large_client" -v x="$paced_large_server" 'BEGIN { print u + c + x }')
    fi
    awk -v n="$((i + 1))" -v m="$mode" -v r="$(median 1 "$f")" -v a="$(median 2 "$f")" -v p="$(median 3 "$f")" \
        -v x="$(median 4 "$f")" -v f="$floor" -v q="$paced" -v path="$(awk 'NR == 1 { print $5 }' "$f")" \
      'BEGIN { printf "%-9s %-10s %10.1f %9.3f %9.3f %9.3f %9.3f %6.2fx", "show " n, m, r, a, p, x, f, (a + x) / f
               if (m == "fullscreen") printf " %9.3f %6.2fx", q, (a + x) / q; else printf " %9s %7s", "-", "-"
               printf "  %s\n", path }'
  done
done
for i in "${!shows[@]}"; do echo "show $((i + 1)): ${shows[$i]}"; done
