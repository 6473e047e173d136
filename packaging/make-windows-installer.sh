#!/usr/bin/env bash
# Builds the Windows installer with NSIS (packaging/line-field.nsi): the same
# show.exe, st_t1.ogg and README.txt as the zip, and the icon for its
# shortcut and its entry in the list of installed programs. Writes
# OUT_DIR/line-field-VERSION-setup.exe (under a temporary name until it is
# complete) and prints its path. The same sources give the same bytes.
#
#   packaging/make-windows-installer.sh BUILD_DIR SHOW_EXE OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "make-windows-installer: $*" >&2; }
[ $# -eq 3 ] || { say "usage: make-windows-installer.sh BUILD_DIR SHOW_EXE OUT_DIR"; exit 2; }
build=$(cd "$1" && pwd)
exe=$2
out=$(cd "$3" && pwd)
for tool in makensis i686-w64-mingw32-strip rsvg-convert icotool; do
  command -v "$tool" >/dev/null ||
    { say "$tool is missing (scripts/install-deps.sh windows package installs it)"; exit 2; }
done
# shellcheck source=/dev/null
source "$build/packaging/package.env"
# shellcheck source=windows-files.sh
source "$here/windows-files.sh"
[ -f "$SHOW_WINDOWS_LICENSE" ] || { say "missing: $SHOW_WINDOWS_LICENSE"; exit 2; }
setup="$out/${SHOW_PACKAGE}-${SHOW_VERSION}-setup.exe"

work=$(mktemp -d "${TMPDIR:-/tmp}/make-windows-installer.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
windows_files "$work/files" "$exe" || exit 2
# The icon for the installer, its shortcut and its list entry, at the sizes
# Windows shows (256 in Explorer's large views).
"$here/icon/render-icon.sh" ico "$work/files/line-field.ico" 16 24 32 48 256 || exit 2
size_kb=$(( ($(cat "$work/files"/* | wc -c) + 1023) / 1024 ))

partial="$out/.${setup##*/}.partial"
rm -f "$partial"
# Quiet unless it fails; the script is UTF-8.
if ! makensis -V2 -INPUTCHARSET UTF8 -NOCD \
     "-DPACKAGE=$SHOW_PACKAGE" "-DVERSION=$SHOW_VERSION" "-DPUBLISHER=$SHOW_AUTHORS" \
     "-DFILES=$work/files" "-DLICENSE=$SHOW_WINDOWS_LICENSE" "-DSIZE_KB=$size_kb" \
     "-DOUTFILE=$partial" "$here/line-field.nsi" >"$work/makensis.log" 2>&1; then
  cat "$work/makensis.log" >&2
  rm -f "$partial"
  say "makensis failed"
  exit 1
fi
mv -fT "$partial" "$setup"  # -T: a folder of that name is refused, not filled
echo "$setup"
