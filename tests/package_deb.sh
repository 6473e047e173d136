#!/usr/bin/env bash
# The Debian package, built from this tree as `make deb` builds it (through
# debian/ with dpkg-buildpackage) and installed for real:
#   - lintian (pedantic) reports no error, warning or pedantic remark on it and
#     its -dbgsym package, which holds the show's debug information; the show
#     is hardened (hardening-check, from devscripts; a skipped case without it); the
#     installed desktop entry, AppStream metadata, manual pages and icons validate;
#   - the installed capture's frames (--hashes, the whole show) are the build tree's;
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
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package=$SHOW_PACKAGE

if [ "$(id -u)" -ne 0 ]; then
  echo "package_deb: skipped: installing a Debian package needs root (CI runs as root)" >&2
  exit 77
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
  echo "package_deb: skipped: $package is installed on this machine; this test would replace it" >&2
  exit 77
fi

package_need_checkout package_deb "$src"

export XSHOW_NAME=package_deb
# shellcheck source=lib/xshow.sh
source "$src/tests/lib/xshow.sh"
xshow_need lintian dpkg-deb dpkg-buildpackage dh desktop-file-validate appstreamcli Xvfb xdotool xprop \
  man mandoc readelf identify

package_begin package_deb
installed=0

# dpkg_locked COMMAND...: dpkg, waiting while another installation holds its lock.
dpkg_locked() {
  local end
  end=$(xshow_after 600)
  until "$@" >"$work/dpkg.log" 2>&1; do
    if ! grep -q 'lock' "$work/dpkg.log" || [ "$(xshow_now)" -ge "$end" ]; then
      cat "$work/dpkg.log" >&2; return 1
    fi
    sleep 1
  done
}
# Never leave the package on the machine, whatever failed.
# shellcheck disable=SC2317  # run at exit
remove_package() {
  if [ "$installed" -eq 1 ]; then dpkg_locked dpkg -r "$package" || true; fi
}
xshow_at_exit remove_package

# ---- the package ------------------------------------------------------------------------
mkdir "$work/out"
made=$("$src/packaging/make-deb.sh" "$build" "$work/out") || { fail "make-deb"; exit 1; }
mapfile -t debs <<<"$made"
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
deb="$work/out/${package}_${version}_${arch}.deb"
dbgsym="$work/out/${package}-dbgsym_${version}_${arch}.deb"
[ "${debs[*]}" = "$deb $dbgsym" ] || fail "make-deb made ${debs[*]}, not $deb $dbgsym"
[ "${version%-*}" = "$SHOW_VERSION" ] || fail "the package's version $version is not $SHOW_VERSION's"
# No error, warning or pedantic remark; what is overridden is said with its reason.
lintian --pedantic --fail-on error,warning,pedantic --tag-display-limit 0 "$deb" "$dbgsym" \
  >"$work/lintian.log" 2>&1 || {
  fail "lintian reports errors, warnings or pedantic remarks:"; cat "$work/lintian.log" >&2; }
grep -v 'running with root privileges' "$work/lintian.log" || true
# The programs' debug information is in the -dbgsym package, found by their build ids. They are
# hardened as Debian hardens: a canary, the checked copies, relocations read-only and bound now,
# PIE. Not the control-flow marks: Debian 12's C library start files (Scrt1.o, crti.o) carry
# none, so no program linked on it has them, however it is compiled.
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -c "$dbgsym" >"$work/dbgsym.list"
for elf in usr/lib/line-field/show usr/bin/line-field-capture; do
  build_id=$(readelf -n "$work/unpacked/$elf" | sed -n 's/.*Build ID: //p')
  if [ -z "$build_id" ]; then
    fail "$elf has no build id"
  elif ! grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" "$work/dbgsym.list"; then
    fail "the -dbgsym package has no debug information for $elf (build id $build_id)"
  fi
  if command -v hardening-check >/dev/null; then
    hardening-check --nocfprotection "$work/unpacked/$elf" >"$work/hardening.log" 2>&1 ||
      { fail "$elf is not hardened:"; cat "$work/hardening.log" >&2; }
  else
    skip_case package_deb "$elf hardened" "hardening-check is missing (devscripts)"
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libvorbisfile libgtk-3 libkissfft; do
  grep -q "$lib" <<<"$depends" || fail "Depends does not name $lib: $depends"
done
grep -Eq -- '-dev\b' <<<"$depends" && fail "Depends names development packages: $depends"

dpkg_locked dpkg -i "$deb" || { fail "dpkg -i"; exit 1; }
installed=1
dpkg -L "$package" >"$work/owned"
# Its files: exactly the layout under /usr.
while IFS= read -r path; do [ -d "$path" ] || echo "${path#/usr/}"; done <"$work/owned" |
  LC_ALL=C sort >"$work/files"
diff -u <(package_expected_files deb) "$work/files" >&2 || fail "the package's files differ from the layout"
package_validate /usr || fail "the installed files do not validate"
# Built with Debian's flags, the show's frames are the build tree's, every one (the installed
# capture, from a folder without the track, plays the installed one).
mkdir -p "$work/frames"
(cd "$work/frames" && /usr/bin/line-field-capture -q --hashes) >"$work/deb.hashes" ||
  fail "the installed line-field-capture --hashes failed"
(cd "$src" && "$build/tools/capture/capture" -q --hashes) >"$work/tree.hashes" ||
  fail "the build tree's capture --hashes failed"
cmp -s "$work/deb.hashes" "$work/tree.hashes" ||
  fail "the package's frames are not the build tree's: $(cmp "$work/deb.hashes" "$work/tree.hashes")"

# ---- the show, started as a desktop starts it -------------------------------------------------
xserver_start DISPLAY 1024x768x24 || exit 1
export DISPLAY
command=$(sed -n 's/^Exec=//p' /usr/share/applications/line-field.desktop)
read -r -a words <<<"$command"
[ "${#words[@]}" -eq 1 ] || fail "the desktop entry's Exec is not a bare command: '$command'"
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere" "$work/home"
xshow_start_show "${words[0]}" "$elsewhere" HOME="$work/home"

if ! xshow_wait_for 30 dialog_window; then
  fail "no start dialog: $(cat "$elsewhere/stderr")"
else
  read -r dialog _ < <(dialog_window)
  sleep 0.5
  xshow_press "$dialog" Return
  if xshow_wait_for 30 show_window; then
    sleep 4
    read -r screen _ < <(show_window)
    xshow_press "$screen" Escape
  else
    fail "Enter did not start the show: $(cat "$elsewhere/stderr")"
  fi
fi
xshow_wait_exit 20 || fail "the show did not end after Escape"
[ "${rc:-}" = 0 ] || fail "the show ended with ${rc:-nothing}, not 0: $(cat "$elsewhere/stderr")"
# The installed track was found: seconds of sound, not silence.
if [ -f "$elsewhere/audio.raw" ]; then
  read -r _ seconds _ _ _ audible _ < <("$probe" tone "$elsewhere/audio.raw" f32 2 44100 258) || true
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

package_end
