#!/usr/bin/env bash
# The Windows zip as a Windows user gets it: built from the cross-built
# show.exe, it holds one folder with show.exe, st_t1.ogg and a README.txt in
# Windows line ends that tells how to start, the keys and the exit codes;
# unzipped, its show.exe runs under Wine from its folder, shows the show and
# plays the track (windows/wine-show-test.sh windowed).
#
#   package_windows_zip.sh SOURCE_DIR BUILD_DIR SHOW_EXE WINE_RUN_CHECK
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
exe=$3
check=$4
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package_begin package_windows_zip zip unzip

zipfile=$("$src/packaging/make-windows-zip.sh" "$build" "$exe" "$work") ||
  { fail "make-windows-zip"; exit 1; }
name="$SHOW_PACKAGE-$SHOW_VERSION"
[ "$(basename "$zipfile")" = "$name-win32.zip" ] || fail "the zip is called $(basename "$zipfile")"
unzip -Z1 "$zipfile" | LC_ALL=C sort >"$work/entries"
printf '%s\n' "$name/" "$name/README.txt" "$name/show.exe" "$name/st_t1.ogg" |
  diff -u - "$work/entries" >&2 || fail "the zip holds other entries than show.exe, st_t1.ogg, README.txt"

unzip -q "$zipfile" -d "$work/unzipped"
folder="$work/unzipped/$name"
readme="$folder/README.txt"
lines=$(wc -l <"$readme")
[ "$(grep -c $'\r$' "$readme")" -eq "$lines" ] || fail "README.txt has lines without Windows line ends"
for says in "$SHOW_VERSION" "double-click show.exe" Enter Escape "Exit codes" "cancelled" \
            "MIT licence" "Permission is hereby granted"; do
  grep -q "$says" "$readme" || fail "README.txt does not say '$says'"
done
cmp -s "$folder/st_t1.ogg" "$SHOW_TRACK" || fail "the zip's st_t1.ogg is not the track"

"$src/windows/wine-show-test.sh" windowed "$folder/show.exe" "$check" "$folder/st_t1.ogg" ||
  fail "show.exe from the zip did not show the show with its sound under Wine"

package_end
