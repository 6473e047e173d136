#!/usr/bin/env bash
# `make install` and `make uninstall` into a staged DESTDIR, through the
# script the two make targets run:
#   - the files land where the layout says, with the right modes, and nothing else;
#   - the programs are stripped; the manual pages pass man's and mandoc's checks;
#   - line-field-capture, run from a folder without the track, plays the
#     installed one;
#   - the launcher answers --help and --version itself, with the version capture
#     prints too, refuses other arguments, and starts the installed show
#     (which, without a display, says so and ends with 2); line-field-capture
#     names itself so in its usage and "Try" lines;
#   - a broken installation (the show missing) is one line and exit code 127;
#   - installing twice, then uninstalling, leaves nothing; what someone else
#     put into a shared folder stays;
#   - a file that cannot be removed stays on record, with one line and exit
#     code 1, and the next uninstall removes it;
#   - an install that fails part way leaves a record of what landed, and
#     uninstalling removes it all;
#   - a folder of the install replaced by a link since (to a user's folder, or
#     the share folder moved behind one): what lies through the link is left
#     alone and stays on record, one line, exit code 1; put back, the next
#     uninstall removes it; a link that was there at install time is no fault;
#   - a recorded file that is something else now (a folder with a user's file
#     in it, a FIFO, a socket, a device, a link to a user's file): left alone,
#     on record, one line, exit code 1; once it is gone, the next uninstall
#     ends cleanly;
#   - the data folder swapped for a link to a user's folder after uninstall
#     has checked it, just before the removal (a hook on rm makes that moment):
#     the user's file stays, the file removed is the one in the folder checked;
#   - `make install` and `make uninstall` with a prefix and a destination with
#     spaces install there and remove it again; a newline or a tab in PREFIX
#     or DESTDIR is refused in one line, exit code 2, nothing run or installed.
#
#   package_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package_begin package_install desktop-file-validate appstreamcli man mandoc readelf identify

stage="$work/stage"  # DESTDIR: made by the install, gone after the uninstall
prefix=/usr/local
root="$stage$prefix"
record="$work/record"
mkdir "$record"
install_tree() { DESTDIR="$stage" "$src/packaging/install-tree.sh" "$@"; }
# left_in_stage: what is in the staging folder, sorted.
left_in_stage() { (cd "$stage" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort); }

install_tree install "$build" "$prefix" "$record" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "the install failed"; exit 1; }

# ---- the layout -----------------------------------------------------------------------
(cd "$root" && find . ! -type d -printf '%P\n' | LC_ALL=C sort) >"$work/files"
if ! diff -u <(package_expected_files install) "$work/files" >"$work/files.diff"; then
  fail "the installed files differ from the layout (- expected, + installed):"
  cat "$work/files.diff" >&2
