#!/usr/bin/env bash
# The show's start-up to its dialog on screen (pictures decoded), side by
# side with the floor, a minimal GTK 3 dialog (startup_floor): the median of
# WARM runs of each on one Xvfb (after one run of each not counted) and of
# COLD runs, each on an X server of its own that no client has used yet,
# the two programs taking turns; then the ratio of the medians. Last, the
# time from Return in the dialog (pressed half a second after it appeared)
# to the show's window on screen, the median of WARM runs.
#
#   bench/startup.sh [SHOW] [WARM] [COLD]     (build/driver/show 10 10)
#
# SHOW_DEBUG=1 in the environment adds the show's own breakdown of each run
# (on standard error). STARTUP_PROBE and STARTUP_FLOOR name the probe and
# the floor (build/bench/startup_probe, build/bench/startup_floor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
show=$(realpath "${1:-$root/build/driver/show}")
warm=${2:-10}
cold=${3:-10}
probe=${STARTUP_PROBE:-$root/build/bench/startup_probe}
floor=${STARTUP_FLOOR:-$root/build/bench/startup_floor}
if [ ! -x "$probe" ] || [ ! -x "$floor" ]; then
  echo "startup.sh: build startup_probe and startup_floor first" >&2
  exit 1
fi
BENCH_NAME=startup
# shellcheck source=screen_env.sh
source "$root/bench/screen_env.sh"
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
# The show hears nothing: no sound server or card changes its figures.
export SDL_AUDIODRIVER=dummy

xserver_start DISPLAY 1024x768x24
export DISPLAY
"$probe" line-field "$show" >/dev/null
"$probe" Floor "$floor" >/dev/null
for _ in $(seq "$warm"); do
  "$probe" line-field "$show" >>"$work/warm.show"
  "$probe" Floor "$floor" >>"$work/warm.floor"
done
for _ in $(seq "$warm"); do "$probe" --enter line-field line-field "$show" | cut -d' ' -f2; done >"$work/enter"
xserver_kill "$DISPLAY"
for _ in $(seq "$cold"); do
  for who in show floor; do
    xserver_start DISPLAY 1024x768x24
    if [ "$who" = show ]; then "$probe" line-field "$show"; else "$probe" Floor "$floor"; fi >>"$work/cold.$who"
    xserver_kill "$DISPLAY"
  done
done
report() {  # NAME
  local s f
  s=$(median <"$work/$1.show")
  f=$(median <"$work/$1.floor")
  echo "$1: show median $s ms, floor (a minimal GTK 3 dialog) $f ms, ratio $(awk -v s="$s" -v f="$f" 'BEGIN { printf "%.2f", s / f }')"
  echo "  show:  $(paste -sd' ' "$work/$1.show")"
  echo "  floor: $(paste -sd' ' "$work/$1.floor")"
}
report warm
report cold
echo "Return to the show's window: median $(median <"$work/enter") ms of $(paste -sd' ' "$work/enter")"
