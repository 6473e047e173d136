#!/usr/bin/env bash
# The show's start-up to its dialog on screen (pictures decoded): the median
# of WARM runs on one Xvfb (after one run not counted) and of COLD runs, each
# on an X server of its own that no client has used yet.
#
#   bench/startup.sh [SHOW] [WARM] [COLD]     (build/driver/show 10 5)
#
# SHOW_DEBUG=1 in the environment adds the show's own breakdown of each run
# (on standard error). STARTUP_PROBE names the probe (build/bench/startup_probe).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=$(realpath "${1:-$root/build/driver/show}")
warm=${2:-10}
cold=${3:-5}
probe=${STARTUP_PROBE:-$root/build/bench/startup_probe}
[ -x "$probe" ] || { echo "startup.sh: build startup_probe first" >&2; exit 1; }
BENCH_NAME=startup
# shellcheck source=screen_env.sh
source "$root/bench/screen_env.sh"
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

xserver_start DISPLAY 1024x768x24
export DISPLAY
"$probe" Show "$show" >/dev/null
for _ in $(seq "$warm"); do "$probe" Show "$show"; done >"$work/warm"
xserver_kill "$DISPLAY"
for _ in $(seq "$cold"); do
  xserver_start DISPLAY 1024x768x24
  "$probe" Show "$show"
  xserver_kill "$DISPLAY"
done >"$work/cold"
echo "warm: median $(median <"$work/warm") ms of $(paste -sd' ' "$work/warm")"
echo "cold: median $(median <"$work/cold") ms of $(paste -sd' ' "$work/cold")"
