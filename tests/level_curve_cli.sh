#!/usr/bin/env bash
# level_curve's plots: a file is replaced only by a complete picture, and
# what cannot be plotted is said in one line with exit code 1: a path gnuplot
# could not be given (a quote in it), no gnuplot, a gnuplot that fails at
# once (its pipe closed under us), and a real plot that succeeds.
#
#   level_curve_cli.sh LEVEL_CURVE TRACK
set -uo pipefail
level_curve=$1 track=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/failing"
printf '#!/bin/sh\nexit 1\n' > "$dir/failing/gnuplot"
chmod +x "$dir/failing/gnuplot"

failed=0
# NAME PATH-FOR-THE-RUN PLOT EXIT MESSAGE: runs level_curve --png PLOT in a
# folder holding plot.png ("old"); the exit code and the one line on
# standard error must be as given, and a failed run leaves plot.png as it
# was and no temporary file.
case_() {
  local name=$1 path=$2 plot=$3 want=$4 message=$5 rc
  rm -rf "$dir/out" && mkdir "$dir/out" && echo old > "$dir/out/plot.png"
  (cd "$dir/out" && PATH=$path "$level_curve" --in "$track" --png "$plot" > /dev/null 2> "$dir/err")
  rc=$?
  local why=""
  [ "$rc" = "$want" ] || why="exit code $rc, not $want"
  if [ "$want" = 0 ]; then
    [ "$(head -c 4 "$dir/out/plot.png" | od -An -c | tr -d ' ')" = '211PNG' ] || why="$why; plot.png is no PNG"
  else
    [ "$(wc -l < "$dir/err")" = 1 ] || why="$why; $(wc -l < "$dir/err") lines on standard error"
    grep -qF -- "$message" "$dir/err" || why="$why; no '$message' on standard error"
    [ "$(cat "$dir/out/plot.png")" = old ] || why="$why; plot.png was touched"
  fi
  [ "$(find "$dir/out" -mindepth 1 | wc -l)" = 1 ] || why="$why; left: $(find "$dir/out" -mindepth 1 -printf "%f ")"
  if [ -z "$why" ]; then echo "level_curve_cli: ok   $name"
  else echo "level_curve_cli: FAIL $name: $why"; cat "$dir/err"; failed=$((failed + 1)); fi
}
case_ "a quote in the path" "$PATH" "it's.png" 1 "the path holds a quote"
case_ "no gnuplot" "/nonexistent" plot.png 1 "gnuplot is not installed"
case_ "gnuplot fails at once" "$dir/failing:$PATH" plot.png 1 "cannot write 'plot.png': gnuplot failed"
if command -v gnuplot > /dev/null; then
  case_ "a real plot" "$PATH" plot.png 0 ""
else
  echo "level_curve_cli: skipped: a real plot: gnuplot is missing" >&2
fi
exit $((failed > 0))
