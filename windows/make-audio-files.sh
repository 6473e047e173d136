#!/usr/bin/env bash
# Makes the Windows audio tests' files with ffmpeg's Vorbis encoder.
# Usage: windows/make-audio-files.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
# 93 * 44100 / 2048 Hz and 46 * 44100 / 2048 Hz: the tones sit on spectrum bins.
ffmpeg -nostdin -loglevel error -y -f lavfi \
  -i "aevalsrc=0.5*sin(2*PI*2002.587890625*t)|0.5*sin(2*PI*2002.587890625*t):s=44100:d=6" \
  -ac 2 -c:a libvorbis -q:a 6 "$out/tone_stereo.ogg"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "aevalsrc=0.5*sin(2*PI*990.52734375*t):s=22050:d=6" \
  -ac 1 -c:a libvorbis -q:a 6 "$out/tone_mono.ogg"
echo "not an Ogg file" >"$out/not_ogg.txt"
