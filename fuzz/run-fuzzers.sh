#!/usr/bin/env bash
# Runs every fuzzer of fuzz/ at once, each for SECONDS, from a scratch copy of
# its seed corpus (the committed corpus is never written). Prints one line per
# fuzzer with its executions and coverage, and the path of whatever it found.
#
# Usage: fuzz/run-fuzzers.sh BUILD_DIR SECONDS [OUT_DIR]
#   BUILD_DIR  a tree configured with -DSHOW_FUZZ=ON and clang (the `fuzzers`
#              target built)
#   OUT_DIR    where each fuzzer's log, grown corpus and crash inputs go
#              (default: a fresh temporary directory, removed when all passed)
# Exit status: 0 when no fuzzer found anything, 1 otherwise.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [OUT_DIR]" >&2
  exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
keep=1
if [ $# -ge 3 ]; then
  out=$3
  mkdir -p "$out"
else
  out=$(mktemp -d "${TMPDIR:-/tmp}/show-fuzz.XXXXXX")
  keep=0
fi

# name, longest input
fuzzers=("pcx 65536" "ogg 65536" "capture_options 4096")

pids=()
for entry in "${fuzzers[@]}"; do
  set -- $entry
  name=$1 max_len=$2
  binary="$build/fuzz/fuzz_$name"
  if [ ! -x "$binary" ]; then
    echo "fuzz: $binary is missing (build the 'fuzzers' target)" >&2
    exit 1
  fi
  mkdir -p "$out/$name/corpus" "$out/$name/found"
  cp "$here/corpus/$name/"* "$out/$name/corpus/"
  # halt_on_error and no recovery: the first fault ends the run with its input.
  ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "$binary" "$out/$name/corpus" -max_total_time="$seconds" -max_len="$max_len" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/$name/found/" >"$out/$name/log" 2>&1 &
  pids+=("$!")
done

status=0
i=0
for entry in "${fuzzers[@]}"; do
  set -- $entry
  name=$1
  wait "${pids[$i]}"
  rc=$?
  i=$((i + 1))
  log="$out/$name/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} executions in ${seconds} s (${speed:-?}/s), ${cov:-cov: ?}, nothing found"
  else
    status=1
    echo "fuzz $name: FAILED (exit $rc) after ${runs:-?} executions; input and log in $out/$name/"
    grep -m1 -E 'ERROR|SUMMARY|runtime error|fuzzer:' "$log" || tail -5 "$log"
  fi
done
if [ "$status" -eq 0 ] && [ "$keep" -eq 0 ]; then rm -rf "$out"; fi
exit "$status"
