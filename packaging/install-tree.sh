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
# before, install_places.txt, where each of those folders and each folder of an
# installed file physically was (its path with every link resolved), and
# install_links.txt, the installed files that are links, with where each leads.
# `uninstall` removes those files, then those folders once empty, and nothing
# else; a file that is gone already is skipped. A file that cannot be removed
# stays on record (exit code 1), and so does everything an install that failed
# part way may have put in place (exit code 1 too). Uninstalling never follows
# a link on the way to a recorded file: a file whose folder leads elsewhere
# now than at install time (replaced by a link, or moved behind one) is left
# alone and stays on record (exit code 1). What it removes is a regular file,
# or a link the install made leading where it did: a recorded name that is now
# a folder, a FIFO, a socket, a device or another link is left alone and stays
# on record (exit code 1). A PREFIX or DESTDIR with a newline or another
# control character is refused (exit code 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

say() { echo "install-tree: $*" >&2; }
# physical DIR: DIR with every link on the way resolved; fails when it is not
# a folder (reached through whatever links) now. The system says where the
# folder is once the shell is in it (getcwd, through the pwd program; the
# shell's own pwd -P would resolve the path it was given once more).
physical() { (cd -P -- "$1" 2>/dev/null && env pwd -P); }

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
    install_rules() {  # install_rules MANIFEST [-DVAR=VALUE...]
      cmake -DBUILD_DIR="$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DMANIFEST="$1" "${@:2}" \
        -P "$here/install.cmake"
    }
    # (The trial's programs are not stripped: only their names are used.)
    DESTDIR="$scratch/root" install_rules "$scratch/manifest" -DSTRIP=OFF >/dev/null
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
    # The links among the installed files, with where each leads: the only
    # links uninstall removes.
    links="$record/install_links.txt"
    while IFS= read -r file; do
      if [ -n "$file" ] && [ -L "$file" ]; then printf '%s\t%s\n' "$file" "$(readlink -- "$file")"; fi
    done <"$manifest" >"$links.new"
    mv "$links.new" "$links"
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
    declare -A link=()
    links="$record/install_links.txt"
    if [ -f "$links" ]; then
      while IFS=$'\t' read -r file target; do [ -n "$file" ] && link[$file]=$target; done <"$links"
    fi
    # within DIR COMMAND...: COMMAND in a subshell inside DIR, when DIR is the
    # folder the install made or found there; exit code 3 when it is not (a
    # link now, or a link on the way leads elsewhere). The subshell goes into
    # the folder first and then checks where it is, so COMMAND's ./NAME is in
    # the folder checked even if a link takes its place meanwhile.
    within() {
      local dir=$1
      shift
      (cd -P -- "$dir" 2>/dev/null && [ "$(env pwd -P)" = "${place[$dir]:-$dir}" ] || exit 3; "$@")
    }
    # kind_of NAME: what NAME is, when it is not a regular file.
    kind_of() {
      if [ -L "$1" ]; then echo "a link"
      elif [ -d "$1" ]; then echo "a folder"
      elif [ -p "$1" ]; then echo "a FIFO"
      elif [ -S "$1" ]; then echo "a socket"
      elif [ -b "$1" ] || [ -c "$1" ]; then echo "a device"
      else echo "not a regular file"
      fi
    }
    # remove_here NAME [LINK_TARGET]: removes ./NAME when it is a regular
    # file, or a link leading to LINK_TARGET (a link the install made); exit
    # code 4 and what it is when it is anything else, 5 and the reason when
    # the removal fails. Nothing there is no fault: it is gone already.
    remove_here() {
      if [ -L "./$1" ]; then
        if [ -z "${2-}" ] || [ "$(readlink -- "./$1")" != "$2" ]; then
          echo "a link the install did not make"
          exit 4
        fi
      elif [ ! -e "./$1" ]; then
        exit 0
      elif [ ! -f "./$1" ]; then
        kind_of "./$1"
        exit 4
      fi
      rm -f -- "./$1" 2>&1 || exit 5
    }
    # remove_this_folder: removes the folder the shell is in, when empty,
    # from its own parent (the .. of this folder, not of its path).
    remove_this_folder() {
      local name
      name=$(env pwd -P) && cd -P .. && rmdir -- "./${name##*/}"
    }
    # The files that could not be removed stay on record, for another try,
    # and so do those whose folder is no longer the one the install made and
    # those that are no longer what the install put there.
    kept=()
    reason=
    moved=()
    other=()
    while IFS= read -r file; do
      [ -n "$file" ] || continue
      [ -e "$file" ] || [ -L "$file" ] || continue
      dir=$(dirname -- "$file")
      rc=0
      said=$(within "$dir" remove_here "${file##*/}" "${link[$file]-}") || rc=$?
      case $rc in
        0) echo "-- Removed: $file" ;;
        3)
          moved+=("$file")
          [ ${#moved[@]} -gt 1 ] || movedto=$(physical "$dir" || echo "$dir") ;;
        4)
          other+=("$file")
          [ ${#other[@]} -gt 1 ] || otherkind=$said ;;
        *)
          kept+=("$file")
          [ -n "$reason" ] || reason="$file: ${said##*: }" ;;
      esac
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
          within "$dir" remove_this_folder 2>/dev/null || echo "$dir"
        fi
      done >"$dirs.kept"
      if [ -s "$dirs.kept" ]; then sort "$dirs.kept" >"$dirs"; else rm -f "$dirs"; fi
      rm -f "$dirs.kept"
    fi
    if [ ${#kept[@]} -gt 0 ] || [ ${#moved[@]} -gt 0 ] || [ ${#other[@]} -gt 0 ]; then
      printf '%s\n' "${kept[@]}" "${moved[@]}" "${other[@]}" | sed '/^$/d' >"$manifest.new"
      mv "$manifest.new" "$manifest"
      if [ ${#moved[@]} -gt 0 ]; then
        more=
        [ ${#moved[@]} -eq 1 ] || more=" and $((${#moved[@]} - 1)) more"
        say "left alone, its folder is no longer the one the install made (it leads to $movedto now): ${moved[0]}$more; on record in $manifest for another uninstall"
      fi
      if [ ${#other[@]} -gt 0 ]; then
        more=
        [ ${#other[@]} -eq 1 ] || more=" and $((${#other[@]} - 1)) more"
        say "left alone, not the file the install put there ($otherkind now): ${other[0]}$more; on record in $manifest for another uninstall"
      fi
      if [ ${#kept[@]} -gt 0 ]; then
        say "${#kept[@]} installed file(s) could not be removed ($reason); they stay on record in $manifest for another uninstall"
      fi
      exit 1
    fi
    rm -f "$manifest" "$links"
    [ -f "$dirs" ] || rm -f "$places"
    ;;
  *)
    say "usage: install-tree.sh install BUILD_DIR PREFIX [RECORD_DIR] | uninstall [RECORD_DIR]"
    exit 2 ;;
esac
