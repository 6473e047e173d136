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
# before, and install_places.txt, where each of those folders and each folder
# of an installed file physically was (its path with every link resolved).
# `uninstall` removes those files, then those folders once empty, and nothing
# else; a file that is gone already is skipped. A file that cannot be removed
# stays on record (exit code 1), and so does everything an install that failed
# part way may have put in place (exit code 1 too). Uninstalling never follows
# a link on the way to a recorded file: a file whose folder leads elsewhere
# now than at install time (replaced by a link, or moved behind one) is left
# alone and stays on record (exit code 1). A PREFIX or DESTDIR with a newline
# or another control character is refused (exit code 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

say() { echo "install-tree: $*" >&2; }
# physical DIR: DIR with every link on the way resolved; fails when it is not
# a folder (reached through whatever links) now.
physical() { (cd -P -- "$1" 2>/dev/null && pwd -P); }

case "${1-}" in
  install)
    [ $# -ge 3 ] || { say "usage: install-tree.sh install BUILD_DIR PREFIX [RECORD_DIR]"; exit 2; }
    prefix=$3
    # A newline in a path would end a line of the record (and of any shell
    # line it reaches); no control character belongs in a folder's name.
    for var in PREFIX DESTDIR; do
      if [ "$var" = PREFIX ]; then value=$3; else value=${DESTDIR:-}; fi
      case "$value" in
        *[[:cntrl:]]*)
          say "$var has a control character (a newline, a tab, ...) in it, refused: $(printf '%q' "$value")"
          exit 2 ;;
      esac
    done
    case "$prefix" in /*) ;; *) say "PREFIX must be an absolute path, not '$prefix'"; exit 2 ;; esac
    build=$(cd "$2" 2>/dev/null && pwd) || { say "no build tree at $2"; exit 2; }
    [ -f "$build/packaging/cmake_install.cmake" ] || { say "$build is not a configured build tree"; exit 2; }
    mkdir -p -- "${4:-$build}"
    record=$(cd "${4:-$build}" && pwd)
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
    # Where each folder of the record is physically, for uninstall to tell a
    # folder replaced by a link since; a newer place wins over an older one.
    places="$record/install_places.txt"
    {
      {
        while IFS= read -r file; do [ -n "$file" ] && dirname -- "$file"; done <"$manifest"
        [ ${#made[@]} -gt 0 ] && printf '%s\n' "${made[@]}"
      } | sort -u | while IFS= read -r dir; do
        if real=$(physical "$dir"); then printf '%s\t%s\n' "$dir" "$real"; fi
      done
      [ -f "$places" ] && cat "$places"
    } | awk -F '\t' '!seen[$1]++' | sort >"$places.new" || true
    mv "$places.new" "$places"
    if [ "$rc" -ne 0 ]; then
      say "the install failed part way; what it may have put in place is on record in $manifest, for uninstall to remove"
      exit 1
    fi
    ;;
  uninstall)
    record=${2:-build}
    manifest="$record/install_manifest.txt"
    [ -f "$manifest" ] || { say "nothing to uninstall: no $manifest (install first)"; exit 2; }
    # Where the install found its folders. A record from before there was
    # such a list: a folder must then be where its path says, no link on the way.
    declare -A place=()
    places="$record/install_places.txt"
    if [ -f "$places" ]; then
      while IFS=$'\t' read -r dir real; do [ -n "$dir" ] && place[$dir]=$real; done <"$places"
    fi
    # in_place DIR: DIR is the folder the install made or found there, not a
    # link to somewhere else; prints where it is.
    in_place() {
      local real
      real=$(physical "$1") && [ "$real" = "${place[$1]:-$1}" ] && printf '%s' "$real"
    }
    # The files that could not be removed stay on record, for another try,
    # and so do those whose folder is no longer the one the install made.
    kept=()
    reason=
    moved=()
    while IFS= read -r file; do
      [ -n "$file" ] || continue
      if [ -e "$file" ] || [ -L "$file" ]; then
        dir=$(dirname -- "$file")
        if ! real=$(in_place "$dir"); then
          moved+=("$file")
          [ ${#moved[@]} -gt 1 ] || movedto=$(physical "$dir" || echo "$dir")
        elif [ -d "$real/${file##*/}" ] && [ ! -L "$real/${file##*/}" ]; then
          say "not removed, a folder now: $file"
        elif error=$(rm -f -- "$real/${file##*/}" 2>&1); then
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
      # uninstall to take it once it is empty. A folder that is a link now,
      # or leads elsewhere, is not the install's: it stays, and on record.
      sort -r "$dirs" | while IFS= read -r dir; do
        [ -n "$dir" ] || continue
        if [ -d "$dir" ] || [ -L "$dir" ]; then
          if ! real=$(in_place "$dir") || ! rmdir -- "$real" 2>/dev/null; then echo "$dir"; fi
        fi
      done >"$dirs.kept"
      if [ -s "$dirs.kept" ]; then sort "$dirs.kept" >"$dirs"; else rm -f "$dirs"; fi
      rm -f "$dirs.kept"
    fi
    if [ ${#kept[@]} -gt 0 ] || [ ${#moved[@]} -gt 0 ]; then
      printf '%s\n' "${kept[@]}" "${moved[@]}" | sed '/^$/d' >"$manifest.new"
      mv "$manifest.new" "$manifest"
      if [ ${#moved[@]} -gt 0 ]; then
        more=
        [ ${#moved[@]} -eq 1 ] || more=" and $((${#moved[@]} - 1)) more"
        say "left alone, its folder is no longer the one the install made (it leads to $movedto now): ${moved[0]}$more; on record in $manifest for another uninstall"
      fi
      if [ ${#kept[@]} -gt 0 ]; then
        say "${#kept[@]} installed file(s) could not be removed ($reason); they stay on record in $manifest for another uninstall"
      fi
      exit 1
    fi
    rm -f "$manifest"
    [ -f "$dirs" ] || rm -f "$places"
    ;;
  *)
    say "usage: install-tree.sh install BUILD_DIR PREFIX [RECORD_DIR] | uninstall [RECORD_DIR]"
    exit 2 ;;
esac
