#!/usr/bin/env bash
# Return in the dialog to the first full-screen picture, each show given
# side by side on one Xvfb (1920x1080, 24 bits, no window manager): the
# probe presses Return half a second after the dialog appeared (full screen
# is the dialog's default) and times from the key's release to the show's
# window mapped, to the first drawing into it once it covers the screen (the
# X server's Damage report: the first full-screen frame, black as the show's
# first frames are) and to the first after which its middle shows anything
# but black. RUNS (10) of each, the shows taking turns: the medians, and
# every run's first full-screen frame.
#
#   bench/screen_first_frame.sh [RUNS] SHOW...     (10 build/driver/show)
#
# STARTUP_PROBE names the probe (build/bench/startup_probe).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
shift || true
shows=()
for s in "${@:-$root/build/driver/show}"; do shows+=("$(realpath "$s")"); done
probe=${STARTUP_PROBE:-$root/build/bench/startup_probe}
if [ ! -x "$probe" ]; then
  echo "screen_first_frame.sh: build startup_probe first" >&2
  exit 1
fi
BENCH_NAME=screen_first_frame
# shellcheck source=screen_env.sh
source "$root/bench/screen_env.sh"
export SDL_AUDIODRIVER=dummy
median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }

xserver_start DISPLAY 1920x1080x24
export DISPLAY
for _ in $(seq "$runs"); do
  for i in "${!shows[@]}"; do
    "$probe" --enter line-field --frame line-field "${shows[$i]}" >>"$work/runs.$i"
  done
done
printf '%-8s %10s %22s %20s\n' show 'map/ms' 'full-screen frame/ms' 'not black/ms'
for i in "${!shows[@]}"; do
  printf '%-8s %10s %22s %20s\n' "show $((i + 1))" "$(cut -d' ' -f2 "$work/runs.$i" | median)" \
    "$(cut -d' ' -f3 "$work/runs.$i" | median)" "$(cut -d' ' -f4 "$work/runs.$i" | median)"
  echo "  full-screen frame: $(cut -d' ' -f3 "$work/runs.$i" | paste -sd' ')"
done
for i in "${!shows[@]}"; do echo "show $((i + 1)): ${shows[$i]}"; done