fi
[ -z "$(find "$stage" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside the prefix"
while IFS= read -r file; do
  case "$file" in
    bin/* | lib/line-field/show) want=755 ;;
    *) want=644 ;;
  esac
  mode=$(stat -c %a "$root/$file")
  [ "$mode" = "$want" ] || fail "$file has mode $mode, not $want"
done <"$work/files"
package_validate "$root" || fail "the installed files do not validate"

# ---- the launcher -------------------------------------------------------------------------
launcher="$root/bin/line-field"
capture="$root/bin/line-field-capture"
version=$("$launcher" --version) || fail "line-field --version gave $?"
capture_version=$("$capture" --version) || fail "capture --version gave $?"
[[ "$version" =~ ^line-field\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "line-field --version: '$version'"
[ "${capture_version##* }" = "${BASH_REMATCH[1]:-none}" ] ||
  fail "line-field says '$version', capture '$capture_version': not one version"
# The installed capture names itself by the name it is installed as.
usage=$("$capture" --help | head -n 1) || true
[ "$usage" = "usage: line-field-capture -o OUTPUT [options]" ] ||
  fail "line-field-capture --help begins '$usage'"
rc=0
"$capture" --no-such-option 2>"$work/err" || rc=$?
if [ "$rc" -ne 2 ] || ! grep -qxF "Try 'line-field-capture --help'." "$work/err"; then
  fail "line-field-capture with a bad option: exit code $rc, $(cat "$work/err")"
fi
"$launcher" --help >"$work/help" || fail "line-field --help gave $?"
if ! grep -q 'Escape' "$work/help" || ! grep -q 'Exit codes' "$work/help"; then
  fail "line-field --help does not tell the keys and exit codes"
fi

# one_line LABEL SAYS: standard error ($work/err) is one line saying SAYS.
one_line() {
  grep -qF -- "$2" "$work/err" || fail "$1: standard error does not say '$2': $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$1: not one line on standard error: $(cat "$work/err")"
}
# run LABEL EXPECTED_CODE EXPECTED_STDERR ARGS...: the launcher from another
# folder, without a display; one line on standard error.
run() {
  local label=$1 want=$2 says=$3 rc=0
  shift 3
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$launcher" "$@") \
    >"$work/out" 2>"$work/err" </dev/null || rc=$?
  [ "$rc" -eq "$want" ] || fail "$label: exit code $rc, not $want ($(cat "$work/err"))"
  one_line "$label" "$says"
}
# The installed capture, run where there is no track, plays the installed
# one: its frames are those of the track given by name, not a failure (exit
# code 3) or the silent show's.
capture_hashes() {  # capture_hashes OUT ARGS...: 90 frames' hashes from an empty folder
  local out=$1
  shift
  mkdir -p "$work/empty"
  (cd "$work/empty" && "$capture" -q --frames 90 --hashes "$@") >"$out" 2>"$work/err"
}
capture_hashes "$work/found.hashes" || fail "capture away from a track: exit code $?, $(cat "$work/err")"
capture_hashes "$work/named.hashes" --music "$root/share/line-field/st_t1.ogg" ||
  fail "capture --music the installed track: exit code $?, $(cat "$work/err")"
capture_hashes "$work/silent.hashes" --music "$work/none.ogg" --silent-if-no-music ||
  fail "capture --silent-if-no-music: exit code $?, $(cat "$work/err")"
cmp -s "$work/found.hashes" "$work/named.hashes" ||
  fail "capture away from a track did not play the installed one"
! cmp -s "$work/found.hashes" "$work/silent.hashes" || fail "the track made no difference to the frames"

run "an unknown option" 64 "unknown argument '--full-screen'" --full-screen
run "two arguments" 64 "too many arguments" --help --version
run "the show without a display" 2 "show: cannot open the display"
mv "$root/lib/line-field/show" "$work/show.moved"
run "the show missing" 127 "the show is missing: $root/lib/line-field/show"
mv "$work/show.moved" "$root/lib/line-field/show"

# ---- installing again, another program's icon in a shared folder, uninstalling ------------
install_tree install "$build" "$prefix" "$record" >/dev/null || fail "installing again failed"
foreign="$root/share/icons/hicolor/48x48/apps/another-program.png"
cp "$root/share/icons/hicolor/48x48/apps/line-field.png" "$foreign"
install_tree uninstall "$record" >"$work/uninstall.log" || fail "uninstall gave $?"
left=$(left_in_stage)
want_left=$(printf '%s\n' usr usr/local usr/local/share usr/local/share/icons \
  usr/local/share/icons/hicolor usr/local/share/icons/hicolor/48x48 \
  usr/local/share/icons/hicolor/48x48/apps usr/local/share/icons/hicolor/48x48/apps/another-program.png)
[ "$left" = "$want_left" ] || fail "after uninstalling, not just the other program's icon is left:
$left"
rm -f "$foreign"
install_tree install "$build" "$prefix" "$record" >/dev/null || fail "installing a third time failed"
install_tree uninstall "$record" >/dev/null || fail "the second uninstall gave $?"
[ ! -e "$stage" ] || fail "after uninstalling, the staging folder is left: $(find "$stage")"
[ ! -e "$record/install_manifest.txt" ] || fail "the install record is left after uninstalling"
rc=0
install_tree uninstall "$record" 2>"$work/err" || rc=$?
if [ "$rc" -ne 2 ] || ! grep -q 'nothing to uninstall' "$work/err"; then
  fail "uninstalling with nothing installed: exit code $rc, $(cat "$work/err")"
fi

# ---- a file that cannot be removed: it stays on record, exit code 1, removed next time ------
# pin FILE makes FILE impossible to remove, for root too (the immutable flag;
# without root, a folder without write permission); unpin FILE undoes it.
pin() {
  if [ "$(id -u)" -eq 0 ]; then chattr +i "$1"; else chmod a-w "$(dirname "$1")"; fi
}
unpin() {
  if [ "$(id -u)" -eq 0 ]; then chattr -i "$1"; else chmod u+w "$(dirname "$1")"; fi
}
install_tree install "$build" "$prefix" "$record" >/dev/null || fail "installing a fourth time failed"
stuck="$root/lib/line-field/show"
manifest="$record/install_manifest.txt"
if pin "$stuck" 2>"$work/err"; then
  rc=0
  install_tree uninstall "$record" >/dev/null 2>"$work/err" || rc=$?
  unpin "$stuck"
  [ "$rc" -eq 1 ] || fail "an uninstall that could not remove a file: exit code $rc, not 1"
  one_line "an uninstall that could not remove a file" "could not be removed ($stuck: "
  [ "$(cat "$manifest" 2>/dev/null)" = "$stuck" ] ||
    fail "the record does not keep exactly the file not removed: $(cat "$manifest" 2>&1)"
  left=$(cd "$stage" && find . ! -type d -printf '%P\n')
  [ "$left" = "${stuck#"$stage/"}" ] || fail "an uninstall that could not remove $stuck left: $left"
  rc=0
  install_tree uninstall "$record" >/dev/null 2>"$work/err" || rc=$?
  [ "$rc" -eq 0 ] || fail "uninstalling again, the file removable now: exit code $rc, $(cat "$work/err")"
  [ ! -e "$stage" ] || fail "uninstalling again, the file removable now, left: $(left_in_stage)"
  [ ! -e "$manifest" ] || fail "the record is left after uninstalling the file kept on it"
else
  echo "package_install: left out, a file that cannot be removed (this file system or" \
    "user cannot make one): $(cat "$work/err")"
  install_tree uninstall "$record" >/dev/null || fail "uninstall gave $?"
fi

# ---- an install that fails part way: what landed is on record, uninstall removes it --------
# A file where a folder of the layout goes (share/man, the manual pages',
# which every build installs late) stops the install after the files before
# it have landed.
mkdir -p "$root/share"
: >"$root/share/man"
rc=0
install_tree install "$build" "$prefix" "$record" >/dev/null 2>"$work/err" || rc=$?
[ "$rc" -eq 1 ] || fail "an install that failed part way: exit code $rc, not 1"
grep -q 'install-tree: the install failed part way' "$work/err" ||
  fail "an install that failed part way does not say so: $(cat "$work/err")"
[ -f "$root/bin/line-field" ] || fail "the install that failed part way got nowhere; this row shows nothing"
rm "$root/share/man"
rc=0
install_tree uninstall "$record" >/dev/null 2>"$work/err" || rc=$?
[ "$rc" -eq 0 ] || fail "uninstalling what an install that failed part way left: exit code $rc, $(cat "$work/err")"
# The folders this test made stay; everything the install put there is gone.
left=$(left_in_stage)
[ "$left" = "$(printf '%s\n' usr usr/local usr/local/share)" ] ||
  fail "uninstalling what an install that failed part way left did not remove it all: $left"
[ ! -e "$manifest" ] || fail "the record is left after uninstalling what an install that failed part way left"

# ---- a folder of the install replaced by a link: what lies behind it is left alone ----------
# Each row: what is done to the installed tree after installing, the files the
# uninstall must leave alone (they stay on record), and how to put it back.
links="$work/links"
user="$work/user-music"  # a user's own folder, with a file named like ours
link_stage="$links/stage"
link_root="$link_stage$prefix"
link_record="$links/record"
link_install() { DESTDIR="$link_stage" "$src/packaging/install-tree.sh" "$@"; }
# to_user: the show's data folder replaced by a link to the user's folder.
# shellcheck disable=SC2317  # called by the rows below
to_user() {
  mkdir -p "$user" && echo "the user's own music" >"$user/st_t1.ogg"
  rm -r "$link_root/share/line-field" && ln -s "$user" "$link_root/share/line-field"
}
# shellcheck disable=SC2317  # called by the rows below
from_user() { rm "$link_root/share/line-field" && mkdir "$link_root/share/line-field"; }
# share_moved: the whole share folder moved elsewhere, a link in its place.
# shellcheck disable=SC2317  # called by the rows below
share_moved() { mv "$link_root/share" "$links/share-moved" && ln -s "$links/share-moved" "$link_root/share"; }
# shellcheck disable=SC2317  # called by the rows below
share_back() { rm "$link_root/share" && mv "$links/share-moved" "$link_root/share"; }
share_files() { package_expected_files install | sed -n "s|^share/|$link_root/share/|p"; }
for row in "to_user from_user $link_root/share/line-field/st_t1.ogg" \
           "share_moved share_back share"; do
  read -r change undo alone <<<"$row"
  mkdir -p "$link_record"
  link_install install "$build" "$prefix" "$link_record" >/dev/null || fail "$change: the install failed"
  $change
  [ "$alone" = share ] && alone=$(share_files)
  rc=0
  link_install uninstall "$link_record" >/dev/null 2>"$work/err" || rc=$?
  [ "$rc" -eq 1 ] || fail "$change: an uninstall past a link: exit code $rc, not 1"
  one_line "$change: an uninstall past a link" "left alone, its folder is no longer the one the install made"
  grep -qF -f <(cat <<<"$alone") "$work/err" || fail "$change: the line names none of the files: $(cat "$work/err")"
  [ "$(LC_ALL=C sort "$link_record/install_manifest.txt" 2>&1)" = "$(LC_ALL=C sort <<<"$alone")" ] ||
    fail "$change: the record does not keep exactly what was left alone: $(cat "$link_record/install_manifest.txt" 2>&1)"
  while IFS= read -r file; do
    [ -e "$file" ] || fail "$change: $file, behind the link, was removed"
  done <<<"$alone"
  if [ "$change" = to_user ]; then
    [ "$(cat "$user/st_t1.ogg" 2>&1)" = "the user's own music" ] || fail "$change: the user's file was touched"
    [ -L "$link_root/share/line-field" ] || fail "$change: the link is gone"
  fi
  $undo
  rc=0
  link_install uninstall "$link_record" >/dev/null 2>"$work/err" || rc=$?
  [ "$rc" -eq 0 ] || fail "$change, put back: the next uninstall gave $rc: $(cat "$work/err")"
  [ ! -e "$link_stage" ] || fail "$change, put back: the next uninstall left $(find "$link_stage")"
  [ ! -e "$link_record/install_manifest.txt" ] || fail "$change, put back: the record is left"
  rm -rf "$user"
done
# A link on the way at install time is where the install went: no fault.
mkdir -p "$links/real-local" "$link_stage/usr"
ln -s "$links/real-local" "$link_root"
link_install install "$build" "$prefix" "$link_record" >/dev/null || fail "installing through a link failed"
rc=0
link_install uninstall "$link_record" >/dev/null 2>"$work/err" || rc=$?
[ "$rc" -eq 0 ] || fail "uninstalling what was installed through a link: exit code $rc, $(cat "$work/err")"
[ -z "$(ls -A "$links/real-local")" ] ||
  fail "uninstalling what was installed through a link left: $(find "$links/real-local")"
rm -rf "$links"

# ---- a recorded file that is something else now: left alone, on record ----------------------
# Each row: what takes the place of the show's data file after installing, and
# what uninstall must call it. A device needs root (mknod); without it, that
# row is left out.
odd_stage="$work/odd/stage"
odd_record="$work/odd/record"
odd_user="$work/odd/user"
odd_file="$odd_stage$prefix/share/line-field/st_t1.ogg"
odd_install() { DESTDIR="$odd_stage" "$src/packaging/install-tree.sh" "$@"; }
# shellcheck disable=SC2317  # called by the rows below
to_folder() { mkdir "$1" && echo "the user's own" >"$1/mine.txt"; }
# shellcheck disable=SC2317  # called by the rows below
to_socket() { perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => $ARGV[0], Listen => 1) or die "$!\n"' "$1"; }
# shellcheck disable=SC2317  # called by the rows below
to_device() { mknod "$1" c 1 3; }
# shellcheck disable=SC2317  # called by the rows below
to_link() { ln -s "$odd_user/own.ogg" "$1"; }
mkdir -p "$odd_record" "$odd_user"
echo "the user's own music" >"$odd_user/own.ogg"
for row in "to_folder:a folder" "mkfifo:a FIFO" "to_socket:a socket" "to_device:a device" \
           "to_link:a link the install did not make"; do
  change=${row%%:*} kind=${row#*:}
  odd_install install "$build" "$prefix" "$odd_record" >/dev/null || fail "$kind: the install failed"
  rm "$odd_file"
  if ! $change "$odd_file" 2>"$work/err"; then
    echo "package_install: left out, $kind in place of a file (this user or file system cannot make one): $(cat "$work/err")"
    odd_install uninstall "$odd_record" >/dev/null || fail "uninstall gave $?"
    continue
  fi
  rc=0
  odd_install uninstall "$odd_record" >/dev/null 2>"$work/err" || rc=$?
  [ "$rc" -eq 1 ] || fail "$kind in place of a file: exit code $rc, not 1"
  one_line "$kind in place of a file" "left alone, not the file the install put there ($kind now): $odd_file;"
  [ "$(cat "$odd_record/install_manifest.txt" 2>&1)" = "$odd_file" ] ||
    fail "$kind in place of a file: the record does not keep exactly it: $(cat "$odd_record/install_manifest.txt" 2>&1)"
  [ -e "$odd_file" ] || [ -L "$odd_file" ] || fail "$kind in place of a file: it was removed"
  [ "$change" != to_folder ] || [ "$(cat "$odd_file/mine.txt" 2>&1)" = "the user's own" ] ||
    fail "$kind in place of a file: the user's file in it was touched"
  [ "$(cat "$odd_user/own.ogg" 2>&1)" = "the user's own music" ] || fail "$kind in place of a file: the user's file was touched"
  left=$(cd "$odd_stage" && find . ! -type d ! -path "./${odd_file#"$odd_stage/"}*" -printf '%P\n') || true
  [ -z "$left" ] || fail "$kind in place of a file: the uninstall left installed files: $left"
  rm -rf "$odd_file"
  rc=0
  odd_install uninstall "$odd_record" >/dev/null 2>"$work/err" || rc=$?
  [ "$rc" -eq 0 ] || fail "$kind in place of a file, taken away: the next uninstall gave $rc: $(cat "$work/err")"
  [ ! -e "$odd_stage" ] || fail "$kind in place of a file, taken away: the next uninstall left $(find "$odd_stage")"
done

# ---- the data folder swapped for a link between uninstall's check and its removal -----------
# The hook: an rm ahead on PATH that, the first time it is asked to remove the
# data file, first moves the data folder away and puts a link to the user's
# folder in its place, then runs the real rm.
hook_bin="$work/odd/hook-bin"
swapped="$work/odd/swapped-away"
data_dir="$odd_stage$prefix/share/line-field"
mkdir -p "$hook_bin"
echo "the user's own music" >"$odd_user/st_t1.ogg"
cat >"$hook_bin/rm" <<HOOK
#!/bin/sh
for arg in "\$@"; do
  case "\$arg" in
    */st_t1.ogg)
      if [ ! -e "$work/odd/swapped" ]; then
        : >"$work/odd/swapped"
        mv "$data_dir" "$swapped" && ln -s "$odd_user" "$data_dir"
      fi ;;
  esac
