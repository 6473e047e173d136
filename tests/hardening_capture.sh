#!/usr/bin/env bash
# The capture tool where its surroundings fail or fight it:
#   - filesystems that really fail: a tmpfs that fills up while the video,
#     the PNG frames or the contact sheet are written (the ffmpeg it runs
#     meets the full disk itself), and one mounted read-only (which stops
#     root as well): exit code 4, a clear message, nothing left behind;
#   - outputs that are no plain file: a symlink (the file it names is
#     written, the link stays), a FIFO, a device, standard output (a link to
#     /proc/self/fd/1 in a folder of ours stands in for /dev/stdout): refused
#     with exit code 4, never replaced;
#   - an ffmpeg that stops reading, hangs after reading or ignores SIGTERM
#     (a fake on PATH, with the no-progress bound cut to 2 s): exit code 5,
#     and no ffmpeg left running; SIGINT, SIGTERM and SIGHUP while capture
#     waits for it, and SIGKILL of capture: no ffmpeg left running;
#   - two captures to one output at once: both complete, the later wins; to
#     one PNG folder, the later one replaces the other's frames whole, but a
#     folder that has got a file of someone else's, or a link, is left alone;
#   - SIGTERM while the ffmpeg it runs is stopped (SIGSTOP): ffmpeg is
#     continued, gets the SIGTERM and ends by it;
#   - a short track followed by gigabytes of zeros: opened at once, its
#     length right, and a SIGINT while it opens is answered.
# The tool's own tests cover the rest (missing folders, a file-size limit,
# ffmpeg missing or failing, an interruption).
#
#   hardening_capture.sh CAPTURE
#
# The disks need root and a private mount namespace (it makes one for
# itself); without them those cases are skipped.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 CAPTURE" >&2
  exit 2
fi
if [ -z "${HARDENING_PRIVATE_MOUNTS:-}" ]; then
  if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
    HARDENING_PRIVATE_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
  fi
  HARDENING_PRIVATE_MOUNTS=""
fi
capture=$(realpath "$1")
# shellcheck source=lib/need.sh
source "$(dirname "$0")/lib/need.sh"
need_tools hardening_capture ffmpeg ffprobe

work=$(mktemp -d)
pids=()  # what was started here and may still run, ended at exit
cleanup() {
  local m pid
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  for m in "$work"/disk-*; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=258:duration=8" -ac 2 \
  -c:a libvorbis "$work/track.ogg"

passed=0
failed=0
ok() { echo "hardening_capture: ok   $1: $2"; passed=$((passed + 1)); }
bad() { echo "hardening_capture: FAIL $1: $2"; failed=$((failed + 1)); return 1; }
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
    ok "$name" "$(head -n1 "$work/$name.err")"
    return
  fi
  failed=$((failed + 1))
}

# ---- disks that fail ------------------------------------------------------------
if [ -n "$HARDENING_PRIVATE_MOUNTS" ]; then
# A disk that fills up part of the way through.
check mp4-full size=256k "No space left on device\|ffmpeg failed" \
  -o show.mp4 --frames 600 --preset ultrafast
check frames-full size=256k "No space left on device" -o frames --frames 60
check sheet-full size=16k "No space left on device" --contact-sheet sheet.png --fps 2 --length 57
# A read-only disk: nothing can be made at all.
check mp4-read-only ro "Read-only file system" -o show.mp4 --frames 10 --preset ultrafast
check frames-read-only ro "Read-only file system" -o frames --frames 10
check sheet-read-only ro "Read-only file system" --contact-sheet sheet.png --fps 2 --length 57

else
  skip_case hardening_capture "the full and read-only disks" "no private mount namespace (needs root)"
fi

