# shellcheck shell=bash
# Shared set-up of the Wine runs, sourced by the run scripts in this folder.
#
# Each run gets its own X server (Xvfb on a display number it picks itself,
# started by tests/lib/xshow.sh, which ends it at exit)
# and its own fresh 32-bit Wine prefix in a temporary folder, with Wine's
# virtual desktop switched on, the renderer pinned, Wine's fonts copied in
# and ALSA as the sound driver. Everything a run writes stays in its folder:
# the prefix, HOME, the runtime folder, the temporary folder (TMPDIR, where
# Wine keeps its server's socket), the screenshots and the captured sound.
# Everything is time-bounded; wine_cleanup ends what was started here and
# removes the folder.

WINE_RUN_DIR=""
XSHOW_NAME=wine-run
# shellcheck source=../tests/lib/xshow.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/lib/xshow.sh"

wine_log() { echo "[wine-run] $*" >&2; }

# wine_begin: make the run's temporary folder (WINE_RUN_DIR).
wine_begin() {
  WINE_RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/show-wine.XXXXXX")
  xshow_at_exit wine_cleanup
}

# wine_display WxHxD [extra X server options...]: start an X server, export DISPLAY.
wine_display() {
  xserver_start DISPLAY "$@" || return 1
  export DISPLAY
  wine_log "Xvfb $1 on $DISPLAY"
}

# wine_prefix_create [desktop WxH|none]: a fresh 32-bit prefix (WINEPREFIX),
# a HOME of its own, and an ALSA set-up of its own whose default device is a
# file device: what the program plays goes to WINE_AUDIO_FILE (see
# wine_check_audio).
wine_prefix_create() {
  local desktop=${1:-640x480}
  export WINEARCH=win32 WINEDEBUG=-all
  # No Mono or Gecko installer prompts in a prefix that needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX="$WINE_RUN_DIR/prefix"
  export HOME="$WINE_RUN_DIR/home"
  export XDG_RUNTIME_DIR="$WINE_RUN_DIR/run"
  # Debian's Wine makes its server's folder in TMPDIR, one per prefix, and
  # leaves it behind; here it goes with the run.
  export TMPDIR="$WINE_RUN_DIR/tmp"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$WINE_RUN_DIR/sound"
  chmod 700 "$XDG_RUNTIME_DIR"
  # Not in HOME: Wine links the prefix's Desktop, Documents, Downloads,
  # Music, Pictures, Videos and Templates folders to HOME, so HOME is the
  # Windows user's own folder there, open to every Windows program of the
  # run. The sound folder is written by the device's pipe alone.
  WINE_AUDIO_FILE="$WINE_RUN_DIR/sound/audio.raw"
  # Each opening of the device would start the file afresh; the pipe appends,
  # so everything played in the run stays in it.
  : >"$WINE_AUDIO_FILE"
  # ALSA reads this file instead of the system's alsa.conf, so nothing of
  # the machine's set-up comes in: not its conf.d, where a desktop's
  # PulseAudio or PipeWire plugin hooks in to take the default device (with
  # a plugin library a 32-bit Wine may not have, failing every device), nor
  # /etc/asound.conf. The file and null devices are ALSA's own.
  export ALSA_CONFIG_PATH="$WINE_RUN_DIR/sound.conf"
  cat >"$ALSA_CONFIG_PATH" <<ASOUND
pcm.!default {
  type file
  slave.pcm "null"
  file "|cat >>'$WINE_AUDIO_FILE'"
  format "raw"
}
pcm.null {
  type null
}
ASOUND
  if ! timeout 180 wineboot -i >"$WINE_RUN_DIR/wineboot.log" 2>&1; then
    wine_log "wineboot failed"; cat "$WINE_RUN_DIR/wineboot.log" >&2; return 1
  fi
  timeout 60 wineserver -w || true

  local reg="$WINE_RUN_DIR/settings.reg"
  {
    echo 'REGEDIT4'
    echo
    # wined3d's OpenGL renderer (Mesa's software rasteriser here): without 3D
    # support Wine's DirectDraw refuses video-memory surfaces, and the show's
    # full-screen primary asks for one.
    echo '[HKEY_CURRENT_USER\Software\Wine\Direct3D]'
    echo "\"renderer\"=\"${WINE_RENDERER:-gl}\""
    echo
    echo '[HKEY_CURRENT_USER\Software\Wine\Drivers]'
    echo '"Audio"="alsa"'
    if [ "$desktop" != none ]; then
      echo
      echo '[HKEY_CURRENT_USER\Software\Wine\Explorer]'
      echo '"Desktop"="Default"'
      echo
      echo '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]'
      echo "\"Default\"=\"$desktop\""
    fi
  } >"$reg"
  timeout 60 wine regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1 || {
    wine_log "regedit failed"; return 1; }
  timeout 60 wineserver -w || true

  local fonts=/usr/share/wine/fonts
  if [ -d "$fonts" ]; then
    cp "$fonts"/* "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# The Windows form of a Unix path, through Wine's Z: drive.
winepath_of() { echo "Z:${1//\//\\}"; }

# wine_check_audio CHECK sound|silence: what the sound device received, by
# CHECK (the wine_run_check program). A capture file that is gone means the
# run's folder was tampered with, not that the program was silent: that is
# said, with what is left of the folder, and gives 2.
wine_check_audio() {
  local check=$1 want=$2
  if [ ! -f "$WINE_AUDIO_FILE" ]; then
    if [ -d "$WINE_RUN_DIR" ]; then
      wine_log "the capture file $WINE_AUDIO_FILE is gone; the run's folder holds:"
      ls -la "$WINE_RUN_DIR" "$WINE_RUN_DIR/sound" "$HOME" >&2 || true
      [ -f "$WINE_RUN_DIR/show.log" ] && tail -n 20 "$WINE_RUN_DIR/show.log" >&2
    else
      wine_log "the run's folder $WINE_RUN_DIR is gone: removed from outside this run"
    fi
    return 2
  fi
  "$check" audio "$WINE_AUDIO_FILE" "$want"
}

# wine_cleanup: end the Wine server of the prefix and the X server, remove
# the run's folder (kept when WINE_KEEP is set, for a look afterwards).
wine_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX:-}" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
  fi
  [ -n "${DISPLAY:-}" ] && xserver_kill "$DISPLAY"
  if [ -n "$WINE_RUN_DIR" ] && [ -z "${WINE_KEEP:-}" ]; then
    # A process that outlived the server's end (its time limits above can
    # run out on a busy machine) may still be writing into the folder: the
    # folder goes on a second try, and one that stays is only reported, it
    # does not fail the run.
    rm -rf "$WINE_RUN_DIR" 2>/dev/null || { sleep 1; rm -rf "$WINE_RUN_DIR"; } ||
      wine_log "could not remove $WINE_RUN_DIR"
  elif [ -n "$WINE_RUN_DIR" ]; then
    wine_log "kept $WINE_RUN_DIR"
  fi
}
