#!/usr/bin/env bash
# Builds the Debian package from a built tree: the tree's install rules under
# /usr, the programs stripped, the dependencies on the runtime libraries
# found by dpkg-shlibdeps, owned by root. Writes OUT_DIR/line-field_VERSION_ARCH.deb
# (under a temporary name until it is complete) and prints its path.
#
#   packaging/make-deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
say() { echo "make-deb: $*" >&2; }
[ $# -eq 2 ] || { say "usage: make-deb.sh BUILD_DIR OUT_DIR"; exit 2; }
build=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)
for tool in dpkg-deb dpkg-shlibdeps objcopy strip; do
  command -v "$tool" >/dev/null ||
    { say "$tool is missing (scripts/install-deps.sh package installs it)"; exit 2; }
done
# shellcheck source=/dev/null
source "$build/packaging/package.env"
arch=$(dpkg --print-architecture)
deb="$out/${SHOW_PACKAGE}_${SHOW_VERSION}_${arch}.deb"

work=$(mktemp -d "${TMPDIR:-/tmp}/make-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
umask 022
DESTDIR="$root" "$here/install-tree.sh" install "$build" /usr "$work" >/dev/null

# Stripped as Debian's tools strip: the debug information and the notes go.
elves=()
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then elves+=("$file"); fi
done < <(find "$root" -type f -perm -u+x -print0)
for elf in "${elves[@]}"; do
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$elf"
done

# The runtime libraries the programs link, as package dependencies.
# dpkg-shlibdeps wants a source package around it; a minimal one will do.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$SHOW_PACKAGE" "$SHOW_PACKAGE" \
  >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "${elves[@]/#/-e}" 2>"$work/shlibdeps.log") || {
  cat "$work/shlibdeps.log" >&2; exit 1; }
depends=${depends#shlibs:Depends=}
[ -n "$depends" ] || { say "dpkg-shlibdeps found no dependencies"; exit 1; }

mkdir -p "$root/DEBIAN"
{
  echo "Package: $SHOW_PACKAGE"
  echo "Version: $SHOW_VERSION"
  echo "Architecture: $arch"
  echo "Maintainer: $SHOW_MAINTAINER"
  echo "Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)"
  echo "Depends: $depends"
  echo "Suggests: ffmpeg"
  echo "Section: video"
  echo "Priority: optional"
  echo "Description: $SHOW_SUMMARY"
  fold -s -w 78 <<<"$SHOW_DESCRIPTION" | sed 's/ *$//; s/^/ /'
} >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

partial="$out/.${deb##*/}.partial"
dpkg-deb --root-owner-group -Zxz --build "$root" "$partial" >/dev/null
mv -fT "$partial" "$deb"  # -T: a folder of that name is refused, not filled
echo "$deb"
