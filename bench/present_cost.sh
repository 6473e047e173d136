#!/usr/bin/env bash
# What a presented frame costs, beside the least a frame can cost, case by
# case, each show given run side by side in one run: on an Xvfb of
# 1920x1080 at 24 bits and one at 16 bits, a 640x480 window (the picture
# 1:1), that window resized to 1280x960 (the picture scaled), and full
# screen (the 4:3 picture letterboxed on the desktop); on an Xvfb of
# 3840x2160 at 24 and at 16 bits full screen. For each, the CPU per presented
# frame of the show's main thread (the effect, the spectrum, the conversion,
# the present and the event pump; the audio decoder's own thread apart)
# plus that of the X server, over SECONDS. The floor: the effect's Update
# (show_bench, the median of the two walks at music level 0.5) plus one bare
# XShmPutImage of the window's size at the server's depth (xshm_put: its own
# CPU and the X server's), in a tight loop, and for full screen also paced to
# 60 frames a second (the rate of the full-screen show, whose flips wait for
# the vertical blank; at that rate an image no longer stays in the caches
# from one frame to the next): the ratio of full screen is to that paced
# floor. ROUNDS (3) runs of each, the shows taking turns: the medians. The
# last column is how the pictures went to the window (SHOW_DEBUG's line; "?"
# for a show that does not say).
#
#   bench/present_cost.sh [SECONDS] SHOW...     (10 build/driver/show)
#
# e.g. bench/present_cost.sh 10 /path/to/old/build/driver/show build/driver/show
# CASES narrows the cases, e.g. CASES='1920x1080x16:fullscreen 3840x2160x24:fullscreen'.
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
read -r -d '' -a cases <<<"${CASES:-1920x1080x24:windowed 1920x1080x24:resized 1920x1080x24:fullscreen
1920x1080x16:windowed 1920x1080x16:resized 1920x1080x16:fullscreen 3840x2160x24:fullscreen
3840x2160x16:fullscreen}" || true

BENCH_NAME=present_cost
# shellcheck source=screen_env.sh
source "$root/bench/screen_env.sh"

# The floor's first part, per frame in ms: Update.
update_ms=$("$bench" --benchmark_filter='BM_Update/(JitterWalk|RespawnWalk)/level:0.5/' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ { sum += $3; n++ } END { if (n) printf "%.4f", sum / n / 1000 }')
[ -n "$update_ms" ] || { echo "present_cost.sh: no Update figure from show_bench" >&2; exit 1; }

# put_ms WIDTH HEIGHT COUNT [RATE]: "client server" ms CPU per frame of a bare
# XShmPutImage on the current server.
put_ms() {
  local x0 x1 line
  x0=$(cpu_of "/proc/$xvfb_pid/stat")
  line=$("$xshm" "$3" "$1" "$2" ${4:+"$4"})
  x1=$(cpu_of "/proc/$xvfb_pid/stat")
  awk -v l="$line" -v a="$x0" -v b="$x1" -v n="$3" \
    'BEGIN { sub(/ ms CPU\/frame.*/, "", l); sub(/.*, /, "", l); printf "%.4f\n", l + (b - a) * 1000 / n }'
}

# run SHOW MODE LOG: "frames/s main-thread-ms process-ms server-ms way" per frame
run() {
  local show=$1 mode=$2 log=$3
  show_through_dialog "$show" "$([ "$mode" = fullscreen ] && echo fullscreen || echo windowed)" "$log"
  local pid=$show_pid win=$show_win
  if [ "$mode" = resized ]; then
    xdotool windowsize --sync "$win" 1280 960
    sleep 1
  fi
  local m0 p0 x0 m1 p1 x1
  m0=$(cpu_of "/proc/$pid/task/$pid/stat"); p0=$(cpu_of "/proc/$pid/stat"); x0=$(cpu_of "/proc/$xvfb_pid/stat")
  local t0=$EPOCHREALTIME
  sleep "$seconds"
  m1=$(cpu_of "/proc/$pid/task/$pid/stat"); p1=$(cpu_of "/proc/$pid/stat"); x1=$(cpu_of "/proc/$xvfb_pid/stat")
  local t1=$EPOCHREALTIME
  xshow_press "$win" Escape
  wait "$pid" || true
  # The show's own count of frames over its whole run, its rate applied to
  # the time measured.
  local rate way
  rate=$(sed -n 's/.*(\([0-9.]*\) per second).*/\1/p' "$log")
  way=$(sed -n 's/^show: pictures .* by //p' "$log" | tail -n 1)
  awk -v r="$rate" -v s="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" -v m0="$m0" -v m1="$m1" \
      -v p0="$p0" -v p1="$p1" -v x0="$x0" -v x1="$x1" -v way="${way:-?}" \
    'BEGIN { f = r * s; printf "%.1f %.4f %.4f %.4f %s\n", r, (m1 - m0) * 1000 / f, (p1 - p0) * 1000 / f, (x1 - x0) * 1000 / f, way }'
}

median() {  # COLUMN FILE
  awk -v c="$1" '{ print $c }' "$2" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

rounds=${ROUNDS:-3}
printf 'floor: Update %.3f ms a frame\n' "$update_ms"
printf '%-24s %-7s %8s %8s %8s %8s %8s %7s %8s %7s  %s\n' case show frames/s main/ms proc/ms X/ms floor/ms ratio paced/ms ratio way
for screen in $(printf '%s\n' "${cases[@]}" | cut -d: -f1 | awk '!seen[$0]++'); do
  xserver_start DISPLAY "$screen"
  export DISPLAY
  xvfb_pid=${XSHOW_SERVERS[$DISPLAY]}
  sw=${screen%%x*}; rest=${screen#*x}; sh=${rest%%x*}
  for entry in "${cases[@]}"; do
    [ "${entry%%:*}" = "$screen" ] || continue
    mode=${entry#*:}
    case $mode in
      windowed) w=640 h=480 ;;
      resized) w=1280 h=960 ;;
      *) w=$sw h=$sh ;;
    esac
    put=$(put_ms "$w" "$h" $((4000 * 640 * 480 / (w * h))))
    paced=$(put_ms "$w" "$h" 300 60)
    for ((round = 1; round <= rounds; ++round)); do
      for i in "${!shows[@]}"; do
        run "${shows[$i]}" "$mode" "$work/$screen.$mode.$i.$round.log" >>"$work/figures.$screen.$mode.$i"
      done
    done
    for i in "${!shows[@]}"; do
      f=$work/figures.$screen.$mode.$i
      awk -v c="$screen $mode" -v n="$((i + 1))" -v m="$mode" -v r="$(median 1 "$f")" -v a="$(median 2 "$f")" \
          -v p="$(median 3 "$f")" -v x="$(median 4 "$f")" -v u="$update_ms" -v fl="$put" -v q="$paced" \
          -v way="$(awk '{ $1 = $2 = $3 = $4 = ""; sub(/^ +/, ""); print }' "$f" | tail -n 1)" \
        'BEGIN { f = u + fl; g = u + q
                 printf "%-24s %-7s %8.1f %8.3f %8.3f %8.3f %8.3f %6.2fx", c, "show " n, r, a, p, x, f, (a + x) / f
                 if (m == "fullscreen") printf " %8.3f %6.2fx", g, (a + x) / g; else printf " %8s %7s", "-", "-"
                 printf "  %s\n", way }'
    done
  done
  xserver_kill "$DISPLAY"
done
for i in "${!shows[@]}"; do echo "show $((i + 1)): ${shows[$i]}"; done
