#!/usr/bin/env bash
# Renders the show's icon (line-field.svg beside this script) with librsvg's
# rsvg-convert, and packs rendered sizes into a Windows .ico with icoutils'
# icotool. Each output appears only when complete.
#
#   render-icon.sh png SIZE OUT.png            the icon, SIZE x SIZE pixels
#   render-icon.sh maskable SIZE OUT.png       for shapes cut by the platform:
#                                              the icon in the middle 72%, on
#                                              its tile's colour to the edges
#   render-icon.sh ico OUT.ico SIZE...         an .ico of those sizes (256 and
#                                              more stored as PNG, as Windows
#                                              reads them)
# Exit codes: 0 done, 1 a tool failed, 2 bad arguments or a tool missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/line-field.svg"
tile='#03050c'  # the tile's colour in line-field.svg
say() { echo "render-icon: $*" >&2; }
usage() { say "usage: render-icon.sh png|maskable SIZE OUT.png | ico OUT.ico SIZE..."; exit 2; }
need() {
  command -v "$1" >/dev/null || { say "$1 is missing (scripts/install-deps.sh $2 installs it)"; exit 2; }
}
size_ok() { [[ $1 =~ ^[1-9][0-9]{0,3}$ ]] || { say "not a size in pixels: '$1'"; exit 2; }; }

[ $# -ge 3 ] || usage
kind=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/render-icon.XXXXXX")
trap 'rm -rf "$work"' EXIT

# render SIZE OUT [rsvg-convert options]: the drawing at SIZE pixels.
render() {
  local size=$1 out=$2
  shift 2
  rsvg-convert -w "$size" -h "$size" "$@" -o "$out" "$svg" || { say "rsvg-convert failed"; exit 1; }
}
# finish FILE OUT: FILE put in place as OUT, which may be a file or nothing
# (a folder there is refused, never filled).
finish() {
  local partial why
  partial="$(dirname "$2")/.$(basename "$2").partial"
  if ! why=$({ cp "$1" "$partial" && mv -fT "$partial" "$2"; } 2>&1); then
    rm -f "$partial"; say "cannot write $2: ${why##*: }"; exit 1
  fi
}

case "$kind" in
  png|maskable)
    [ $# -eq 3 ] || usage
    need rsvg-convert show
    size_ok "$2"
    if [ "$kind" = png ]; then
      render "$2" "$work/icon.png"
    else
      inner=$(( $2 * 72 / 100 ))
      margin=$(( ($2 - inner) / 2 ))
      render "$inner" "$work/icon.png" --page-width "$2" --page-height "$2" \
        --left "$margin" --top "$margin" --background-color "$tile"
    fi
    finish "$work/icon.png" "$3" ;;
  ico)
    need rsvg-convert show
    need icotool package
    out=$2
    shift 2
    args=()
    for size in "$@"; do
      size_ok "$size"
      [ "$size" -le 256 ] || { say "an .ico holds sizes up to 256, not $size"; exit 2; }
      render "$size" "$work/$size.png"
      if [ "$size" -ge 256 ]; then args+=("--raw=$work/$size.png"); else args+=("$work/$size.png"); fi
    done
    icotool -c -o "$work/icon.ico" "${args[@]}" || { say "icotool failed"; exit 1; }
    finish "$work/icon.ico" "$out" ;;
  *) usage ;;
esac
