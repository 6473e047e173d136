#!/usr/bin/env bash
# Builds the zip a Windows user unzips and double-clicks: show.exe, its
# music track and a README.txt. Writes OUT_DIR/line-field-VERSION-win32.zip
# (under a temporary name until it is complete) and prints its path. The
# same sources give the same bytes.
#
#   packaging/make-windows-zip.sh BUILD_DIR SHOW_EXE OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "make-windows-zip: $*" >&2; }
[ $# -eq 3 ] || { say "usage: make-windows-zip.sh BUILD_DIR SHOW_EXE OUT_DIR"; exit 2; }
build=$(cd "$1" && pwd)
exe=$2
out=$(cd "$3" && pwd)
for tool in zip i686-w64-mingw32-strip; do
  command -v "$tool" >/dev/null ||
    { say "$tool is missing (scripts/install-deps.sh windows package installs it)"; exit 2; }
done
# shellcheck source=/dev/null
source "$build/packaging/package.env"
# shellcheck source=windows-files.sh
source "$here/windows-files.sh"
zipfile="$out/${SHOW_PACKAGE}-${SHOW_VERSION}-win32.zip"

work=$(mktemp -d "${TMPDIR:-/tmp}/make-windows-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
# One folder inside, so unzipping never scatters files.
folder="$work/${SHOW_PACKAGE}-${SHOW_VERSION}"
mkdir "$folder"
windows_files "$folder" "$exe" || exit 2
touch -d "@$SOURCE_DATE_EPOCH" "$folder"
partial="$out/.${zipfile##*/}.partial"
rm -f "$partial"
(cd "$work" && zip -q -X -r "$partial" "${folder##*/}")
mv -fT "$partial" "$zipfile"  # -T: a folder of that name is refused, not filled
echo "$zipfile"
