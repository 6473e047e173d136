#!/usr/bin/env bash
# The committed assets are exactly what their generators make: music_synth
# renders st_t1.ogg byte for byte, pcxgen draws the thirteen pictures byte
# for byte. A change to the score, the instruments, the mastering or a
# picture's drawing that was not rendered again fails here.
#
#   regenerated_assets.sh music MUSIC_SYNTH TRACK
#   regenerated_assets.sh pictures PCXGEN PICTURE_DIR
set -uo pipefail
kind=$1 program=$2 committed=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

failed=0
same() {  # NEW COMMITTED
  if ! cmp -s "$1" "$2"; then
    echo "FAIL: $(basename "$2") differs from what $(basename "$program") makes now" >&2
    failed=1
  fi
}

case $kind in
  music)
    "$program" --out "$dir/track.ogg" > /dev/null || { echo "FAIL: music_synth failed" >&2; exit 1; }
    same "$dir/track.ogg" "$committed"
    ;;
  pictures)
    "$program" "$dir" > /dev/null || { echo "FAIL: pcxgen failed" >&2; exit 1; }
    for n in 01 02 03 04 05 06 07 08 09 10 11 12 13; do
      same "$dir/picture$n.pcx" "$committed/picture$n.pcx"
    done
    for f in "$dir"/*; do
      case $(basename "$f") in
        picture0[1-9].pcx | picture1[0-3].pcx) ;;
        *) echo "FAIL: pcxgen wrote $(basename "$f") too" >&2; failed=1 ;;
      esac
    done
    ;;
  *)
    echo "usage: regenerated_assets.sh music|pictures PROGRAM COMMITTED" >&2
    exit 2
    ;;
esac
exit $failed
