# shellcheck shell=bash
# What every installed copy of the show must pass, whoever installed it, and
# the set-up the package tests share: sourced by package_install.sh (a staged
# `make install`), package_deb.sh (the Debian package, installed for real)
# and package_windows_zip.sh (the Windows zip).

# package_begin NAME TOOL...: NAME heads the test's messages; a TOOL missing
# ends it with the skip code (tests/lib/need.sh); $work is a scratch folder of its own, removed at exit
# (through xshow_at_exit when tests/lib/xshow.sh is loaded, which holds the
# EXIT trap then, else through the trap). fail records a failure and goes on;
# package_end ends the test, with 1 when anything failed.
# shellcheck source=lib/need.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/need.sh"

package_begin() {
  local tool
  package_name=$1
  shift
  need_tools "$package_name" "$@"
  work=$(mktemp -d)
  failed=0
  if declare -F xshow_at_exit >/dev/null; then
    # shellcheck disable=SC2016  # expanded at exit
    xshow_at_exit 'rm -rf "$work"'
  else
    trap 'rm -rf "$work"' EXIT
  fi
}
fail() { echo "$package_name: FAIL: $*" >&2; failed=1; }
# package_need_checkout NAME SOURCE_DIR: the source tarball lists the files
# git tracks (packaging/make-dist.sh), so the tests that build it or the
# Debian packages skip in sources that are not a git checkout (an unpacked
# tarball, as in the package build's own run of the suite).
package_need_checkout() {
  if ! command -v git >/dev/null || ! git -C "$2" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "$1: skipped: $2 is not a git checkout, whose files make dist packs" >&2
    exit "$SKIP_CODE"
  fi
}
package_end() {
  [ "$failed" -eq 0 ] && echo "$package_name: all checks passed"
  exit "$failed"
}

# The icon theme's sizes the icon is installed at, beside the scalable one.
package_icon_sizes=(16 22 24 32 48 64 128 256 512)

# package_expected_files install|deb: the files of an installation
# (`make install`, or the Debian package), relative to its prefix, sorted;
# the layout users and the Debian package rely on. `make install` puts the
# licence and what it covers beside the documentation (unless the tree is
# configured with SHOW_INSTALL_LICENSE=OFF, as package.env says: the package
# build); the package has its own copyright file and changelog instead, and
# lintian's note on a tag that does not apply to it.
package_expected_files() {
  local size
  {
    echo bin/line-field
    echo bin/line-field-capture
    echo lib/line-field/show
    echo share/applications/line-field.desktop
    case "$1" in
      install)
        if [ "${SHOW_INSTALL_LICENSE:-ON}" = ON ]; then
          echo share/doc/line-field/LICENSE
          echo share/doc/line-field/NOTICE
        fi ;;
      deb)
        echo share/doc/line-field/changelog.Debian.gz
        echo share/doc/line-field/copyright
        echo share/lintian/overrides/line-field ;;
    esac
    for size in "${package_icon_sizes[@]}"; do
      echo "share/icons/hicolor/${size}x${size}/apps/line-field.png"
    done
    echo share/icons/hicolor/scalable/apps/line-field.svg
    echo share/line-field/st_t1.ogg
    echo share/man/man1/line-field-capture.1.gz
    echo share/man/man6/line-field.6.gz
    echo share/metainfo/org.example.line_field.metainfo.xml
  } | LC_ALL=C sort
}