done
exec $(type -P rm) "\$@"
HOOK
chmod +x "$hook_bin/rm"
odd_install install "$build" "$prefix" "$odd_record" >/dev/null || fail "the install before the swap failed"
rc=0
PATH="$hook_bin:$PATH" odd_install uninstall "$odd_record" >/dev/null 2>"$work/err" || rc=$?
[ -e "$work/odd/swapped" ] || fail "the data folder was never swapped during uninstall: this row shows nothing"
[ "$(cat "$odd_user/st_t1.ogg" 2>&1)" = "the user's own music" ] ||
  fail "a folder swapped for a link during uninstall: the user's file behind the link was removed"
if [ ! -d "$swapped" ] || [ -e "$swapped/st_t1.ogg" ]; then
  fail "a folder swapped for a link during uninstall: the installed file in the folder checked is left"
fi
[ -L "$data_dir" ] || fail "a folder swapped for a link during uninstall: the link is gone"
[ "$rc" -eq 0 ] || fail "a folder swapped for a link during uninstall: exit code $rc ($(cat "$work/err"))"
rm -rf "$work/odd"

# ---- make install and make uninstall: spaces stay in a name, control characters are refused --
# The Makefile's own targets, with the build tree already configured (-o configure-show).
make_install() {
  make -s -C "$src" -o configure-show JOBS=1 BUILD_DIR="$build" RECORD_DIR="$work/make record" "$@"
}
spaced_stage="$work/stage two"
spaced_prefix="/opt/My Apps/line field"
make_install install PREFIX="$spaced_prefix" DESTDIR="$spaced_stage" >/dev/null 2>"$work/err" ||
  fail "make install into '$spaced_stage$spaced_prefix' failed: $(cat "$work/err")"
