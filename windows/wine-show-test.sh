#!/usr/bin/env bash
# Runs the Windows show under Wine the way a person would, and checks what it
# shows and plays.
# Usage: windows/wine-show-test.sh SCENARIO show.exe wine_run_check track.ogg
#
#   windowed      the dialog's "full screen" box unchecked (Tab, Space), Return;
#                 some 11 to 17 s later the window shows picture 2 glowing through
#                 the lines; the sound device received the music; Escape ends
#                 the show with exit code 0.
#   fullscreen32  Return on the dialog: full screen on Wine's virtual desktop
#                 of a 24-bit X screen, which takes the 32-bit mode; picture 2
#                 with more than 64 levels of red; Escape, exit code 0.
#   fullscreen16  the same on a 16-bit X screen of 640x480 without the
#                 virtual desktop and without RandR: Wine then offers only
#                 640x480 at 16 bits, so 32 and 24 are refused and the show
#                 runs at 16 bits (5-6-5: at most 32 levels of red, 64 of green).
#   cancel        Escape on the dialog: exit code 1, no show window, no sound.
#
# The scenarios, the keys and the checks are windows/wine-show.sh's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-show.sh"

scenario=$1
show=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
check=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
track=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
for f in "$show" "$check" "$track"; do
  [ -f "$f" ] || { wine_log "missing: $f"; exit 2; }
done

wine_show_begin "$scenario"
work="$WINE_RUN_DIR/work"
mkdir -p "$work"
cp "$show" "$work/show.exe"
cp "$track" "$work/st_t1.ogg"
cd "$work"
rc=0
wine_show_run "$check" wine show.exe || rc=$?
exit "$rc"
