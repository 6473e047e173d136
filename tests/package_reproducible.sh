#!/usr/bin/env bash
# The same sources give the same packages, byte for byte: the Debian
# packages (the program's and its -dbgsym), the source package and the
# source tarball, built twice as `make deb` and `make source-package` build
# them, in two folders of different depths, at two times 400 days and some
# hours apart (faketime), in two time zones and under two umasks. Where they
# differ, says which files of the packages do.
#
#   package_reproducible.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
package_need_checkout package_reproducible "$src"
package_begin package_reproducible faketime dpkg-buildpackage dh

# build_all OUT TMP [COMMAND PREFIX...]: the binary and the source packages into OUT, built
# under TMP.
build_all() {
  local out=$1 tmp=$2
  shift 2
  mkdir -p "$out" "$tmp"
  TMPDIR=$tmp "$@" "$src/packaging/make-deb.sh" "$build" "$out" binary >/dev/null &&
    TMPDIR=$tmp "$@" "$src/packaging/make-deb.sh" "$build" "$out" source >/dev/null
}
build_all "$work/one" "$work/a" env TZ=UTC bash -c 'umask 022; exec "$@"' - ||
  { fail "the first build failed"; exit 1; }
build_all "$work/two" "$work/b/deeper/folder" \
  faketime -f '+9607h' env TZ=Pacific/Auckland bash -c 'umask 002; exec "$@"' - ||
  { fail "the second build, 400 days later, failed"; exit 1; }

# members DEB: each file of the package with its mode, owner, size and digest, and its control files.
members() {
  local deb=$1 dir
  dir=$(mktemp -d "$work/x.XXXXXX")
  dpkg-deb -R "$deb" "$dir"
  (cd "$dir" && find . -printf '%M %u %g %s %p\n' | LC_ALL=C sort -k6 &&
     find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
count=0
for file in "$work"/one/*; do
  name=${file##*/}
  count=$((count + 1))
  if [ ! -f "$work/two/$name" ]; then
    fail "the second build made no $name"
  elif cmp -s "$file" "$work/two/$name"; then
    echo "package_reproducible: $name: identical ($(stat -c %s "$file") bytes)"
  else
    fail "$name differs between the two builds"
    case "$name" in
      *.deb) diff <(members "$file") <(members "$work/two/$name") >&2 || true ;;
    esac
  fi
done
[ "$count" -eq 5 ] || fail "the builds made $count files, not 5: $(ls "$work/one")"
package_end
