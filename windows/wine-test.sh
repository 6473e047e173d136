#!/usr/bin/env bash
# Runs a Windows console program (a unit-test binary) under Wine in a fresh
# 32-bit prefix and passes on its exit code.
# Usage: windows/wine-test.sh program.exe [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
[ -f "$program" ] || { wine_log "no such program: $program"; exit 2; }

wine_begin
# The tests draw nothing, but Wine's start-up wants a display to talk to.
xvfb_start 640x480x24
wine_prefix_create none
cd "$WINE_RUN_DIR"
set +e
timeout --kill-after=10 "${WINE_TEST_TIMEOUT:-300}" wine "$program" "$@"
rc=$?
set -e
timeout 60 wineserver -w || true
exit $rc
