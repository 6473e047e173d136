#!/usr/bin/env bash
# The Debian packages, built as a distribution builds them: the source
# tarball (make-dist.sh) as the upstream tarball, debian/ beside it, and
# dpkg-buildpackage, which builds the show with Debian's build flags, strips
# the programs into a -dbgsym package and finds the dependencies on the
# runtime libraries. `binary` (the default) writes
# OUT_DIR/line-field_VERSION-REVISION_ARCH.deb and its -dbgsym package;
# `source` the source package (the .dsc, the upstream tarball
# line-field_VERSION.orig.tar.xz and the .debian.tar.xz); each under a
# temporary name until it is complete. Prints the paths of what it wrote.
# DEB_BUILD_OPTIONS as dpkg-buildpackage takes it; by default "nocheck" (the
# test suite is `make test`'s) and parallel=JOBS (default: every core).
#
#   packaging/make-deb.sh BUILD_DIR OUT_DIR [binary|source]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "make-deb: $*" >&2; }
[ $# -eq 2 ] || [ $# -eq 3 ] || { say "usage: make-deb.sh BUILD_DIR OUT_DIR [binary|source]"; exit 2; }
build=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
what=${3:-binary}
case "$what" in binary | source) ;; *) say "build binary or source, not '$what'"; exit 2 ;; esac
for tool in dpkg-buildpackage dpkg-source dpkg-parsechangelog dh; do
  command -v "$tool" >/dev/null ||
    { say "$tool is missing (scripts/install-deps.sh package installs it)"; exit 2; }
done
# shellcheck source=/dev/null
source "$build/packaging/package.env"
src=$SHOW_SOURCE_ROOT
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
# The upstream version of the newest entry is the project's.
[ "${version%-*}" = "$SHOW_VERSION" ] || {
  say "debian/changelog is at $version, the project at $SHOW_VERSION: add an entry for $SHOW_VERSION"
  exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/make-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
umask 022
tarball=$("$here/make-dist.sh" "$build" "$work")
orig="$work/${SHOW_PACKAGE}_${SHOW_VERSION}.orig.tar.xz"
mv "$tarball" "$orig"
tree="$work/${SHOW_PACKAGE}-${SHOW_VERSION}"
tar -C "$work" -xJf "$orig"
# debian/ as git tracks it, like the tarball: a build's leftovers there (dh's
# stamps, its staging folders) stay out of the source package.
(cd "$src" && git ls-files -z debian | xargs -0 cp --parents -P -t "$tree")

# place FILE...: each FILE into OUT_DIR under its own name, replacing a file
# of that name or nothing (-T: a folder of that name is refused, not filled).
# The partial copy is made anew: a link or file left under its name is
# removed, never written through.
partial=""
trap 'rm -rf "$work"; [ -z "$partial" ] || rm -f "$partial"' EXIT
place() {
  local file
  for file in "$@"; do
    partial="$out/.${file##*/}.partial"
    rm -f "$partial"
    cp "$file" "$partial"
    mv -fT "$partial" "$out/${file##*/}"
    partial=""
    echo "$out/${file##*/}"
  done
}

if [ "$what" = source ]; then
  (cd "$work" && dpkg-source -b "${tree##*/}") >"$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2; say "dpkg-source failed"; exit 1; }
  place "$orig" "$work/${SHOW_PACKAGE}_${version}.debian.tar.xz" "$work/${SHOW_PACKAGE}_${version}.dsc"
  exit 0
fi

options=${DEB_BUILD_OPTIONS-nocheck}
case " $options " in *" parallel="*) ;; *) options="$options parallel=${JOBS:-$(nproc)}" ;; esac
profiles=${DEB_BUILD_PROFILES-}
case " $options " in *" nocheck "*) profiles="${profiles:+$profiles }nocheck" ;; esac
(cd "$tree" && DEB_BUILD_OPTIONS="$options" DEB_BUILD_PROFILES="$profiles" \
   dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2; say "dpkg-buildpackage failed"; exit 1; }
arch=$(dpkg --print-architecture)
place "$work/${SHOW_PACKAGE}_${version}_${arch}.deb" "$work/${SHOW_PACKAGE}-dbgsym_${version}_${arch}.deb"
