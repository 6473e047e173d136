# shellcheck shell=bash
# The files a Windows user gets, the same in the zip and in the installer,
# for make-windows-zip.sh and make-windows-installer.sh (which source this
# after package.env and define say MESSAGE, their one line on stderr).

# The time the Windows files are stamped with, the same on every build of
# the same sources: the build tree's (package.env, from
# cmake/source_date.cmake: SOURCE_DATE_EPOCH when set, else the time of the
# sources' last commit). Exported: the strip tool stamps show.exe with it
# and makensis its programs.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$SHOW_SOURCE_DATE_EPOCH}
export SOURCE_DATE_EPOCH

# windows_files FOLDER SHOW_EXE: show.exe, stripped of its debug information
# (three quarters of its size), its music track st_t1.ogg and README.txt,
# written into FOLDER, each file's time SOURCE_DATE_EPOCH. Says what fails
# and returns 1 then.
windows_files() {
  local folder=$1 exe=$2 file
  for file in "$exe" "$SHOW_TRACK" "$SHOW_WINDOWS_README"; do
    [ -f "$file" ] || { say "missing: $file"; return 1; }
  done
  if ! { i686-w64-mingw32-strip -o "$folder/show.exe" "$exe" &&
         cp "$SHOW_TRACK" "$folder/st_t1.ogg" &&
         cp "$SHOW_WINDOWS_README" "$folder/README.txt" &&
         touch -d "@$SOURCE_DATE_EPOCH" "$folder/show.exe" "$folder/st_t1.ogg" \
           "$folder/README.txt"; }; then
    say "cannot write the files into $folder"; return 1
  fi
}
