#!/usr/bin/env bash
# Lists what the suite skipped, from the JUnit files the ctest runs of
# `make test` wrote: each skipped test (exit code 77) and each skipped case
# inside a test that ran, with the reason the test gave ("NAME: skipped:
# WHY" on its output), and writes the same lines to OUT.
# Usage: scripts/test-skips.sh OUT JUNIT.xml...
# Exit code 0 (a skip is not a failure here; .ci/run decides), 2 on a bad call.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: scripts/test-skips.sh OUT JUNIT.xml..." >&2
  exit 2
fi
out=$1
shift
tmp="$out.tmp.$$"
trap 'rm -f "$tmp"' EXIT
: >"$tmp"
for junit in "$@"; do
  [ -f "$junit" ] || continue
  # A <testcase> with status="notrun" skipped whole; a line "...: skipped: ..."
  # in the output of one that ran names a case it skipped.
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s
    }
    /<testcase / {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      notrun = ($0 ~ /status="notrun"/); said = 0
    }
    /<system-out>/ { inside = 1; sub(/.*<system-out>/, "") }
    inside && /: skipped: / {
      line = unescape($0); sub(/<\/system-out>.*/, "", line); sub(/^.*: skipped: /, "", line)
      print name (notrun ? " (the test): " : " (a case): ") line; said = 1
    }
    /<\/system-out>/ { inside = 0 }
    /<\/testcase>/ {
      if (notrun && !said) print name " (the test): it gave no reason"
      notrun = 0
    }
  ' "$junit" >>"$tmp"
done
sort -u "$tmp" >"$out"
if [ -s "$out" ]; then
  echo "Skipped on this machine ($(wc -l <"$out")):"
  sed 's/^/  /' "$out"
else
  echo "No test skipped."
fi