# ---- helpers ----------------------------------------------------------------------
# run_capture NAME [ENV=VALUE...] -- ARGS...: in $work/NAME (made), in the
# background; its pid in $cap. Its output goes to $work/NAME.out and .err.
run_capture() {
  local name=$1 envs=()
  shift
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && exec env "${envs[@]}" "$capture" -q --music "$work/track.ogg" "$@") \
    </dev/null >"$work/$name.out" 2>"$work/$name.err" &
  cap=$!
  pids+=("$cap")
}
# finish SECONDS: rc = capture's exit code; false when it did not end in time.
finish() {
  local tenths=$(($1 * 10)) _
  for _ in $(seq "$tenths"); do
    kill -0 "$cap" 2>/dev/null || { rc=0; wait "$cap" || rc=$?; return 0; }
    sleep 0.1
  done
  kill -9 "$cap" 2>/dev/null
  wait "$cap" 2>/dev/null
  return 1
}
# gone PID: that process has ended (a zombie not yet reaped counts as ended).
gone() { ! kill -0 "$1" 2>/dev/null || [[ $(ps -o stat= -p "$1" 2>/dev/null) == Z* ]]; }
listing() { find . -mindepth 1 -printf '%y %p %l\n' | sort; }  # what a folder holds: type, name, link
leftovers() { (cd "$1" && find . -mindepth 1 -name '.*partial*' -printf '%P ' -o -name '*partial-*' -printf '%P ') ; }

