#!/usr/bin/env bash
# The Debian source package, as `make source-package` builds it:
#   - lintian (pedantic) reports no error, warning or pedantic remark on it
#     (what debian/source/lintian-overrides overrides is said with its reason);
#   - it unpacks with dpkg-source -x into the tarball's files and debian/;
#   - the upstream tarball is `make dist`'s, byte for byte, and holds no debian/;
#   - a build's leftovers in debian/ stay out of it, and a link left under an
#     output's partial name is not written through;
#   - its maintainer, homepage, summary and description are the tree's (package.env),
#     its copyright file's licence text LICENSE's;
#   - its Build-Depends are scripts/install-deps.sh's: the show group's
#     packages to build, the base group's others for the tests (<!nocheck>),
#     but for the compiler (build-essential, which every Debian build has),
#     the fuzzers' clang and the benchmarks' libraries (Google Benchmark; the
#     X server's Damage reports, which bench/startup_probe reads), which the
#     package build does not use.
#
#   package_source.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
# shellcheck source=package_checks.sh
source "$src/tests/package_checks.sh"
# shellcheck source=/dev/null
source "$build/packaging/package.env"
package_need_checkout package_source "$src"
package_begin package_source lintian dpkg-source dpkg-buildpackage dh
package=$SHOW_PACKAGE
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)

mkdir "$work/out"
"$src/packaging/make-deb.sh" "$build" "$work/out" source >"$work/made" || { fail "make-deb source"; exit 1; }
dsc="$work/out/${package}_${version}.dsc"
orig="$work/out/${package}_${SHOW_VERSION}.orig.tar.xz"
printf '%s\n' "$orig" "$work/out/${package}_${version}.debian.tar.xz" "$dsc" |
  diff -u - "$work/made" >&2 || fail "make-deb source made other files"

lintian --pedantic --fail-on error,warning,pedantic --tag-display-limit 0 "$dsc" \
  >"$work/lintian.log" 2>&1 || {
  fail "lintian reports errors, warnings or pedantic remarks:"; cat "$work/lintian.log" >&2; }
grep -v 'running with root privileges' "$work/lintian.log" || true

# Unpacked: the tarball's files and debian/ as the tree has it.
(cd "$work" && dpkg-source -x "$dsc" unpacked >"$work/unpack.log" 2>&1) ||
  { fail "dpkg-source -x:"; cat "$work/unpack.log" >&2; }
diff -r "$src/debian" "$work/unpacked/debian" >&2 || fail "the unpacked debian/ is not the tree's"
[ -f "$work/unpacked/packaging/source-date-epoch" ] || fail "the tarball has no packaging/source-date-epoch"
[ "$(cat "$work/unpacked/packaging/source-date-epoch")" = "$SHOW_SOURCE_DATE_EPOCH" ] ||
  fail "the tarball is dated $(cat "$work/unpacked/packaging/source-date-epoch"), the sources $SHOW_SOURCE_DATE_EPOCH"
for file in CMakeLists.txt LICENSE NOTICE st_t1.ogg pictures/picture01.pcx; do
  cmp -s "$src/$file" "$work/unpacked/$file" || fail "the unpacked $file is not the tree's"
done

mkdir "$work/dist"
tarball=$("$src/packaging/make-dist.sh" "$build" "$work/dist") || { fail "make-dist"; exit 1; }
[ "${tarball##*/}" = "${package}-${SHOW_VERSION}.tar.xz" ] || fail "the tarball is called ${tarball##*/}"
cmp -s "$tarball" "$orig" || fail "the upstream tarball is not make dist's"
if tar -tJf "$tarball" | grep -q "^${package}-${SHOW_VERSION}/debian/"; then
  fail "the upstream tarball holds debian/"
fi

# From a checkout with a build's leftovers in debian/ (dpkg-buildpackage run in it: dh's
# stamps, its staging folders, the files list) and links left in the output folder under the
# names the outputs are first written as: the source package holds only what git tracks in
# debian/, and no link is written through or put in place.
git clone -q --shared "$src" "$work/clone"
mkdir -p "$work/clone-build/packaging" "$work/clone/debian/.debhelper" "$work/clone/debian/$package"
sed "s|^SHOW_SOURCE_ROOT=.*|SHOW_SOURCE_ROOT='$work/clone'|" "$build/packaging/package.env" \
  >"$work/clone-build/packaging/package.env"
