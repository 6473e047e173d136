#!/usr/bin/env bash
# How long a first `make run` takes: from the command, on a fresh clone with
# every package already installed, to the start dialog on screen.
#
# Usage: bench/first_run.sh REPOSITORY RUNS COMMIT...
#
# Each run clones one COMMIT into a temporary folder, starts an Xvfb of its
# own, runs `make run` there and waits for the first visible window of class
# "show" (the start dialog); then Escape cancels the dialog. The commits take
# turns, so a load on the machine falls on all of them alike. Prints each
# run's seconds and, per commit, the median.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: bench/first_run.sh REPOSITORY RUNS COMMIT..." >&2; exit 2
fi
repo=$1 runs=$2; shift 2
for tool in Xvfb xdotool git make; do
  command -v "$tool" >/dev/null || { echo "first_run: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/first-run.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/displayfd"
Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$work/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 30 number <"$work/displayfd" || { echo "first_run: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

declare -A times
for ((run = 1; run <= runs; ++run)); do
  for commit in "$@"; do
    clone="$work/clone"
    rm -rf "$clone"
    git clone -q "$repo" "$clone"
    git -C "$clone" checkout -q "$commit"
    start=$(date +%s.%N)
    (cd "$clone" && exec make run) >"$work/make.log" 2>&1 &
    make_pid=$!
    if ! window=$(timeout 600 xdotool search --sync --onlyvisible --class '^show$' 2>/dev/null | head -1) ||
       [ -z "$window" ]; then
      echo "first_run: no dialog from $commit; make said:" >&2; tail -n 20 "$work/make.log" >&2
      kill "$make_pid" 2>/dev/null || true; exit 1
    fi
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    printf '%s run %d: %.2f s\n' "$commit" "$run" "$seconds"
    times[$commit]+="$seconds "
    sleep 0.3
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key Escape
    wait "$make_pid" || true
  done
done
for commit in "$@"; do
  median=$(tr ' ' '\n' <<<"${times[$commit]}" | sed '/^$/d' | sort -g |
           awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
  printf '%s median of %d: %.2f s\n' "$commit" "$runs" "$median"
done