# package_validate PREFIX_DIR: the desktop entry and the AppStream metadata
# through their validators, the manual pages through man's own warnings and
# mandoc's lint, the programs stripped, the
# icons at their sizes, each the drawing (white lines on it, its corners
# transparent: not a blank or black square). Prints what fails; returns 1
# then.
package_validate() {
  local dir=$1 failed=0 page size png geometry
  local said
  if ! said=$(desktop-file-validate "$dir/share/applications/line-field.desktop" 2>&1) ||
     [ -n "$said" ]; then
    echo "$said" >&2; echo "the desktop entry does not validate without a word" >&2; failed=1
  fi
  # Pedantic, and without the network: the screenshots' home is not online yet.
  appstreamcli validate --pedantic --explain --no-net --no-color \
    "$dir"/share/metainfo/*.metainfo.xml >"$dir.as.log" 2>&1 || {
    cat "$dir.as.log" >&2; echo "the AppStream metadata does not validate" >&2; failed=1; }
  rm -f "$dir.as.log"
  for page in "$dir/share/man/man6/line-field.6.gz" "$dir/share/man/man1/line-field-capture.1.gz"; do
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
    if [ -n "$warnings" ]; then
      echo "manual page $page: $warnings" >&2; failed=1
    fi
    # mandoc's lint, down to its style remarks (a line over 80 bytes, ...).
    warnings=$(gzip -dc "$page" | mandoc -T lint -W style 2>&1) || true
    if [ -n "$warnings" ]; then
      echo "manual page $page, mandoc -T lint: $warnings" >&2; failed=1
    fi
  done
  # The programs stripped: no symbol table, no debug information.
  for elf in "$dir/bin/line-field-capture" "$dir/lib/line-field/show"; do
    if readelf -S -W "$elf" | grep -Eq ' \.(symtab|debug_[a-z]+) '; then
      echo "$elf is not stripped" >&2; failed=1
    fi
  done
  for size in "${package_icon_sizes[@]}"; do
    png="$dir/share/icons/hicolor/${size}x${size}/apps/line-field.png"
    geometry=$(identify -format '%w %h %[fx:maxima.r>0.9&&maxima.g>0.9&&maxima.b>0.9] %[fx:p{0,0}.a]' \
                 "$png" 2>&1) || geometry="unreadable: $geometry"
    if [ "$geometry" != "$size $size 1 0" ]; then
      echo "icon $png: '$geometry', not the drawing at $size x $size" >&2; failed=1
    fi
  done
  return "$failed"
}

# package_debian_mirror NAME: sets codename, this machine's Debian release;
# sources, the http(s) "deb" sources of apt's configuration (/etc/apt/sources.list
# and sources.list.d, one-line or deb822) for that release's main component,
# "URI SUITE" a line (the release, its updates, its security updates); and
# mirror, the first of them that serves the release itself: what a clean
# system of the same release is made from. Without one, the test NAME ends
# with the skip code, saying why.
package_debian_mirror() {
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -z "$codename" ]; then
    echo "$1: skipped: /etc/os-release names no release" >&2; exit "$SKIP_CODE"
  fi
  sources=$(python3 - "$codename" <<'PY'
import glob, sys
codename = sys.argv[1]
def entries():
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            lines = open(path).read().splitlines()
        except OSError:
            continue
        for line in lines:
            words = line.split("#", 1)[0].split()
            if len(words) >= 4 and words[0] == "deb":
                rest = words[1:]
                if rest[0].startswith("["):  # options
                    while rest and not rest[0].endswith("]"):
                        rest = rest[1:]
                    rest = rest[1:]
                if len(rest) >= 3:
                    yield ["deb"], [rest[0]], [rest[1]], rest[2:]
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        try:
            text = open(path).read()
        except OSError:
            continue
        for stanza in text.split("\n\n"):
            fields = {}
            key = None
            for line in stanza.splitlines():
                if line.startswith("#"):
                    continue
                if line[:1] in (" ", "\t") and key:
                    fields[key] += " " + line.strip()
                elif ":" in line:
                    key, value = line.split(":", 1)
                    key = key.strip().lower()
                    fields[key] = value.strip()
            if fields.get("enabled", "yes").lower() == "no":
                continue
            yield (fields.get("types", "").split(), fields.get("uris", "").split(),
                   fields.get("suites", "").split(), fields.get("components", "").split())
for types, uris, suites, components in entries():
    if "deb" in types and "main" in components:
        for uri in uris:
            for suite in suites:
                if uri.startswith(("http://", "https://")) and suite.split("-")[0] == codename:
                    print(uri, suite)
PY
) || true
  mirror=$(awk -v release="$codename" '$2 == release { print $1; exit }' <<<"$sources")
  if [ -z "$mirror" ]; then
    echo "$1: skipped: no Debian mirror for $codename main in /etc/apt/sources.list{,.d}" >&2
    exit "$SKIP_CODE"
  fi
}
