#!/usr/bin/env bash
# capture's frames per second over the whole show, for one or more capture
# programs side by side in one run: `--hashes` and `-o x.mp4` (default
# preset), ROUNDS rounds, each running every program once in turn (in the
# given order in odd rounds, the reverse in even ones) so that whatever else
# the machine does falls on all of them alike. The rate is the one capture
# reports itself (frames over the time from the output's start to its end).
# Printed per program and mode: the median rate of the rounds and the median
# of its ratios to the first program's in the same round, and the same for
# the CPU time a frame (user + system, of capture and of the ffmpeg it ran),
# which the machine's other work disturbs less. Every
# program's hashes are compared with the first's: a program that draws other
# frames is said to, and the script then ends with exit code 1.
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
# The frames/s and the frames of capture's summary line.
rate() { sed -n 's/.*(\([0-9.]*\) frames\/s)$/\1/p' "$1" | tail -n 1; }
frames() { sed -n 's/^capture: \([0-9]*\) frames (.*/\1/p' "$1" | tail -n 1; }
TIMEFORMAT='%U %S'

count=$#
for round in $(seq "$rounds"); do
  for k in $(seq "$count"); do
    i=$k
    [ $((round % 2)) = 0 ] && i=$((count + 1 - k))
    capture=${!i}
    for mode in $modes; do
      rc=0
      if [ "$mode" = hashes ]; then
        { time (cd "$work" && "$capture" --music "$music" "${length[@]}" --hashes \
          >"$work/hashes.$i" 2>"$work/err"); } 2>"$work/cpu" || rc=$?
      else
        { time (cd "$work" && "$capture" --music "$music" "${length[@]}" -o x.mp4 \
          >/dev/null 2>"$work/err"); } 2>"$work/cpu" || rc=$?
        rm -f "$work/x.mp4"
      fi
      if [ "$rc" != 0 ]; then
        echo "capture_rate: $capture ($mode) failed, exit code $rc: $(grep -m 1 '^capture: ' "$work/err")" >&2
        exit 1
      fi
      read -r user system <"$work/cpu"
      echo "$round $(rate "$work/err") $(awk -v u="$user" -v s="$system" -v n="$(frames "$work/err")" \
        'BEGIN {printf "%.4f", (u + s) * 1000 / n}')" >>"$work/$mode-rate.$i"
    done
  done
  echo "capture_rate: round $round of $rounds done" >&2
done

status=0
printf '%-7s %-7s %9s %7s %13s %7s  %s\n' mode program 'frames/s' ratio 'CPU ms/frame' ratio \
  'frames/s of the rounds'
# The median of column $1 of a program's rounds, and of its ratios to the
# first program's in the same round.
column() {
  cut -d' ' -f"$1" "$work/$mode-rate.$i" | median
  awk -v c="$1" 'NR == FNR {first[$1] = $c; next} {printf "%.4f\n", $c / first[$1]}' \
    "$work/$mode-rate.1" "$work/$mode-rate.$i" | median
}
for mode in $modes; do
  for i in $(seq "$count"); do
    # shellcheck disable=SC2046,SC2183
    printf '%-7s %-7s %9s %7s %13s %7s  %s\n' "$mode" "#$i" $(column 2) $(column 3) \
      "$(cut -d' ' -f2 "$work/$mode-rate.$i" | paste -sd' ')"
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
