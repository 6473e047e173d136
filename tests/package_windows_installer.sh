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
#   - while the show runs from the folder (the real show, past its dialog,
#     playing: Wine, as Windows, refuses to write or remove a running
#     program's image), installing over it and uninstalling it both end
#     with exit code 2 and one line that says the show is in use, and leave
#     the install as it was, file for file, with its entry, shortcut and
#     uninstaller; once the show has ended both go through;
#   - a silent uninstall removes the files, the shortcut and the entry, and
#     leaves the folder when the user put a file in it, with that file;
#   - a copy of the uninstaller kept in another folder (with a file of the
#     user's of an installed file's name) removes nothing there or in the
#     install, and says so with exit code 2;
#   - a silent install into a read-only folder ends with exit code 2 and
#     writes nothing: no file, no entry, no shortcut;
#   - for the user alone (/CurrentUser): into their own programs folder,
#     the entry under HKCU, the shortcut in their own Start menu, nothing
#     for all users; beside an install for all users (/AllUsers), each
#     uninstaller removes its own and leaves the other whole;
#   - after the user deleted the installed files by hand, or the whole
#     folder (then the installer is run again to get rid of the entry), the
#     uninstall still ends well; nothing of ours is left.
#   - interactively, by key presses on its pages (without Wine's desktop,
#     so that each window is the X server's): "Install just for me" on the
#     page for whom installs for the user alone, nothing for all users; run
#     again while the show runs, it asks to close the show and retry and
#     changes nothing while it asks; Cancel ends it with exit code 2, the
#     install as it was; the show closed (Escape) and Retry, it installs.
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
package_begin package_windows_installer makensis zip unzip wine winepath xdotool strings sha256sum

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
installed_files=(README.txt line-field.ico show.exe st_t1.ogg uninstall.exe)
# The user's own folders, as Windows names them for this prefix's user.
win_env() { timeout 60 wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
local_win=$(win_env LOCALAPPDATA)
roaming_win=$(win_env APPDATA)
if [ -z "$local_win" ] || [ -z "$roaming_win" ]; then
  fail "Wine does not say the user's folders"; package_end
fi
unix_of() { timeout 60 winepath -u "$1" 2>/dev/null | sed 's|/$||'; }

# The two kinds of install: its option, its folder, its Start menu, the
# registry root of its entry and the other kind's root (which must stay
# without an entry).
#  kind | option       | folder                                 | Start menu                                              | root | other
kinds=(
  "all  | /AllUsers    | C:\\Program Files\\Line field           | C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs | HKLM | HKCU"
  "user | /CurrentUser | $local_win\\Programs\\Line field        | $roaming_win\\Microsoft\\Windows\\Start Menu\\Programs    | HKCU | HKLM"
)
# use_kind KIND: folder, folder_win, shortcut, shortcut_win, key, other_key
# and option for that kind.
use_kind() {
  local r name menu_win root other
  for r in "${kinds[@]}"; do
    IFS='|' read -r name option folder_win menu_win root other <<<"$r"
    read -r name <<<"$name"
    [ "$name" = "$1" ] || continue
    read -r option <<<"$option"
    folder_win=$(sed 's/^ *//; s/ *$//' <<<"$folder_win")
    menu_win=$(sed 's/^ *//; s/ *$//' <<<"$menu_win")
    read -r root <<<"$root"
    read -r other <<<"$other"
    folder=$(unix_of "$folder_win")
    shortcut_win="$menu_win\\Line field.lnk"
    shortcut=$(unix_of "$shortcut_win")
    key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$SHOW_PACKAGE"
    other_key="$other\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$SHOW_PACKAGE"
    return 0
  done
  fail "no install kind $1"; package_end
}

# run_wine_rc WANT WHAT COMMAND...: a Windows program to its end; WHAT
# exited with WANT, or a failure is recorded. Its standard error is left in
# $work/wine.log, the seconds it took in $took. Unless run_wine_nowait is
# set (while the show runs), every process it started is waited for too (an
# uninstaller goes on from a copy of itself). Wine runs through the command
# in run_as, when there is one.
run_as=()
run_wine_rc() {
  local want=$1 what=$2 rc=0 start
  shift 2
  start=$(xshow_now)
  timeout --kill-after=10 300 "${run_as[@]}" wine "$@" >"$work/wine.log" 2>&1 || rc=$?
  [ -n "${run_wine_nowait:-}" ] || timeout 120 wineserver -w || true
  took=$(awk -v us=$(( $(xshow_now) - start )) 'BEGIN { printf "%.1f", us / 1e6 }')
  if [ "$rc" -ne "$want" ]; then
    fail "$what ended with $rc, not $want"; cat "$work/wine.log" >&2
  fi
}
run_wine() { local what=$1; shift; run_wine_rc 0 "$what" "$@"; }

# said WHO PATTERN: what the last run said on standard error is one line,
# "<package> WHO: ...", matching PATTERN (grep -E).
said() {
  local lines
  lines=$(tr -d '\r' <"$work/wine.log" | grep -v -e '^fixme:' -e '^err:' -e '^warn:' || true)
  if [ "$(grep -c . <<<"$lines")" -ne 1 ] || ! grep -qE "^$SHOW_PACKAGE $1: $2" <<<"$lines"; then
    fail "the $1 said, instead of one line matching '$2':"; printf '%s\n' "$lines" >&2
  fi
}

# snapshot FILE: the install as it is, to compare: every file of the folder
# with its checksum, the shortcut's and the entry's.
snapshot() {
  {
    (cd "$folder" 2>/dev/null && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
    if [ -f "$shortcut" ]; then sha256sum <"$shortcut"; else echo "no shortcut"; fi
    timeout 60 wine reg query "$key" 2>/dev/null | tr -d '\r' | LC_ALL=C sort || true
  } >"$1"
}

# show_start [COMMAND...]: the installed show started from its shortcut as
# the desktop starts it (or by COMMAND), past its dialog and playing
# (windowed, with music), so that it holds what a running show holds.
# show_end: Escape ends it, exit code 0.
show_start() {
  local run=("$@")
  [ $# -gt 0 ] || run=(wine start /wait "$shortcut_win")
  (cd "$WINE_RUN_DIR" && exec timeout --kill-after=10 240 "${run[@]}") \
    >"$WINE_RUN_DIR/show.log" 2>&1 &
  show_pid=$!
  wait_for_dialog && press "${keys[@]}" && sleep 4 && return 0
  fail "the show did not start and play"
  return 1
}
show_end() {
  if ! press Escape || ! wine_show_finish 0; then
    fail "the show did not end with Escape and exit code 0"
  fi
  [ -n "${run_wine_nowait:-}" ] || timeout 60 wineserver -w || true
}

# reg_value NAME: the value NAME of the list's entry, as `reg query` gives it.
reg_value() {
  timeout 60 wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
entry_there() { timeout 60 wine reg query "${1:-$key}" >/dev/null 2>&1; }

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
  # (A string's length may be read as a character before it.)
  want_dir="$dir_win" awk '$0 == ENVIRON["want_dir"] || substr($0, 2) == ENVIRON["want_dir"] { found = 1 }
                      END { exit !found }' "$work/link" ||
    fail "the shortcut does not start the show in $dir_win"
  [ -z "$other_key" ] || ! entry_there "$other_key" || fail "an entry under ${other_key%%\\*} too"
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

# check_unchanged SNAPSHOT WHAT: the install is as SNAPSHOT has it.
check_unchanged() {
  snapshot "$work/now"
  diff -u "$1" "$work/now" >&2 || fail "$2 changed the install"
}

# ---- install, start the shortcut -----------------------------------------------------
# An administrator's silent install is for all users.
use_kind all
run_wine "the silent install" "$work/setup.exe" /S
echo "package_windows_installer: the silent install took $took s" >&2
check_installed "$folder" "$folder_win"

# The way Explorer starts it: through the shortcut, from elsewhere.
cd "$WINE_RUN_DIR"
wine_show_run "$check" wine start /wait "$shortcut_win" ||
  fail "the show from the shortcut did not show the show with its sound"

# ---- again over the first; over it and uninstalling it while the show runs ----------------
run_wine "the second install" "$work/setup.exe" /S
check_installed "$folder" "$folder_win"

# A previous version's files, to tell whether anything was rewritten.
echo "an earlier version" >>"$folder/README.txt"
echo "an earlier version" >>"$folder/line-field.ico"
snapshot "$work/before"
if show_start; then
  run_wine_nowait=1
  run_wine_rc 2 "the install while the show runs" "$work/setup.exe" /S
  said setup 'C:.*\\show\.exe is in use \(is the show running\?\): nothing was installed$'
  check_unchanged "$work/before" "the install while the show runs"
  # In place (_?=FOLDER, which NSIS takes to the line's end, unquoted: each
  # word an argument of its own, which Wine does not quote) to see its exit
  # code.
  read -r -a in_place <<<"_?=$folder_win"
  run_wine_rc 2 "the uninstall while the show runs" "$folder/uninstall.exe" /S "${in_place[@]}"
  said uninstall 'C:.*\\show\.exe is in use \(is the show running\?\): nothing was removed'
  check_unchanged "$work/before" "the uninstall while the show runs"
  run_wine_nowait=
  show_end
fi
run_wine "the install after the show ended" "$work/setup.exe" /S
check_installed "$folder" "$folder_win"

# ---- a kept copy of the uninstaller elsewhere -----------------------------------------------
downloads="$drive/Downloads"
mkdir "$downloads"
cp "$folder/uninstall.exe" "$downloads/"
echo "the user's own" >"$downloads/README.txt"
snapshot "$work/before"
run_wine "the uninstaller's copy in C:\\Downloads" "$downloads/uninstall.exe" /S
run_wine_rc 2 "the uninstaller's copy in C:\\Downloads, in place" "$downloads/uninstall.exe" /S '_?=C:\Downloads'
said uninstall 'C:\\Downloads is not where Line field is installed: nothing was removed'
[ "$(cat "$downloads/README.txt" 2>/dev/null)" = "the user's own" ] ||
  fail "the uninstaller's copy removed the user's README.txt beside it"
check_unchanged "$work/before" "the uninstaller's copy in C:\\Downloads"
rm -rf "$downloads"

# ---- the uninstall with a file of the user's ------------------------------------------------
echo "the user's own" >"$folder/notes.txt"
run_wine "the silent uninstall" "$folder/uninstall.exe" /S
echo "package_windows_installer: the silent uninstall took $took s" >&2
check_gone "$folder" notes.txt
rm -rf "$folder"

# ---- a read-only folder ---------------------------------------------------------------------
# Wine writes with the Unix user's rights; root's, which pass over a mode,
# are dropped for the run.
readonly_dir="$drive/ReadOnly"
mkdir "$readonly_dir"
chmod 555 "$readonly_dir"
as_user=()
[ "$(id -u)" -ne 0 ] ||
  as_user=(setpriv "--inh-caps=-dac_override,-dac_read_search"
           "--bounding-set=-dac_override,-dac_read_search")
if "${as_user[@]}" touch "$readonly_dir/probe" 2>/dev/null; then
  rm -f "$readonly_dir/probe"
  fail "no read-only folder can be made here"
else
  timeout 120 wineserver -w || true
  run_as=("${as_user[@]}")
  run_wine_rc 2 "the install into a read-only folder" "$work/setup.exe" /S '/D=C:\ReadOnly'
  run_as=()
  said setup 'cannot write into C:\\ReadOnly: nothing was installed'
  [ -z "$(ls -A "$readonly_dir")" ] || { fail "files in the read-only folder:"; ls -la "$readonly_dir" >&2; }
  [ ! -e "$shortcut" ] || fail "the install into a read-only folder wrote the shortcut"
  ! entry_there || fail "the install into a read-only folder wrote the entry"
fi
chmod 755 "$readonly_dir"
rm -rf "$readonly_dir"

# ---- for the user alone, beside an install for all users ------------------------------------
use_kind user
run_wine "the install for the user alone" "$work/setup.exe" /S "$option"
check_installed "$folder" "$folder_win"
use_kind all
run_wine "the install for all users beside it" "$work/setup.exe" /S "$option"
# Its own entry; the user's stays.
other_key=""
check_installed "$folder" "$folder_win"
use_kind user
snapshot "$work/user"
use_kind all
run_wine "the uninstall for all users" "$folder/uninstall.exe" /S
check_gone "$folder"
use_kind user
check_unchanged "$work/user" "the uninstall for all users"
run_wine "the uninstall for the user alone" "$folder/uninstall.exe" /S
check_gone "$folder"
use_kind all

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

# ---- interactively: the page for whom, and over the running show -----------------------------
# Without Wine's desktop: each window is one of the X server's, found by its
# title, and the show's dialog comes up in the middle of the screen.
timeout 60 wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 ||
  fail "cannot switch Wine's desktop off"
timeout 60 wineserver -w || true
desktop=none
centre=(512 384)
# gui_start: the installer started as a double-click starts it; its first
# page's window is $gui_window.
gui_start() {
  timeout --kill-after=10 300 wine "$work/setup.exe" >"$work/gui.log" 2>&1 &
  gui_pid=$!
  gui_window=""
  XSHOW_POLL=0.5 xshow_wait_for 60 gui_up || { fail "the installer's window did not appear"; return 1; }
}
# shellcheck disable=SC2317  # called through xshow_wait_for
gui_up() {
  gui_window=$(xdotool search --onlyvisible --name '^Line field Setup ?$' 2>/dev/null | head -1)
  [ -n "$gui_window" ]
}
# gui_page KEY...: the keys on the installer's page, then a moment for the next.
gui_page() { xshow_press "$gui_window" "$@"; sleep 1.5; }
# gui_box: a box of the installer's is up (a second window of its title),
# its id in $gui_box.
# shellcheck disable=SC2317  # called through xshow_wait_for
box_up() {
  gui_box=$(xdotool search --onlyvisible --name '^Line field Setup ?$' 2>/dev/null |
            grep -vx "$gui_window" | head -1)
  [ -n "$gui_box" ]
}
gui_box() { XSHOW_POLL=0.5 xshow_wait_for 60 box_up || { fail "the installer asked nothing"; return 1; }; }
# gui_close WANT: the last page's Close (Return, once the installer is done
# with its work), and the exit code WANT.
gui_close() {
  local rc=0 tries=0
  while kill -0 "$gui_pid" 2>/dev/null && [ "$tries" -lt 30 ]; do
    xshow_press "$gui_window" Return 2>/dev/null || true
    sleep 2
    tries=$((tries + 1))
  done
  wait "$gui_pid" || rc=$?
  [ "$rc" -eq "$1" ] || { fail "the installer's window ended with $rc, not $1"; cat "$work/gui.log" >&2; }
  [ -n "${run_wine_nowait:-}" ] || timeout 60 wineserver -w || true
}

# Accept the licence; on the page for whom, "Install just for me" (Tab to
# the choices, Down to the second); Next; Install; Close.
use_kind user
if gui_start; then
  gui_page Return
  gui_page Tab Tab Down Return
  gui_page Return
  gui_close 0
fi
check_installed "$folder" "$folder_win"

# Over it while the show runs (started in its folder, as Explorer starts
# it): the licence, Next (the user's kind already), Install; the box asks to
# close the show. Cancel (Tab to it, Return) changes nothing; the show
# closed and Retry (Return) installs.
snapshot "$work/before"
if show_start env -C "$folder" wine show.exe; then
  if gui_start; then
    gui_page Return
    gui_page Return
    gui_page Return
    if gui_box; then
      check_unchanged "$work/before" "the installer asking to close the show"
      xshow_press "$gui_box" Tab Return
      run_wine_nowait=1 gui_close 2
    fi
  fi
  check_unchanged "$work/before" "the installer cancelled while the show runs"
  if gui_start; then
    gui_page Return
    gui_page Return
    gui_page Return
    if gui_box; then
      run_wine_nowait=1 show_end
      xshow_press "$gui_box" Return
      gui_close 0
    fi
  fi
fi
check_installed "$folder" "$folder_win"
run_wine "the uninstall for the user alone, after that" "$folder/uninstall.exe" /S
check_gone "$folder"
use_kind all

# ---- the same bytes again -----------------------------------------------------------------
mkdir "$work/again"
again=$("$src/packaging/make-windows-installer.sh" "$build" "$exe" "$work/again") ||
  fail "make-windows-installer, the second time"
cmp -s "$setup" "$again" || fail "the installer built again differs from the first"

package_end