# ---- outputs that are no plain file ------------------------------------------------
# OPTION TARGET: TARGET is what the output path is, made in $work/NAME/out/:
# a link to a file (written through), a dangling link (the file it names is
# made), standard output, a FIFO, the null device (all refused, unchanged).
#  name                | option          | output     | its set-up                       | exit
special_table=(
  "mp4-link-to-file    | -o              | link.mp4   | echo old >real.mp4 && ln -s real.mp4 link.mp4 | 0"
  "mp4-dangling-link   | -o              | link.mp4   | ln -s new.mp4 link.mp4           | 0"
  "mp4-stdout          | -o              | dev/stdout.mp4 | mkdir dev && ln -s /proc/self/fd/1 dev/stdout.mp4 | 4"
  "mp4-fifo            | -o              | fifo.mp4   | mkfifo fifo.mp4                  | 4"
  "sheet-link-to-file  | --contact-sheet | link.png   | echo old >real.png && ln -s real.png link.png | 0"
  "sheet-stdout        | --contact-sheet | dev/stdout | mkdir dev && ln -s /proc/self/fd/1 dev/stdout | 4"
  "sheet-fifo          | --contact-sheet | fifo       | mkfifo fifo                      | 4"
  "sheet-null-device   | --contact-sheet | dev/null   | mkdir dev && ln -s /dev/null dev/null | 4"
)
for row in "${special_table[@]}"; do
  IFS='|' read -r name option output setup want <<<"$row"
  read -r name <<<"$name"; read -r option <<<"$option"; read -r output <<<"$output"
  want=${want// /}
  mkdir -p "$work/$name"
  before=$(cd "$work/$name" && eval "$setup" && listing)
  # Standard output is a pipe here, as it is in "capture ... | player".
  (cd "$work/$name" && exec "$capture" -q --music "$work/track.ogg" --frames 30 --fps 4 \
     --preset ultrafast "$option" "$output") 2>"$work/$name.err" | cat >/dev/null
  rc=${PIPESTATUS[0]}
  after=$(cd "$work/$name" && listing)
  left=$(leftovers "$work/$name")
  target=$(cd "$work/$name" && readlink -f "$output")
  if [ "$rc" != "$want" ]; then
    bad "$name" "exit code $rc, not $want: $(head -c 300 "$work/$name.err")"
  elif [ -n "$left" ]; then
    bad "$name" "left behind: $left"
  elif [ "$want" = 4 ] && [ "$before" != "$after" ]; then
    bad "$name" "the folder changed: '$before' became '$after'"
  elif [ "$want" = 4 ] && [[ $output == dev/* ]] && [ ! -L "$work/$name/$output" ]; then
    bad "$name" "$output is no longer a link"
  elif [ "$want" = 0 ] && [ ! -L "$work/$name/$output" ]; then
    bad "$name" "the link was replaced by a file"
  elif [ "$want" = 0 ] && { [ ! -s "$target" ] || [ "$(head -c 3 "$target" | tr -d '\0')" = old ]; }; then
    bad "$name" "the file the link names was not written"
  elif [ "$want" = 0 ]; then
    ok "$name" "exit code 0, $(basename "$target") written through the link"
  else
    ok "$name" "exit code $rc: $(head -n1 "$work/$name.err")"
  fi
done
[ -c /dev/null ] || bad "the null device" "/dev/null is no longer a device"

# ---- a fake ffmpeg ------------------------------------------------------------------
# Each fake writes its pid to ffmpeg.pid and then misbehaves. The no-progress
# bound is cut to 2 s; SIGNAL rows keep it at 600 s and send the signal once
# the fake runs. EXPECT: capture's exit code; no ffmpeg may be left running.
fakes="$work/fakes"
mkdir -p "$fakes"
#  name                | script (after "echo $$ >ffmpeg.pid")                        | signal | exit
fake_table=(
  "stops-reading       | head -c 2000000 >/dev/null; exec sleep 600                  | -      | 5"
  "hangs-after-reading | cat >/dev/null; exec sleep 600                              | -      | 5"
  "ignores-sigterm     | trap '' TERM; head -c 2000000 >/dev/null; while :; do sleep 1; done | - | 5"
  "sigint-while-stuck  | head -c 2000000 >/dev/null; exec sleep 600                  | INT    | 130"
  "sigterm-while-stuck | head -c 2000000 >/dev/null; exec sleep 600                  | TERM   | 130"
  "sighup-while-stuck  | head -c 2000000 >/dev/null; exec sleep 600                  | HUP    | 130"
  "sighup-in-wait      | cat >/dev/null; exec sleep 600                              | HUP    | 130"
)
for row in "${fake_table[@]}"; do
  IFS='|' read -r name script signal want <<<"$row"
  read -r name <<<"$name"; read -r signal <<<"$signal"
  want=${want// /}
  mkdir -p "$fakes/$name"
  printf '#!/bin/bash\nPATH=/usr/bin:/bin\necho $$ >"%s/ffmpeg.pid"\n%s\n' "$work/$name" "$script" \
    >"$fakes/$name/ffmpeg"
  chmod +x "$fakes/$name/ffmpeg"
  bound=2
  [ "$signal" != - ] && bound=600
  frames=600
  [[ $name == *in-wait* || $name == hangs* ]] && frames=20
  run_capture "$name" PATH="$fakes/$name:$PATH" CAPTURE_FFMPEG_STALL_SECONDS=$bound -- \
    -o show.mp4 --frames "$frames"
  for _ in $(seq 100); do [ -s "$work/$name/ffmpeg.pid" ] && break; sleep 0.1; done
  fake=$(cat "$work/$name/ffmpeg.pid" 2>/dev/null)
  if [ "$signal" != - ]; then
    sleep 1.5
    kill -"$signal" "$cap"
  fi
  if ! finish 30; then
    bad "$name" "capture did not end within 30 s"
  elif [ "$rc" != "$want" ]; then
    bad "$name" "exit code $rc, not $want: $(head -c 300 "$work/$name.err")"
  elif [ -z "$fake" ]; then
    bad "$name" "the fake ffmpeg did not run"
  elif ! { sleep 0.5; gone "$fake"; }; then
    bad "$name" "ffmpeg is left running"
    kill -9 "$fake" 2>/dev/null
  elif [ -n "$(leftovers "$work/$name")" ] || [ -e "$work/$name/show.mp4" ]; then
    bad "$name" "left behind: $(leftovers "$work/$name")"
  else
    ok "$name" "exit code $rc: $(head -n1 "$work/$name.err")"
  fi
done

# capture killed outright: its ffmpeg (the real one) does not outlive it.
name=sigkill
run_capture "$name" -- -o show.mp4 --frames 100000 --preset ultrafast
child=""
for _ in $(seq 100); do child=$(pgrep -P "$cap" | head -n1); [ -n "$child" ] && break; sleep 0.1; done
sleep 1
kill -9 "$cap"
finish 10 2>/dev/null
for _ in $(seq 50); do [ -n "$child" ] && gone "$child" && break; sleep 0.1; done
if [ -z "$child" ]; then
  bad "$name" "no ffmpeg was started"
elif ! gone "$child"; then
  bad "$name" "ffmpeg is left running after capture was killed"
  kill -9 "$child" 2>/dev/null
else
  ok "$name" "ffmpeg ended with capture"
fi

# ---- two captures to one output ----------------------------------------------------
# The shorter one starts second and most likely finishes first; whichever
# finishes last wins. Both end with exit code 0 and leave nothing but the video.
# A capture puts its video in place just before it ends, so which one did so
# last is told by their ends only when those lie apart: on a loaded machine
# two ends within a second may come in either order after the renames.
name=two-at-once
run_capture "$name" -- -o show.mp4 --frames 240 --fps 30 --preset ultrafast
first=$cap
sleep 0.3
run_capture "$name" -- -o show.mp4 --frames 60 --fps 30 --preset ultrafast
second=$cap
now_ms() { echo $(($(date +%s%N) / 1000000)); }
end1="" end2=""
for _ in $(seq 1200); do
  [ -z "$end1" ] && gone "$first" && end1=$(now_ms)
  [ -z "$end2" ] && gone "$second" && end2=$(now_ms)
  [ -n "$end1" ] && [ -n "$end2" ] && break
  sleep 0.1
done
last=""
if [ -n "$end1" ] && [ -n "$end2" ]; then
  if [ $((end1 - end2)) -ge 1000 ]; then last=240; elif [ $((end2 - end1)) -ge 1000 ]; then last=60; fi
fi
cap=$second; finish 1; rc2=$rc
cap=$first; finish 1; rc1=$rc
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/$name/show.mp4" 2>/dev/null)
if [ "$rc1 $rc2" != "0 0" ]; then
  bad "$name" "exit codes $rc1 and $rc2, not 0 and 0: $(head -c 300 "$work/$name.err")"
elif [ -n "$last" ] && [ "$frames" != "$last" ]; then
  bad "$name" "the video holds '$frames' frames, not the later run's $last"
elif [ "$frames" != 60 ] && [ "$frames" != 240 ]; then
  bad "$name" "the video holds '$frames' frames, neither run's"
elif [ -n "$(leftovers "$work/$name")" ]; then
  bad "$name" "left behind: $(leftovers "$work/$name")"
else
  ok "$name" "both complete, the later one's $frames frames kept"
fi

# Two captures to one PNG folder: the longer one begins first (its temporary
# folder is there) and is held there (SIGSTOP, so that no speed of the
# machine's decides the order), the shorter one runs to its end in between
# and puts its 20 frames in place, then SET-UP is done to what it left; the
# longer one is let go (SIGCONT) and then ends with EXIT. 0: its 240 frames
# replaced the other's whole. 4: the folder or the link as SET-UP left it,
# unchanged, and one line that says SAYS.
#  name               | set-up                                | exit | says
folders_table=(
  "folders-at-once    | :                                     | 0    | -"
  "folders-user-file  | echo mine >same/notes.txt             | 4    | not frames"
  "folders-now-a-link | mv same mine && ln -s mine same       | 4    | no longer a folder"
)
for row in "${folders_table[@]}"; do
  IFS='|' read -r name setup want says <<<"$row"
  read -r name <<<"$name"; read -r says <<<"$says"
  want=${want// /}
  run_capture "$name" -- --png -o same --frames 240
  long=$cap
  for _ in $(seq 500); do [ -n "$(leftovers "$work/$name")" ] && break; sleep 0.02; done
  kill -STOP "$long"
  rc=0
  (cd "$work/$name" && exec "$capture" -q --music "$work/track.ogg" --png -o same --frames 20) \
    </dev/null >/dev/null 2>"$work/$name.short.err" || rc=$?
  (cd "$work/$name" && eval "$setup")
  before=$(cd "$work/$name" && listing | grep -v partial)
  kill -CONT "$long"
  cap=$long
  if [ "$rc" != 0 ]; then
    bad "$name" "the shorter run: exit code $rc: $(head -c 300 "$work/$name.short.err")"
  elif ! finish 60; then
    bad "$name" "the longer run did not end within 60 s"
  elif [ "$rc" != "$want" ]; then
    bad "$name" "exit code $rc, not $want: $(head -c 300 "$work/$name.err")"
  elif [ -n "$(leftovers "$work/$name")" ]; then
    bad "$name" "left behind: $(leftovers "$work/$name")"
  elif [ "$want" = 0 ] && [ "$(find "$work/$name/same" -mindepth 1 | wc -l)" != 240 ]; then
    bad "$name" "the folder holds $(find "$work/$name/same" -mindepth 1 | wc -l) files, not 240 frames"
  elif [ "$want" = 0 ] && [ ! -s "$work/$name/same/frame_000239.png" ]; then
    bad "$name" "the folder does not hold the longer run's frames"
  elif [ "$want" = 4 ] && [ "$before" != "$(cd "$work/$name" && listing)" ]; then
    bad "$name" "the folder changed: '$before' became '$(cd "$work/$name" && listing)'"
  elif [ "$want" = 4 ] && ! grep -q -- "$says" "$work/$name.err"; then
    bad "$name" "the message does not say '$says': $(cat "$work/$name.err")"
  elif [ "$want" = 0 ]; then
    ok "$name" "both complete, the later one's 240 frames replaced the other's 20"
  else
    ok "$name" "exit code 4: $(head -n1 "$work/$name.err")"
  fi
done

# ---- a stop signal while ffmpeg is stopped -----------------------------------------
# A fake ffmpeg that takes some frames, then stops itself (SIGSTOP, as a
# debugger or a job control would), with a handler for SIGTERM that notes it
# in ffmpeg.term; capture is then given SIGTERM. It must continue the group
# after asking it to end, so that the stopped ffmpeg gets the SIGTERM and
# ends by it, rather than sitting stopped until it is killed after the grace
# time: exit code 130, ffmpeg gone, nothing left.
name=sigterm-ffmpeg-stopped
mkdir -p "$fakes/$name"
printf '#!/bin/bash\nPATH=/usr/bin:/bin\necho $$ >"%s/ffmpeg.pid"\n%s\n' "$work/$name" \
  "trap 'echo term >\"$work/$name/ffmpeg.term\"; exit 0' TERM; head -c 2000000 >/dev/null; kill -STOP \$\$; exec sleep 600" \
  >"$fakes/$name/ffmpeg"
chmod +x "$fakes/$name/ffmpeg"
run_capture "$name" PATH="$fakes/$name:$PATH" CAPTURE_FFMPEG_STALL_SECONDS=600 -- \
  -o show.mp4 --frames 600
fake=""
for _ in $(seq 100); do
  fake=$(cat "$work/$name/ffmpeg.pid" 2>/dev/null)
  [ -n "$fake" ] && [[ $(ps -o stat= -p "$fake" 2>/dev/null) == T* ]] && break
  sleep 0.1
done
kill -TERM "$cap"
if ! finish 30; then
  bad "$name" "capture did not end within 30 s"
elif [ "$rc" != 130 ]; then
  bad "$name" "exit code $rc, not 130: $(head -c 300 "$work/$name.err")"
elif ! { sleep 0.5; gone "$fake"; }; then
  bad "$name" "ffmpeg is left running"
  kill -9 "$fake" 2>/dev/null
elif [ ! -e "$work/$name/ffmpeg.term" ]; then
  bad "$name" "the stopped ffmpeg never got the SIGTERM (it was not continued; killed after the grace time)"
elif [ -n "$(leftovers "$work/$name")" ] || [ -e "$work/$name/show.mp4" ]; then
  bad "$name" "left behind: $(leftovers "$work/$name")"
else
  ok "$name" "exit code 130, the stopped ffmpeg ended by the SIGTERM"
fi

# ---- a track followed by gigabytes of zeros ----------------------------------------
# Its default length is found at once and is the same as without the zeros;
# a SIGINT while a 64 GB one opens is answered at once.
name=padded
mkdir -p "$work/$name"
cp "$work/track.ogg" "$work/$name/padded.ogg"
truncate -s 4G "$work/$name/padded.ogg"
plain=$("$capture" -q --music "$work/track.ogg" --hashes --fps 4 2>/dev/null | wc -l)
rc=0
count=$(timeout 120 "$capture" -q --music "$work/$name/padded.ogg" --hashes --fps 4 2>"$work/$name.err" | wc -l) || rc=$?
if [ "$rc" != 0 ] || [ "$count" != "$plain" ] || [ "$plain" -lt 32 ]; then
  bad "$name-4g" "exit code $rc and $count frames at 4 fps, not $plain: $(head -c 300 "$work/$name.err")"
else
  ok "$name-4g" "its length found: $count frames at 4 fps, as without the zeros"
fi
truncate -s 64G "$work/$name/padded.ogg"
(exec "$capture" -q --music "$work/$name/padded.ogg" --hashes --fps 4) >/dev/null 2>"$work/$name.err" &
cap=$!
pids+=("$cap")
sleep 1
kill -INT "$cap"
if ! finish 3; then
  bad "$name-64g-sigint" "capture did not answer SIGINT within 3 s while opening"
elif [ "$rc" != 130 ]; then
  bad "$name-64g-sigint" "exit code $rc, not 130"
else
  ok "$name-64g-sigint" "exit code 130: $(head -n1 "$work/$name.err")"
fi

echo "hardening_capture: $passed passed, $failed failed"
[ "$failed" = 0 ]
