#!/usr/bin/env bash
# The versioned source tarball: every file the checkout tracks, as it is in
# the working tree, under line-field-VERSION/, and the sources' date as
# packaging/source-date-epoch (a build of the unpacked tarball, which has no
# commit to read it from, dates its files with it). Nothing of debian/, which
# the source package adds beside it. The same sources give the same bytes:
# the members sorted by name, all of the sources' date, owned by root, their
# modes from the executable bit alone. Builds offline: the tarball holds the
# music, the pictures and everything the build reads. Writes
# OUT_DIR/line-field-VERSION.tar.xz (under a temporary name until it is
# complete) and prints its path.
#
#   packaging/make-dist.sh BUILD_DIR OUT_DIR
set -euo pipefail
say() { echo "make-dist: $*" >&2; }
[ $# -eq 2 ] || { say "usage: make-dist.sh BUILD_DIR OUT_DIR"; exit 2; }
build=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
# shellcheck source=/dev/null
source "$build/packaging/package.env"
src=$SHOW_SOURCE_ROOT
for tool in git tar xz; do
  command -v "$tool" >/dev/null ||
    { say "$tool is missing (scripts/install-deps.sh package installs it)"; exit 2; }
done
git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { say "$src is not a git checkout: the tarball lists the files the checkout tracks"; exit 2; }

name="${SHOW_PACKAGE}-${SHOW_VERSION}"
tarball="$out/$name.tar.xz"
work=$(mktemp -d "${TMPDIR:-/tmp}/make-dist.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The tracked files that are there (a file deleted but not yet committed is
# left out), debian/ left out.
git -C "$src" ls-files -z --cached --exclude-standard |
  while IFS= read -r -d '' file; do
    case "$file" in debian/*) continue ;; esac
    if [ -e "$src/$file" ] || [ -L "$src/$file" ]; then printf '%s\0' "$file"; fi
  done >"$work/files"
mkdir -p "$work/extra/packaging"
echo "$SHOW_SOURCE_DATE_EPOCH" >"$work/extra/packaging/source-date-epoch"
stamp=(--sort=name --mtime="@$SHOW_SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner
       "--mode=u=rwX,go=rX" --format=gnu --transform="s|^|$name/|")
tar -C "$src" "${stamp[@]}" --null -T "$work/files" -cf "$work/dist.tar"
tar -C "$work/extra" "${stamp[@]}" -rf "$work/dist.tar" packaging/source-date-epoch
# Written anew under a name of its own (a link or file left there is removed,
# never written through), and removed if anything fails.
partial="$out/.${tarball##*/}.partial"
rm -f "$partial"
trap 'rm -rf "$work"; [ -z "$partial" ] || rm -f "$partial"' EXIT
xz -6 -T1 -c "$work/dist.tar" >"$partial"
mv -fT "$partial" "$tarball"  # -T: a folder of that name is refused, not filled
partial=""
echo "$tarball"
