#!/usr/bin/env bash
# The capture tool on filesystems that really fail: a tmpfs that fills up
# while the video, the PNG frames or the contact sheet are written (the
# ffmpeg it runs meets the full disk itself), and one mounted read-only
# (which stops root as well). Each run must end with exit code 4 and a clear
# message, and leave nothing behind: neither the output under its own name
# nor a partial file. The tool's own tests cover the rest (missing folders,
# a file-size limit, ffmpeg missing or failing, an interruption).
#
#   hardening_capture.sh CAPTURE
#
# Needs root and a private mount namespace (it makes one for itself); exits
# with 77 (skipped) where that cannot be had.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 CAPTURE" >&2
  exit 2
fi
if [ -z "${HARDENING_PRIVATE_MOUNTS:-}" ]; then
  if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "hardening_capture: skipped: no private mount namespace (needs root)"
    exit 77
  fi
  HARDENING_PRIVATE_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
capture=$(realpath "$1")
command -v ffmpeg >/dev/null || { echo "hardening_capture: ffmpeg is missing" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  local m
  for m in "$work"/disk-*; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=258:duration=8" -ac 2 \
  -c:a libvorbis "$work/track.ogg"

passed=0
failed=0
check() {  # NAME MOUNT-OPTIONS EXPECTED-MESSAGE CAPTURE-ARGS... (paths relative to the disk)
  local name=$1 options=$2 says=$3
  shift 3
  local disk="$work/disk-$name"
  mkdir -p "$disk"
  if ! mount -t tmpfs -o "$options" "hardening-$name" "$disk"; then
    echo "hardening_capture: FAIL $name: cannot mount a tmpfs ($options)"
    failed=$((failed + 1))
    return
  fi
  local rc=0
  (cd "$disk" && exec "$capture" -q --music "$work/track.ogg" "$@") \
    >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  local left
  left=$(cd "$disk" && find . -mindepth 1 -printf '%P ' 2>/dev/null)
  [ -n "${HARDENING_VERBOSE:-}" ] && { echo "--- $name:"; cat "$work/$name.err"; }
  umount "$disk"
  if [ "$rc" != 4 ]; then
    echo "hardening_capture: FAIL $name: exit code $rc, not 4: $(head -c 300 "$work/$name.err")"
  elif ! grep -q -- "$says" "$work/$name.err"; then
    echo "hardening_capture: FAIL $name: the message does not say '$says': $(cat "$work/$name.err")"
  elif [ -n "$left" ]; then
    echo "hardening_capture: FAIL $name: left behind: $left"
  else
    echo "hardening_capture: ok   $name: $(head -n1 "$work/$name.err")"
    passed=$((passed + 1))
    return
  fi
  failed=$((failed + 1))
}

# A disk that fills up part of the way through.
check mp4-full size=256k "No space left on device\|ffmpeg failed" \
  -o show.mp4 --frames 600 --preset ultrafast
check frames-full size=256k "No space left on device" -o frames --frames 60
check sheet-full size=16k "No space left on device" --contact-sheet sheet.png --fps 2 --length 57
# A read-only disk: nothing can be made at all.
check mp4-read-only ro "Read-only file system" -o show.mp4 --frames 10 --preset ultrafast
check frames-read-only ro "Read-only file system" -o frames --frames 10
check sheet-read-only ro "Read-only file system" --contact-sheet sheet.png --fps 2 --length 57

echo "hardening_capture: $passed passed, $failed failed"
[ "$failed" = 0 ]
