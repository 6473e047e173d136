#!/usr/bin/env bash
# The show's start-up to its dialog on screen (pictures decoded): the median
# of WARM runs on one Xvfb (after one run not counted) and of COLD runs, each
# on an X server of its own that no client has used yet.
#
#   bench/startup.sh [SHOW] [WARM] [COLD]     (build/driver/show 10 5)
#
# SHOW_DEBUG=1 in the environment adds the show's own breakdown of each run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=$(realpath "${1:-$root/build/driver/show}")
warm=${2:-10}
cold=${3:-5}
probe=${STARTUP_PROBE:-$root/build/bench/startup_probe}
[ -x "$probe" ] || { echo "startup.sh: build startup_probe first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$root/st_t1.ogg" "$work/"
cd "$work"

start_xvfb() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/display")"
}
stop_xvfb() { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; }
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

start_xvfb
"$probe" Show "$show" >/dev/null
for _ in $(seq "$warm"); do "$probe" Show "$show"; done >"$work/warm"
stop_xvfb
for _ in $(seq "$cold"); do
  start_xvfb
  "$probe" Show "$show"
  stop_xvfb
done >"$work/cold"
echo "warm: median $(median <"$work/warm") ms of $(paste -sd' ' "$work/warm")"
echo "cold: median $(median <"$work/cold") ms of $(paste -sd' ' "$work/cold")"
