#!/usr/bin/env bash
# The Windows installer as a Windows user gets it, run under Wine in a prefix
# of its own on its own X server:
#   - make-windows-installer.sh writes line-field-VERSION-setup.exe, and
#     writes it again byte for byte the same at the end of the test;
#   - a silent install (/S) puts show.exe (the zip's, byte for byte),
#     st_t1.ogg, README.txt, the icon and the uninstaller into the
#     program-files folder, the shortcut into the Start menu and the entry
#     into the list of installed programs (name, version, publisher, icon,
#     size, uninstall commands);
#   - the shortcut, started as the desktop starts it, opens the dialog; the
#     show runs and plays the track (so it runs in its own folder); Escape
#     ends it with exit code 0 (windows/wine-show.sh, windowed);
#   - installing again over it ends well and leaves the same;
#   - a silent uninstall removes the files, the shortcut and the entry, and
#     leaves the folder when the user put a file in it, with that file;
#   - after the user deleted the installed files by hand, or the whole
#     folder (then the installer is run again to get rid of the entry), the
#     uninstall still ends well; nothing of ours is left.
# The times an install and an uninstall took are printed (not checked).
#
#   package_windows_installer.sh SOURCE_DIR BUILD_DIR SHOW_EXE WINE_RUN_CHECK
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
exe=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
check=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
# shellcheck source=../windows/wine-show.sh
source "$src/windows/wine-show.sh"
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package_begin package_windows_installer makensis zip unzip wine xdotool strings

setup=$("$src/packaging/make-windows-installer.sh" "$build" "$exe" "$work") ||
  { fail "make-windows-installer"; exit 1; }
[ "$(basename "$setup")" = "$SHOW_PACKAGE-$SHOW_VERSION-setup.exe" ] ||
  fail "the installer is called $(basename "$setup")"
echo "package_windows_installer: the installer takes $(wc -c <"$setup") bytes" >&2
zipfile=$("$src/packaging/make-windows-zip.sh" "$build" "$exe" "$work") || { fail "make-windows-zip"; exit 1; }
unzip -q "$zipfile" -d "$work/unzipped"
zipped="$work/unzipped/$SHOW_PACKAGE-$SHOW_VERSION"

wine_show_begin windowed
# Wine's shell would also write a Linux menu entry for the shortcut (into the
# run's HOME); not what is tested here.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
cp "$setup" "$work/setup.exe"

drive="$WINEPREFIX/drive_c"
folder="$drive/Program Files/Line field"
folder_win='C:\Program Files\Line field'
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Line field.lnk"
shortcut_win='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Line field.lnk'
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$SHOW_PACKAGE"
installed_files=(README.txt line-field.ico show.exe st_t1.ogg uninstall.exe)

# run_wine WHAT COMMAND...: a Windows program to its end and every process
# it started (an uninstaller goes on from a copy of itself); WHAT exited with
# 0, or a failure is recorded. The seconds it took are left in $took.
run_wine() {
  local what=$1 rc=0 start
  shift
  start=$(xshow_now)
  timeout --kill-after=10 300 wine "$@" >"$work/wine.log" 2>&1 || rc=$?
  timeout 120 wineserver -w || true
  took=$(awk -v us=$(( $(xshow_now) - start )) 'BEGIN { printf "%.1f", us / 1e6 }')
  if [ "$rc" -ne 0 ]; then
    fail "$what ended with $rc"; cat "$work/wine.log" >&2
  fi
}

