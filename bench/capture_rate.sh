#!/usr/bin/env bash
# capture's frames per second over the whole show, for one or more capture
# programs side by side in one run: `--hashes` (to /dev/null) and `-o x.mp4`
# (default preset), ROUNDS rounds, each running every program once in turn so
# that whatever else the machine does falls on all of them alike. The rate
# is the one capture reports itself (frames over the time from the output's
# start to its end); the median of the rounds is printed per program and
# mode, with each one's ratio to the first program. Every program's hashes
# are compared with the first's: a program that draws other frames is said
# to, and the script then ends with exit code 1.
#
#   bench/capture_rate.sh [-r ROUNDS] CAPTURE...     (5 rounds; build/tools/capture/capture)
#
# MUSIC names the track (st_t1.ogg of the source tree); FRAMES, when set,
# renders that many frames instead of the whole show; MODES="hashes" or
# MODES="mp4" runs only the one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
if [ "${1:-}" = -r ]; then
  rounds=$2
  shift 2
fi
[ $# -gt 0 ] || set -- "$root/build/tools/capture/capture"
programs=()
for capture in "$@"; do programs+=("$(realpath "$capture")"); done
set -- "${programs[@]}"
music=$(realpath "${MUSIC:-$root/st_t1.ogg}")
modes=${MODES:-hashes mp4}
length=()
[ -n "${FRAMES:-}" ] && length=(--frames "$FRAMES")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
# The frames/s of capture's summary line.
rate() { sed -n 's/.*(\([0-9.]*\) frames\/s)$/\1/p' "$1" | tail -n 1; }

for round in $(seq "$rounds"); do
  i=0
  for capture in "$@"; do
    i=$((i + 1))
    for mode in $modes; do
      if [ "$mode" = hashes ]; then
        (cd "$work" && "$capture" --music "$music" "${length[@]}" --hashes >"$work/hashes.$i" 2>"$work/err")
      else
        (cd "$work" && "$capture" --music "$music" "${length[@]}" -o x.mp4 >/dev/null 2>"$work/err")
        rm -f "$work/x.mp4"
      fi
      rate "$work/err" >>"$work/$mode-rate.$i"
    done
  done
  echo "capture_rate: round $round of $rounds done" >&2
done

status=0
printf '%-10s %-8s %12s  %s\n' mode program 'frames/s' 'ratio to the first (rounds)'
for mode in $modes; do
  first=$(median <"$work/$mode-rate.1")
  i=0
  for capture in "$@"; do
    i=$((i + 1))
    m=$(median <"$work/$mode-rate.$i")
    printf '%-10s %-8s %12s  %s (%s)\n' "$mode" "#$i" "$m" \
      "$(awk -v a="$m" -v b="$first" 'BEGIN {printf "%.3f", a / b}')" \
      "$(paste -sd' ' "$work/$mode-rate.$i")"
  done
done
i=0
for capture in "$@"; do
  i=$((i + 1))
  echo "#$i: $capture"
  if [ -e "$work/hashes.1" ] && ! cmp -s "$work/hashes.1" "$work/hashes.$i"; then
    echo "capture_rate: #$i draws other frames than #1" >&2
    status=1
  fi
done
exit "$status"
