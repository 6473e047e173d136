#!/usr/bin/env bash
# The source package builds as a distribution's build daemon builds it: in a
# clean system of this machine's Debian release (debootstrap's buildd
# variant, from the mirror apt is configured with, and the release's updates
# as apt has them), with nothing installed but what debian/control's
# Build-Depends name (apt-get build-dep, the nocheck profile), as an
# unprivileged user, without the network. The packages it builds hold the
# same files as `make deb`'s, byte for byte (their control files too, unless
# this machine's libraries are of other versions).
# Needs root (debootstrap and chroot; CI runs as root) and a Debian mirror;
# skipped (exit code 77) with the reason without either.
#
#   package_clean_build.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
skip() { echo "package_clean_build: skipped: $*" >&2; exit "$SKIP_CODE"; }
need_tools package_clean_build debootstrap unshare chroot mount dpkg-buildpackage dh python3 git
[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root (CI runs as root)"
package_need_checkout package_clean_build "$src"
package_debian_mirror package_clean_build
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package=$SHOW_PACKAGE

package_begin package_clean_build
root="$work/chroot"
# The chroot's /proc is unmounted whatever happens, before $work is removed.
# shellcheck disable=SC2317  # run at exit
leave_chroot() {
  if mountpoint -q "$root/proc" 2>/dev/null; then umount -l "$root/proc" || true; fi
  rm -rf --one-file-system "$work"
}
trap leave_chroot EXIT

mkdir "$work/out" "$work/src"
"$src/packaging/make-deb.sh" "$build" "$work/src" source >/dev/null || { fail "make-deb source"; exit 1; }
made=$("$src/packaging/make-deb.sh" "$build" "$work/out" binary) || { fail "make-deb"; exit 1; }
mapfile -t debs <<<"$made"
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)

echo "package_clean_build: a clean $codename from $mirror"
debootstrap --variant=buildd "$codename" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2; fail "debootstrap"; exit 1; }
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
in_root useradd --create-home --home-dir /build builder
cp "$work/src"/* "$root/build/"
in_root sh -c "cd /build && dpkg-source -x ${package}_${version}.dsc tree" >"$work/unpack.log" 2>&1 || {
  cat "$work/unpack.log" >&2; fail "dpkg-source -x in the chroot"; exit 1; }
in_root chown -R builder:builder /build
# The release with its updates, as this machine's apt has them, and what
# the build depends on.
awk '{ print "deb", $1, $2, "main" }' <<<"$sources" >"$root/etc/apt/sources.list"
apt_in_root() {
  in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -qq --no-install-recommends "$@" \
    >>"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; fail "apt-get $*"; exit 1; }
}
apt_in_root update
apt_in_root dist-upgrade
apt_in_root build-dep -P nocheck /build/tree

# Offline (a network namespace of its own) and unprivileged.
if ! unshare --net chroot --userspec=builder:builder "$root" \
       env -i PATH=/usr/bin:/bin HOME=/build LC_ALL=C.UTF-8 \
       DEB_BUILD_OPTIONS="nocheck parallel=${JOBS:-$(nproc)}" DEB_BUILD_PROFILES=nocheck \
       sh -c 'cd /build/tree && dpkg-buildpackage -us -uc -b' >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log" >&2; fail "the build in the clean system failed"; exit 1
fi

# files DEB: each file of the package with its mode, owner and digest.
files() {
  local dir
  dir=$(mktemp -d "$work/x.XXXXXX")
  dpkg-deb -x "$1" "$dir"
  (cd "$dir" && find . -printf '%M %u %g %p\n' | LC_ALL=C sort -k4 &&
     find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
for deb in "${debs[@]}"; do
  clean="$root/build/${deb##*/}"
  if [ ! -f "$clean" ]; then
    fail "the clean build made no ${deb##*/}"
  elif cmp -s "$deb" "$clean"; then
    echo "package_clean_build: ${deb##*/}: identical to make deb's"
  elif diff <(files "$deb") <(files "$clean") >"$work/files.diff"; then
    echo "package_clean_build: ${deb##*/}: the same files as make deb's; its control differs:"
    diff <(dpkg-deb -f "$deb") <(dpkg-deb -f "$clean") || true
  else
    fail "${deb##*/}: the clean build's files differ from make deb's:"
    cat "$work/files.diff" >&2
  fi
done
package_end