for left in debhelper-build-stamp files .debhelper/stray "$package/stray"; do
  echo left >"$work/clone/debian/$left"
done
echo mine >"$work/victim"
mkdir "$work/linked"
for name in "${package}-${SHOW_VERSION}.tar.xz" "${package}_${version}.dsc" \
            "${package}_${SHOW_VERSION}.orig.tar.xz" "${package}_${version}.debian.tar.xz"; do
  ln -s "$work/victim" "$work/linked/.$name.partial"
done
"$src/packaging/make-dist.sh" "$work/clone-build" "$work/linked" >/dev/null || fail "make-dist from the clone"
"$src/packaging/make-deb.sh" "$work/clone-build" "$work/linked" source >/dev/null ||
  fail "make-deb source from the clone"
[ "$(cat "$work/victim")" = mine ] || fail "a link left under an output's partial name was written through"
for file in "$work/linked"/* "$work/linked"/.*.partial; do
  if [ -L "$file" ] || { [ -e "$file" ] && [ ! -f "$file" ]; }; then fail "$file is not a regular file"; fi
done
tar -tJf "$work/linked/${package}_${version}.debian.tar.xz" >"$work/clone-debian.list" ||
  fail "the clone's .debian.tar.xz does not list"
(cd "$src" && git ls-files debian) | LC_ALL=C sort | diff -u - <(LC_ALL=C sort "$work/clone-debian.list" | grep -v '/$') >&2 ||
  fail "the clone's .debian.tar.xz (+) holds other files than git tracks in debian/ (-)"

# What the package says of itself is what the tree says (packaging/CMakeLists.txt, through
# package.env): the maintainer, the homepage, the summary, the description in lines of at most
# 78 columns.
field() {  # field NAME: the binary package's field NAME with its continuation lines
  awk -v package="$package" -v name="$1" '
    /^Package:/ { in_package = ($2 == package) }
    in_package && $0 ~ ("^" name ":") { print; taking = 1; next }
    taking && /^ / { print; next }
    { taking = 0 }' "$src/debian/control"
}
[ "$(sed -n 's/^Maintainer: //p' "$src/debian/control")" = "$SHOW_MAINTAINER" ] ||
  fail "debian/control's Maintainer is not '$SHOW_MAINTAINER'"
[ "$(sed -n 's/^Homepage: //p' "$src/debian/control")" = "$SHOW_HOMEPAGE" ] ||
  fail "debian/control's Homepage is not '$SHOW_HOMEPAGE'"
{ echo "Description: $SHOW_SUMMARY"; fold -s -w 78 <<<"$SHOW_DESCRIPTION" | sed 's/ *$//; s/^/ /'; } |
  diff -u - <(field Description) >&2 ||
  fail "debian/control's Description (+) is not the tree's summary and description (-)"

# debian/copyright holds LICENSE's text as it is (from its grant of permission on: the
# copyright line is the Files paragraph's), and says what it covers as NOTICE does.
awk '/^License: Expat$/ { standalone = (prev == "") } standalone && /^ / { print } { prev = $0 }' \
  "$src/debian/copyright" | sed 's/^ //; s/^\.$//' |
  diff -u <(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE") - >&2 ||
  fail "debian/copyright's Expat text (+) is not LICENSE's (-)"
grep -q "NOTICE" "$src/debian/copyright" || fail "debian/copyright does not point to NOTICE"

# Build-Depends against install-deps.sh's groups.
build_depends() {  # the field, one package a line, with its <!nocheck> when it has one
  sed -n '/^Build-Depends:/,/^[A-Z]/p' "$src/debian/control" | sed '1d;$d' |
    sed 's/^ *//; s/,$//; s/ *(.*)//' | grep -v '^debhelper-compat' | LC_ALL=C sort
}
group() { "$src/scripts/install-deps.sh" --list "$1" | LC_ALL=C sort; }
{
  group show | grep -vx 'build-essential'
  LC_ALL=C comm -13 <(group show) <(group base) | grep -vx 'clang\|libclang-rt-[0-9]*-dev\|libbenchmark-dev\|libxdamage-dev' |
    sed 's/$/ <!nocheck>/'
} | LC_ALL=C sort >"$work/wanted"
build_depends | diff -u "$work/wanted" - >&2 ||
  fail "debian/control's Build-Depends (+) are not install-deps.sh's show and base groups (-)"
package_end
