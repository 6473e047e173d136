#!/usr/bin/env bash
# Installs a built tree under a prefix, and removes exactly that again.
#
#   packaging/install-tree.sh install BUILD_DIR PREFIX [RECORD_DIR]
#   packaging/install-tree.sh uninstall [RECORD_DIR]
#
# DESTDIR, when set, is put in front of every installed path (staged
# installs). The record of what was installed goes to RECORD_DIR (default
# BUILD_DIR): install_manifest.txt, CMake's list of the installed files, and
# install_dirs.txt, the folders the install made because they were not there
# before. `uninstall` removes those files, then those folders once empty, and
# nothing else; a file that is gone already is skipped. A file that cannot be
# removed stays on record (exit code 1), and so does everything an install that
# failed part way may have put in place (exit code 1 too).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

say() { echo "install-tree: $*" >&2; }

case "${1-}" in
  install)
    [ $# -ge 3 ] || { say "usage: install-tree.sh install BUILD_DIR PREFIX [RECORD_DIR]"; exit 2; }
    build=$(cd "$2" && pwd)
    prefix=$3
    record=$(cd "${4:-$build}" && pwd)
    case "$prefix" in /*) ;; *) say "PREFIX must be an absolute path, not '$prefix'"; exit 2 ;; esac
    [ -f "$build/packaging/cmake_install.cmake" ] || { say "$build is not a configured build tree"; exit 2; }
    root="${DESTDIR:-}$prefix"
    # The folders that will be made: from a trial install into a scratch
    # folder, every folder not yet there under the real root.
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/install-tree.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    install_rules() {  # install_rules MANIFEST
      cmake -DBUILD_DIR="$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DMANIFEST="$1" \
        -P "$here/install.cmake"
    }
    DESTDIR="$scratch/root" install_rules "$scratch/manifest" >/dev/null
    made=()
    # The prefix itself and the folders above it, when they are not there yet.
    dir=$root
    while [ ! -e "$dir" ]; do made+=("$dir"); dir=$(dirname "$dir"); done
    while IFS= read -r -d '' dir; do
      rel=${dir#"$scratch/root$prefix"}
      [ -e "$root$rel" ] || made+=("$root$rel")
    done < <(find "$scratch/root$prefix" -mindepth 1 -type d -print0)
    # The real install; its manifest goes to the record folder.
    manifest="$record/install_manifest.txt"
    rc=0
    install_rules "$manifest" || rc=$?
    if [ "$rc" -ne 0 ]; then
      # Stopped part way, before writing its list: everything the trial put
      # in place goes on record (with what an earlier install recorded), so
      # `uninstall` takes away whatever did land; what never landed is skipped.
      {
        [ -f "$manifest" ] && cat "$manifest"
        while IFS= read -r file; do
          [ -n "$file" ] && printf '%s\n' "${DESTDIR:-}${file#"$scratch/root"}"
        done <"$scratch/manifest"
      } | sort -u >"$manifest.new" || true
      mv "$manifest.new" "$manifest"
    fi
    # A folder made by an earlier install into the same place stays on record.
    dirs="$record/install_dirs.txt"
    { [ -f "$dirs" ] && cat "$dirs"; [ ${#made[@]} -gt 0 ] && printf '%s\n' "${made[@]}"; } |
      sort -u >"$dirs.new" || true
    mv "$dirs.new" "$dirs"
    if [ "$rc" -ne 0 ]; then
      say "the install failed part way; what it may have put in place is on record in $manifest, for uninstall to remove"
      exit 1
    fi
    ;;
  uninstall)
    record=${2:-build}
    manifest="$record/install_manifest.txt"
    [ -f "$manifest" ] || { say "nothing to uninstall: no $manifest (install first)"; exit 2; }
    # The files that could not be removed stay on record, for another try.
    kept=()
    reason=
    while IFS= read -r file; do
      [ -n "$file" ] || continue
      if [ -e "$file" ] || [ -L "$file" ]; then
        if [ -d "$file" ] && [ ! -L "$file" ]; then
          say "not removed, a folder now: $file"
        elif error=$(rm -f -- "$file" 2>&1); then
          echo "-- Removed: $file"
        else
          kept+=("$file")
          [ -n "$reason" ] || reason="$file: ${error##*: }"
        fi
      fi
    done <"$manifest"
    dirs="$record/install_dirs.txt"
    if [ -f "$dirs" ]; then
      # Deepest first, and only when empty: what someone else put there
      # stays, and so does the folder's place on record, for a later
      # uninstall to take it once it is empty.
      sort -r "$dirs" | while IFS= read -r dir; do
        [ -n "$dir" ] || continue
        if [ -d "$dir" ] && ! rmdir -- "$dir" 2>/dev/null; then echo "$dir"; fi
      done >"$dirs.kept"
      if [ -s "$dirs.kept" ]; then sort "$dirs.kept" >"$dirs"; else rm -f "$dirs"; fi
      rm -f "$dirs.kept"
    fi
    if [ ${#kept[@]} -gt 0 ]; then
      printf '%s\n' "${kept[@]}" >"$manifest.new"
      mv "$manifest.new" "$manifest"
      say "${#kept[@]} installed file(s) could not be removed ($reason); they stay on record in $manifest for another uninstall"
      exit 1
    fi
    rm -f "$manifest"
    ;;
  *)
    say "usage: install-tree.sh install BUILD_DIR PREFIX [RECORD_DIR] | uninstall [RECORD_DIR]"
    exit 2 ;;
esac
