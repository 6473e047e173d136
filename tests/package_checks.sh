# shellcheck shell=bash
# What every installed copy of the show must pass, whoever installed it:
# sourced by package_install.sh (a staged `make install`) and package_deb.sh
# (the Debian package, installed for real).

# package_expected_files: the files of an installation, relative to its
# prefix, sorted; the layout users and the Debian package rely on.
package_expected_files() {
  local size
  {
    echo bin/line-field
    echo bin/line-field-capture
    echo lib/line-field/show
    echo share/applications/line-field.desktop
    echo share/doc/line-field/changelog.gz
    echo share/doc/line-field/copyright
    for size in 16 22 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/line-field.png"
    done
    echo share/line-field/st_t1.ogg
    echo share/man/man1/line-field-capture.1.gz
    echo share/man/man6/line-field.6.gz
    echo share/metainfo/org.example.line_field.metainfo.xml
  } | LC_ALL=C sort
}

# package_validate PREFIX_DIR: the desktop entry and the AppStream metadata
# through their validators, the manual pages through man's own warnings, the
# icons at their sizes, black and opaque like the program's icon. Prints what
# fails; returns 1 then.
package_validate() {
  local dir=$1 failed=0 page size png geometry
  desktop-file-validate "$dir/share/applications/line-field.desktop" || {
    echo "the desktop entry does not validate" >&2; failed=1; }
  appstreamcli validate --no-net --no-color "$dir"/share/metainfo/*.metainfo.xml >"$dir.as.log" 2>&1 || {
    cat "$dir.as.log" >&2; echo "the AppStream metadata does not validate" >&2; failed=1; }
  rm -f "$dir.as.log"
  for page in "$dir/share/man/man6/line-field.6.gz" "$dir/share/man/man1/line-field-capture.1.gz"; do
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
    if [ -n "$warnings" ]; then
      echo "manual page $page: $warnings" >&2; failed=1
    fi
  done
  for size in 16 22 24 32 48 64 128 256; do
    png="$dir/share/icons/hicolor/${size}x${size}/apps/line-field.png"
    geometry=$(identify -format '%w %h %[fx:maxima.r+maxima.g+maxima.b]' "$png" 2>&1) || geometry="unreadable: $geometry"
    if [ "$geometry" != "$size $size 0" ]; then
      echo "icon $png: '$geometry', not a black $size x $size square" >&2; failed=1
    fi
  done
  return "$failed"
}
