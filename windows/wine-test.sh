#!/usr/bin/env bash
# Runs a Windows console program (a unit-test binary) under Wine in a fresh
# 32-bit prefix and passes on its exit code.
# Usage: windows/wine-test.sh program.exe [arguments...]
# WINE_TEST_FILES: a folder whose files are copied to the program's current
# directory first. WINE_TEST_AUDIO=sound|silence: what the sound device must
# have received (checked with WINE_RUN_CHECK, the wine_run_check program).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
[ -f "$program" ] || { wine_log "no such program: $program"; exit 2; }

wine_begin
# The tests draw nothing, but Wine's start-up wants a display to talk to.
wine_display 640x480x24
wine_prefix_create none
cd "$WINE_RUN_DIR"
if [ -n "${WINE_TEST_FILES:-}" ]; then cp -r "$WINE_TEST_FILES"/. "$WINE_RUN_DIR"/; fi
set +e
timeout --kill-after=10 "${WINE_TEST_TIMEOUT:-300}" wine "$program" "$@"
rc=$?
set -e
timeout 60 wineserver -w || true
if [ "$rc" -eq 0 ] && [ -n "${WINE_TEST_AUDIO:-}" ]; then
  wine_check_audio "$WINE_RUN_CHECK" "$WINE_TEST_AUDIO" || rc=1
fi
exit $rc
