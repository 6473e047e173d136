#!/usr/bin/env bash
# The Debian package in a clean system, as Debian tests its packages:
# piuparts makes a fresh chroot of this machine's Debian release with
# debootstrap, from the Debian mirror this machine's apt is configured with
# (/etc/apt/sources.list and sources.list.d), and there
#   - installs the package, removes and purges it: nothing is left behind;
#   - installs the previous version (built from the last version tag when
#     there is one, else a stand-in: this package as version <upstream>-0),
#     upgrades it to this one, and purges it.
# Six folders that systemd's own tmpfiles rules make (systemd comes in with
# GTK's dependencies) whenever a package's installation runs them are no
# leftover of ours, and are ignored by name.
# Needs root (CI runs as root) and a Debian mirror in apt's configuration,
# reachable over the network; skipped (exit code 77) with the reason without
# either.
#
#   package_piuparts.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
skip() { echo "package_piuparts: skipped: $*" >&2; exit "$SKIP_CODE"; }
need_tools package_piuparts piuparts debootstrap dpkg-scanpackages dpkg-buildpackage dh python3 git
[ "$(id -u)" -eq 0 ] || skip "piuparts makes a chroot, which needs root (CI runs as root)"
package_need_checkout package_piuparts "$src"
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package=$SHOW_PACKAGE

package_debian_mirror package_piuparts

package_begin package_piuparts

# ---- this version and the one before -------------------------------------------------------
mkdir "$work/new" "$work/repo"
made=$("$src/packaging/make-deb.sh" "$build" "$work/new") || { fail "make-deb"; exit 1; }
mapfile -t debs <<<"$made"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
tag=$(git -C "$src" describe --tags --abbrev=0 --match 'v[0-9]*' 2>/dev/null) || tag=""
if [ -n "$tag" ] && git -C "$src" cat-file -e "$tag:debian/control" 2>/dev/null; then
  # The last release, built as it was released.
  echo "package_piuparts: the previous version: $tag"
  git clone -q --no-checkout "$src" "$work/old-src"
  git -C "$work/old-src" checkout -q "$tag"
  cmake -S "$work/old-src" -B "$work/old-build" -G Ninja -DBUILD_TESTING=OFF -DSHOW_BENCH=OFF \
    >"$work/old.log" 2>&1 || { cat "$work/old.log" >&2; fail "configuring $tag"; exit 1; }
  made=$("$work/old-src/packaging/make-deb.sh" "$work/old-build" "$work/repo") ||
    { fail "building $tag's package"; exit 1; }
  mapfile -t old <<<"$made"
  rm -f "${old[@]:1}"
else
  # A stand-in: this package as the version just before it.
  old_version="${version%-*}-0"
  echo "package_piuparts: no version tag with debian/: the previous version is a stand-in, $old_version"
  dpkg-deb -R "$deb" "$work/old"
  sed -i "s/^Version: .*/Version: $old_version/" "$work/old/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz --build "$work/old" "$work/repo/${package}_${old_version}_$(dpkg --print-architecture).deb" \
    >/dev/null
fi
old_version=$(dpkg-deb -f "$work/repo"/*.deb Version)
dpkg --compare-versions "$old_version" lt "$version" ||
  fail "the previous version $old_version is not older than $version"
(cd "$work/repo" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)

# ---- piuparts ----------------------------------------------------------------------------------
# systemd-tmpfiles' folders inside piuparts' chroot (provision.conf: the
# superuser's .ssh folder; systemd-coredump, systemd-pstore; the DynamicUser
# folders under /var/{cache,lib,log}/private). Paths of the chroot, not of
# the machine running the test.
chroot_home=/root
ignored=("$chroot_home/.ssh/" /var/cache/private/ /var/lib/private/ /var/lib/systemd/coredump/
         /var/lib/systemd/pstore/ /var/log/private/)
args=(-d "$codename" -m "$mirror main" --bindmount "$work/repo"
      --extra-repo "deb [trusted=yes] file://$work/repo ./")
for path in "${ignored[@]}"; do args+=(-i "$path"); done
echo "package_piuparts: piuparts on $codename from $mirror: $version, and $old_version upgraded to it"
rc=0
TMPDIR=$work piuparts "${args[@]}" -l "$work/piuparts.log" "$deb" >/dev/null 2>&1 || rc=$?
grep -qE "apt-cache knows about the following packages: .*\b$package\b" "$work/piuparts.log" ||
  fail "the chroot's apt did not know the previous version: no upgrade was tried"
for pass in "PASS: Installation and purging test." "PASS: Installation, upgrade and purging tests."; do
  grep -qF "$pass" "$work/piuparts.log" || fail "piuparts did not say '$pass'"
done
if [ "$rc" -ne 0 ]; then
  fail "piuparts failed (exit code $rc):"
  grep -E 'ERROR|FAIL' -A12 "$work/piuparts.log" | head -n 60 >&2
fi
grep -E '^ *[0-9.]+m[0-9.]+s (INFO: PASS|ERROR: FAIL)' "$work/piuparts.log" | sed 's/^ */package_piuparts: /' || true
package_end
