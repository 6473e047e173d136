#!/usr/bin/env bash
# The Debian package, built from this tree and installed for real:
#   - lintian reports no error; the installed desktop entry, AppStream
#     metadata, manual pages and icons validate;
#   - it installs with dpkg -i and holds exactly the layout;
#   - the desktop entry's Exec, run from another folder as a desktop would,
#     shows the start dialog under Xvfb; Enter starts the show, whose sound
#     (captured by SDL's disk driver) is the installed track; Escape ends it
#     with exit code 0;
#   - dpkg -r leaves no file of the package behind.
# Needs root (CI runs as root); skipped otherwise, and on a machine where the
# package is installed already (the test would replace it).
#
#   package_deb.sh SOURCE_DIR BUILD_DIR PROBE
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
probe=$(realpath "$3")
source "$src/tests/package_checks.sh"
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package=$SHOW_PACKAGE

if [ "$(id -u)" -ne 0 ]; then
  echo "package_deb: SKIPPED: installing a Debian package needs root (CI runs as root)"
  exit 77
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
  echo "package_deb: SKIPPED: $package is installed on this machine; this test would replace it"
  exit 77
fi
for tool in lintian dpkg-deb desktop-file-validate appstreamcli Xvfb xdotool man identify; do
  command -v "$tool" >/dev/null || { echo "package_deb: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
installed=0
failed=0
fail() { echo "package_deb: FAIL: $*" >&2; failed=1; }

# dpkg_locked COMMAND...: dpkg, waiting while another installation holds its lock.
dpkg_locked() {
  local i
  for i in $(seq 600); do
    if "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$work/dpkg.log" || { cat "$work/dpkg.log" >&2; return 1; }
    sleep 1
  done
  cat "$work/dpkg.log" >&2; return 1
}
cleanup() {
  [ -n "$show_pid" ] && kill -9 "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # Never leave the package on the machine, whatever failed.
  [ "$installed" -eq 1 ] && dpkg_locked dpkg -r "$package" || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the package ------------------------------------------------------------------------
deb=$("$src/packaging/make-deb.sh" "$build" "$work") || { echo "package_deb: FAIL: make-deb" >&2; exit 1; }
[ "$(basename "$deb")" = "${package}_${SHOW_VERSION}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is called $(basename "$deb")"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
  fail "lintian reports errors:"; cat "$work/lintian.log" >&2; }
grep -v 'running with root privileges' "$work/lintian.log" || true
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libvorbisfile libgtk-3 libkissfft; do
  grep -q "$lib" <<<"$depends" || fail "Depends does not name $lib: $depends"
done
grep -Eq -- '-dev\b' <<<"$depends" && fail "Depends names development packages: $depends"

dpkg_locked dpkg -i "$deb" || { echo "package_deb: FAIL: dpkg -i" >&2; exit 1; }
installed=1
dpkg -L "$package" >"$work/owned"
# Its files: exactly the layout under /usr.
while IFS= read -r path; do [ -d "$path" ] || echo "${path#/usr/}"; done <"$work/owned" |
  LC_ALL=C sort >"$work/files"
diff -u <(package_expected_files) "$work/files" >&2 || fail "the package's files differ from the layout"
package_validate /usr || fail "the installed files do not validate"

# ---- the show, started as a desktop starts it -------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "package_deb: FAIL: Xvfb: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

command=$(sed -n 's/^Exec=//p' /usr/share/applications/line-field.desktop)
elsewhere="$work/elsewhere"
mkdir "$elsewhere"
(cd "$elsewhere" && HOME="$work" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
   exec sh -c "exec $command") >"$work/show.out" 2>"$work/show.err" </dev/null &
show_pid=$!

# window CLASS [NOT_ID]: a visible window of that WM_CLASS (other than
# NOT_ID), waited for up to 30 s.
window() {
  local id
  for _ in $(seq 150); do
    for id in $(xdotool search --onlyvisible --class "$1" 2>/dev/null); do
      [ "$id" != "${2-}" ] && { echo "$id"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
press() {  # press WINDOW KEY
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
  xdotool keydown "$2"; sleep 0.1; xdotool keyup "$2"
}
dialog=$(window '^Show$') || true
if [ -z "$dialog" ]; then
  fail "no start dialog: $(cat "$work/show.err")"
else
  sleep 0.5
  press "$dialog" Return
  screen=$(window '^show$' "$dialog") || true
  [ -n "$screen" ] || fail "Enter did not start the show: $(cat "$work/show.err")"
  sleep 4
  [ -n "$screen" ] && press "$screen" Escape
fi
rc=0
for _ in $(seq 100); do kill -0 "$show_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$show_pid" 2>/dev/null; then
  fail "the show did not end after Escape"; kill -9 "$show_pid"
fi
wait "$show_pid" || rc=$?
show_pid=""
[ "$rc" -eq 0 ] || fail "the show ended with $rc, not 0: $(cat "$work/show.err")"
# The installed track was found: seconds of sound, not silence.
if [ -f "$work/audio.raw" ]; then
  read -r _ seconds _ _ _ audible _ < <("$probe" tone "$work/audio.raw" f32 2 44100 258) || true
  echo "package_deb: the show played ${audible:-no} audible seconds of ${seconds:-?}"
  awk -v a="${audible:-0}" 'BEGIN { exit !(a >= 2) }' ||
    fail "the show played ${audible:-no} audible seconds of ${seconds:-?}: it did not find its track"
else
  fail "the show wrote no sound"
fi

# ---- removal --------------------------------------------------------------------------------
dpkg_locked dpkg -r "$package" || fail "dpkg -r"
installed=0
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then fail "left after removal: $path"; fi
done <"$work/owned"
for dir in /usr/lib/line-field /usr/share/line-field /usr/share/doc/line-field; do
  [ ! -e "$dir" ] || fail "left after removal: $dir"
done

[ "$failed" -eq 0 ] && echo "package_deb: all checks passed"
exit "$failed"
