#!/usr/bin/env bash
# music_synth and pcxgen write their files only when complete and say in one
# line what they cannot write: into a folder that does not exist, onto a
# folder, under a name that is no folder. A failed run leaves what was there
# as it was and no temporary file; a good run replaces the file a link
# names, keeps the link, and leaves nothing else.
#
#   asset_generators_cli.sh music MUSIC_SYNTH
#   asset_generators_cli.sh pictures PCXGEN
set -uo pipefail
kind=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

failed=0
# NAME EXIT MESSAGE COMMAND...: runs COMMAND in a fresh folder $dir/out that
# holds old.txt ("old"), a folder sub/ and a file plain; the exit code and
# the one line on standard error must be as given, and the folder must hold
# nothing new or changed.
case_() {
  local name=$1 want=$2 message=$3 rc why=""
  shift 3
  rm -rf "$dir/out" && mkdir -p "$dir/out/sub" && echo old > "$dir/out/old.txt" && echo plain > "$dir/out/plain"
  (cd "$dir/out" && "$@" > /dev/null 2> "$dir/err")
  rc=$?
  [ "$rc" = "$want" ] || why="exit code $rc, not $want"
  [ "$(wc -l < "$dir/err")" = 1 ] || why="$why; $(wc -l < "$dir/err") lines on standard error"
  grep -qF -- "$message" "$dir/err" || why="$why; no '$message' on standard error"
  [ "$(cat "$dir/out/old.txt")" = old ] && [ "$(cat "$dir/out/plain")" = plain ] || why="$why; a file was touched"
  local left
  left=$(cd "$dir/out" && find . -mindepth 1 -printf "%P " | tr ' ' '\n' | sort | tr '\n' ' ')
  [ "$left" = "old.txt plain sub " ] || why="$why; the folder holds: $left"
  if [ -z "$why" ]; then echo "asset_generators_cli: ok   $name"
  else echo "asset_generators_cli: FAIL $name: $why"; cat "$dir/err"; failed=$((failed + 1)); fi
}

case $kind in
  music)
    case_ "music_synth: a bad argument" 2 "usage:" "$program" --bogus
    case_ "music_synth: no such folder" 1 "music_synth: cannot write 'nowhere/t.ogg': No such file or directory" \
      "$program" --out nowhere/t.ogg
    case_ "music_synth: onto a folder" 1 "music_synth: cannot write 'sub': it is a folder" "$program" --out sub
    case_ "music_synth: the wav under a file" 1 "music_synth: cannot write 'plain/mix.wav'" \
      "$program" --out t.ogg --wav plain/mix.wav

    # A good run through a link: the file it names is replaced, the link stays.
    rm -rf "$dir/link" && mkdir "$dir/link" && echo old > "$dir/link/real.ogg" && ln -s real.ogg "$dir/link/t.ogg"
    why=""
    (cd "$dir/link" && "$program" --out t.ogg > /dev/null 2> "$dir/err") || why="exit code $?"
    [ -L "$dir/link/t.ogg" ] || why="$why; the link was replaced"
    [ "$(head -c 4 "$dir/link/real.ogg")" = OggS ] || why="$why; real.ogg is no Ogg file"
    [ "$(find "$dir/link" -mindepth 1 | wc -l)" = 2 ] || why="$why; left: $(find "$dir/link" -mindepth 1 -printf "%f ")"
    if [ -z "$why" ]; then echo "asset_generators_cli: ok   music_synth: through a link"
    else echo "asset_generators_cli: FAIL music_synth: through a link: $why"; cat "$dir/err"; failed=$((failed + 1)); fi
    ;;
  pictures)
    case_ "pcxgen: a bad argument" 2 "usage:" "$program"
    case_ "pcxgen: no such folder" 1 "pcxgen: cannot write 'nowhere/picture01.pcx': No such file or directory" \
      "$program" nowhere
    case_ "pcxgen: a file as the folder" 1 "pcxgen: cannot write 'plain/picture01.pcx'" "$program" plain
    ;;
  *)
    echo "usage: asset_generators_cli.sh music|pictures PROGRAM" >&2
    exit 2
    ;;
esac
exit $((failed > 0))