(cd "$spaced_stage$spaced_prefix" 2>/dev/null && find . ! -type d -printf '%P\n' | LC_ALL=C sort) >"$work/files" || true
diff -u <(package_expected_files install) "$work/files" >/dev/null ||
  fail "make install with spaces: not the layout under '$spaced_stage$spaced_prefix': $(cat "$work/files")"
[ "$(find "$spaced_stage" -mindepth 1 -maxdepth 1)" = "$spaced_stage/opt" ] ||
  fail "make install with spaces put files elsewhere: $(find "$spaced_stage" -maxdepth 2)"
"$spaced_stage$spaced_prefix/bin/line-field" --version >/dev/null ||
  fail "the launcher installed under a prefix with spaces does not run"
make_install uninstall >/dev/null 2>"$work/err" || fail "make uninstall with spaces failed: $(cat "$work/err")"
[ ! -e "$spaced_stage" ] || fail "make uninstall with spaces left $(find "$spaced_stage")"
nl=$'\n'
for row in "PREFIX=/opt/x${nl}touch $work/ran-as-a-command" "DESTDIR=$work/d${nl}touch $work/ran-as-a-command" \
           "PREFIX=/opt/x$(printf '\t')y"; do
  label=$(printf '%q' "$row")
  # Straight to the script: exit code 2 and one line.
  var=${row%%=*}
  rc=0
  if [ "$var" = PREFIX ]; then
    DESTDIR="$work/d" "$src/packaging/install-tree.sh" install "$build" "${row#PREFIX=}" "$work/r" 2>"$work/err" || rc=$?
  else
    DESTDIR="${row#DESTDIR=}" "$src/packaging/install-tree.sh" install "$build" /opt/x "$work/r" 2>"$work/err" || rc=$?
  fi
  [ "$rc" -eq 2 ] || fail "$label: exit code $rc, not 2"
  one_line "$label" "$var has a control character"
  # Through make: refused the same, nothing run, nothing installed.
  rc=0
  if [ "$var" = PREFIX ]; then
    make_install install DESTDIR="$work/d" "$row" >/dev/null 2>"$work/err" || rc=$?
  else
    make_install install PREFIX=/opt/x "$row" >/dev/null 2>"$work/err" || rc=$?
  fi
  [ "$rc" -ne 0 ] || fail "make install $label succeeded"
  grep -qF "install-tree: $var has a control character" "$work/err" ||
    fail "make install $label does not say why: $(cat "$work/err")"
  [ ! -e "$work/ran-as-a-command" ] || fail "make install $label ran the rest of the line as a command"
  for made in "$work/d" "$work/r/install_manifest.txt" "$work/make record/install_manifest.txt"; do
    [ ! -e "$made" ] || fail "make install $label installed something: $made"
  done
  rm -f "$work/ran-as-a-command"
done

package_end