# reg_value NAME: the value NAME of the list's entry, as `reg query` gives it.
reg_value() {
  timeout 60 wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
entry_there() { timeout 60 wine reg query "$key" >/dev/null 2>&1; }

# check_installed FOLDER FOLDER_WIN: our files, the shortcut, the entry.
check_installed() {
  local dir=$1 dir_win=$2 f value
  (cd "$dir" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort) >"$work/files" ||
    true
  printf '%s\n' "${installed_files[@]}" | diff -u - "$work/files" >&2 ||
    fail "the folder holds other files than ${installed_files[*]}"
  for f in show.exe st_t1.ogg README.txt; do
    cmp -s "$dir/$f" "$zipped/$f" || fail "the installed $f is not the zip's"
  done
  [ -f "$shortcut" ] || fail "no Start-menu shortcut"
  # The link's strings: its target's path piece by piece, its working folder
  # and its icon.
  strings -el "$shortcut" >"$work/link" 2>/dev/null || true
  grep -qx 'show.exe' "$work/link" || fail "the shortcut does not start show.exe"
  grep -qxF "$dir_win" "$work/link" || fail "the shortcut does not start the show in $dir_win"
  entry_there || { fail "no entry in the list of installed programs"; return; }
  while IFS='|' read -r name want; do
    value=$(reg_value "$name")
    [ "$value" = "$want" ] || fail "the entry's $name is '$value', not '$want'"
  done <<EOF2
DisplayName|Line field
DisplayVersion|$SHOW_VERSION
Publisher|$SHOW_AUTHORS
DisplayIcon|$dir_win\\line-field.ico
InstallLocation|$dir_win
UninstallString|"$dir_win\\uninstall.exe"
QuietUninstallString|"$dir_win\\uninstall.exe" /S
EOF2
  value=$(reg_value EstimatedSize)
  size_kb=$(( ($(cat "$dir"/show.exe "$dir"/st_t1.ogg "$dir"/README.txt "$dir"/line-field.ico | wc -c) + 1023) / 1024 ))
  [ "$((value))" -eq "$size_kb" ] 2>/dev/null ||
    fail "the entry's EstimatedSize is '$value', not $size_kb KiB"
}

# check_gone FOLDER: nothing of ours left (the folder itself may be, holding
# only what LEFT names).
check_gone() {
  local dir=$1
  shift
  if [ $# -eq 0 ]; then
    [ ! -e "$dir" ] || { fail "the folder is left:"; ls -la "$dir" >&2; }
  else
    (cd "$dir" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort) >"$work/left" ||
      true
    printf '%s\n' "$@" | diff -u - "$work/left" >&2 || fail "the folder holds other than $*"
  fi
  [ ! -e "$shortcut" ] || fail "the shortcut is left"
  ! entry_there || fail "the list's entry is left"
}

# ---- install, start the shortcut -----------------------------------------------------
run_wine "the silent install" "$work/setup.exe" /S
echo "package_windows_installer: the silent install took $took s" >&2
check_installed "$folder" "$folder_win"

# The way Explorer starts it: through the shortcut, from elsewhere.
cd "$WINE_RUN_DIR"
wine_show_run "$check" wine start /wait "$shortcut_win" ||
  fail "the show from the shortcut did not show the show with its sound"

# ---- again over the first, then the uninstall with a file of the user's -------------------
run_wine "the second install" "$work/setup.exe" /S
check_installed "$folder" "$folder_win"
echo "the user's own" >"$folder/notes.txt"
run_wine "the silent uninstall" "$folder/uninstall.exe" /S
echo "package_windows_installer: the silent uninstall took $took s" >&2
check_gone "$folder" notes.txt
rm -rf "$folder"

# ---- into another folder; the user deletes the files, then the folder, by hand ------------
# (/D= takes the rest of the command line unquoted: Wine quotes an argument
# with a space, so this folder has none.)
other="$drive/Games/LineField"
other_win='C:\Games\LineField'
run_wine "the install into $other_win" "$work/setup.exe" /S "/D=$other_win"
check_installed "$other" "$other_win"
rm -f "$other/show.exe" "$other/st_t1.ogg" "$other/README.txt"
run_wine "the uninstall after files were deleted" "$other/uninstall.exe" /S
check_gone "$other"

run_wine "the install again" "$work/setup.exe" /S
rm -rf "$folder"
# The entry and the shortcut stay; the installer run again puts the show
# back, and its uninstaller takes all away.
entry_there || fail "the entry went with the folder"
run_wine "the install after the folder was deleted" "$work/setup.exe" /S
check_installed "$folder" "$folder_win"
run_wine "the uninstall after that" "$folder/uninstall.exe" /S
check_gone "$folder"

# ---- the same bytes again -----------------------------------------------------------------
mkdir "$work/again"
again=$("$src/packaging/make-windows-installer.sh" "$build" "$exe" "$work/again") ||
  fail "make-windows-installer, the second time"
cmp -s "$setup" "$again" || fail "the installer built again differs from the first"

package_end
