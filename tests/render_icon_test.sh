#!/usr/bin/env bash
# packaging/icon/render-icon.sh as the builds call it: a PNG of the size
# asked; an output that is a folder now is refused (exit code 1) and left as
# it was, with nothing of the run's beside it; a size that is no size is
# exit code 2.
#
#   render_icon_test.sh
set -uo pipefail
render="$(dirname "$0")/../packaging/icon/render-icon.sh"
# shellcheck source=lib/need.sh
source "$(dirname "$0")/lib/need.sh"
need_tools render_icon_test rsvg-convert identify
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # WHAT COMMAND...: the command must succeed
  local what=$1
  shift
  if "$@"; then echo "render_icon_test: ok   $what"
  else echo "render_icon_test: FAIL $what"; failed=$((failed + 1)); fi
}

"$render" png 48 "$work/icon.png"
check "a PNG of the size asked" test "$(identify -format '%m %wx%h' "$work/icon.png")" = "PNG 48x48"

mkdir "$work/taken.png"
: >"$work/taken.png/mine"
rc=0
"$render" png 16 "$work/taken.png" 2>"$work/err" || rc=$?
check "an output that is a folder: exit code 1" test "$rc" = 1
check "in one line" test "$(wc -l <"$work/err")" = 1
check "the folder left as it was" test "$(ls -A "$work/taken.png")" = mine
check "nothing of the run's beside it" test "$(ls -A "$work")" = "err
icon.png
taken.png"

rc=0
"$render" png 0x9 "$work/bad.png" 2>/dev/null || rc=$?
check "a size that is no size: exit code 2" test "$rc" = 2

echo "render_icon_test: $failed failed"
[ "$failed" = 0 ]
