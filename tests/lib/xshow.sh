# shellcheck shell=bash
# The show driven on a private X server, as a person would drive it: shared
# by the scripts that run the real show (tests/show_e2e.sh,
# tests/hardening_show.sh) and the Wine runs (windows/wine-env.sh). Sourced,
# never run; it takes the EXIT trap (add to it with xshow_at_exit).
#
# X servers: xserver_start starts one on a display number it picks itself
# (-displayfd), with -noreset (a server that resets when its last client
# leaves refuses the next client for a moment while it does; XSHOW_RESET=1
# leaves it out, for a test of just that), -nolisten tcp and whatever else
# the caller adds (-auth FILE, -extension RANDR, ...);
# XSHOW_SERVER names another server than Xvfb. xserver_kill ends one; at exit
# every one still running is ended.
#
# Windows are found by WM_CLASS and type: the show's SDL window and the GTK
# start dialog are both "line-field", "line-field" (the program's name), the
# dialog of type _NET_WM_WINDOW_TYPE_DIALOG, the show's window of type
# _NET_WM_WINDOW_TYPE_NORMAL. Every wait is bounded by the clock; a key press
# refocuses its window first.

# shellcheck source=need.sh
source "$(dirname "${BASH_SOURCE[0]}")/need.sh"

XSHOW_DIR=$(mktemp -d "${TMPDIR:-/tmp}/xshow.XXXXXX")
# What runs here reaches the private X server and nothing of a desktop the
# tests may run on: not its Wayland compositor (named by WAYLAND_DISPLAY, or
# wayland-0 in the user's runtime folder, which GTK tries before X), nor
# its sound server or session bus in that folder. A runtime folder of our own.
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$XSHOW_DIR/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Nor the desktop's session bus or its look: the scale and theme a desktop
# sets for GTK, and the user's own settings (an empty folder of ours), would
# move the dialog's controls from where the tests press them.
unset DBUS_SESSION_BUS_ADDRESS GDK_SCALE GDK_DPI_SCALE GTK_THEME GTK_MODULES GTK_IM_MODULE
export XDG_CONFIG_HOME="$XSHOW_DIR/config"
mkdir -m 700 "$XDG_CONFIG_HOME"
declare -A XSHOW_SERVERS=()   # display (":N") -> the server's pid
XSHOW_HOOKS=()                # run at exit, the last added first
XSHOW_PID=""                  # the show started by xshow_start_show
XSHOW_SHOWN=""                # when the show's window appeared (xshow_mark_shown)
# shellcheck disable=SC2034  # read by the caller
rc=""                         # the show's exit code (xshow_wait_exit)

xshow_log() { echo "${XSHOW_NAME:-xshow}: $*" >&2; }

# xshow_at_exit COMMAND...: run at exit, before the X servers end.
xshow_at_exit() { XSHOW_HOOKS+=("$*"); }
xshow_exit() {
  local i display
  [ -n "$XSHOW_PID" ] && { kill -9 "$XSHOW_PID" 2>/dev/null || true; }
  for ((i = ${#XSHOW_HOOKS[@]} - 1; i >= 0; i--)); do eval "${XSHOW_HOOKS[i]}"; done
  for display in "${!XSHOW_SERVERS[@]}"; do xserver_kill "$display"; done
  rm -rf "$XSHOW_DIR"
}
trap xshow_exit EXIT

# xshow_fail MESSAGE...: ends the script (exit code 1) with "NAME: FAIL:
# MESSAGE" on standard error, then the last lines of every non-empty
# XSHOW_WORK/*/stderr (where the caller keeps its runs' standard errors) and
# what each command given to xshow_fail_also adds.
XSHOW_WORK=""
XSHOW_FAIL_ALSO=()
xshow_fail_also() { XSHOW_FAIL_ALSO+=("$*"); }
xshow_fail() {
  local err also
  xshow_log "FAIL: $*"
  if [ -n "$XSHOW_WORK" ]; then
    for err in "$XSHOW_WORK"/*/stderr; do
      [ -s "$err" ] && { echo "--- $err (last lines)" >&2; tail -n 30 "$err" >&2; }
    done
  fi
  for also in "${XSHOW_FAIL_ALSO[@]}"; do eval "$also"; done
  exit 1
}

# xshow_need TOOL...: ends the script with the skip code when one is missing.
xshow_need() {
  need_tools "${XSHOW_NAME:-$(basename "$0" .sh)}" "$@"
}

# xshow_own_lines FILE: the lines of a show's standard error that are its own,
# without the warnings GLib's toolkits print of the machine they run on
# ("(show:123): Gtk-WARNING **: ..." for a missing icon loader or theme); a
# check of what the show says counts these lines. Xlib's and GTK's other
# complaints (an X error, a CRITICAL) stay in.
xshow_own_lines() {
  grep -v -E '^\([^():]+:[0-9]+\): [A-Za-z0-9_-]+-WARNING \*\*' "$1" || true
}

# Microseconds since the epoch; xshow_after SECONDS: that many seconds from now.
xshow_now() { echo "${EPOCHREALTIME/./}"; }
xshow_after() { echo $(($(xshow_now) + $(awk -v s="$1" 'BEGIN { printf "%d", s * 1000000 }'))); }

# xshow_wait_for SECONDS COMMAND...: retries the command (output dropped)
# every XSHOW_POLL seconds (0.1) until it succeeds or SECONDS have passed.
xshow_wait_for() {
  local end
  end=$(xshow_after "$1")
  shift
  while :; do
    "$@" >/dev/null && return 0
    [ "$(xshow_now)" -ge "$end" ] && return 1
    sleep "${XSHOW_POLL:-0.1}"
  done
}

# xshow_track FILE: the tests' track, as the Ogg Vorbis file the show plays:
# a 258 Hz tone of 20 s (the probe listens for it; the second picture comes
# at 9.3 s).
xshow_track() {
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=258:duration=20" -ac 2 -ar 44100 \
    -c:a libvorbis "$1"
}

# ---- X servers -------------------------------------------------------------------
# xserver_start VARIABLE SCREEN [SERVER OPTIONS...]: starts an X server with a
# screen of SCREEN (WxHxD; "-" for none, as for a server configured by a
# file) and puts its display (":N") into VARIABLE. Fails after 30 s.
xserver_start() {
  local var=$1 screen=$2 server=${XSHOW_SERVER:-Xvfb}
  shift 2
  local name n=${#XSHOW_SERVERS[@]}
  name="$XSHOW_DIR/server$n.$RANDOM"
  local args=(-displayfd 3 -nolisten tcp "$@")
  [ "${XSHOW_RESET:-}" = 1 ] || args+=(-noreset)
  [ "$screen" != - ] && args+=(-screen 0 "$screen")
  # Its output goes to files: nothing of it may hold a pipe of the caller.
  "$server" "${args[@]}" 3>"$name.display" </dev/null >"$name.log" 2>&1 &
  local pid=$!
  local end
  end=$(xshow_after 30)
  until grep -q '^[0-9]' "$name.display" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$(xshow_now)" -ge "$end" ]; then
      kill "$pid" 2>/dev/null || true
      xshow_log "$server $screen $* did not start: $(tail -n 5 "$name.log")"
      return 1
    fi
    sleep 0.1
  done
  local display
  display=":$(head -n1 "$name.display")"
  XSHOW_SERVERS[$display]=$pid
  printf -v "$var" '%s' "$display"
}

# xserver_kill DISPLAY [SIGNAL]: ends the server of DISPLAY (TERM by default)
# and waits for it, at most 10 s (then KILL).
xserver_kill() {
  local pid=${XSHOW_SERVERS[$1]:-}
  [ -n "$pid" ] || return 0
  kill "-${2:-TERM}" "$pid" 2>/dev/null || true
  local end
  end=$(xshow_after 10)
  while kill -0 "$pid" 2>/dev/null && [ "$(xshow_now)" -lt "$end" ]; do sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset "XSHOW_SERVERS[$1]"
}

# xorg_dummy_start VARIABLE DIR: Xorg with the dummy video driver (a real
# server that changes modes, which Xvfb cannot), a 1024x768 desktop that
# also offers 640x480, no real input devices (only XTEST's) and no console
# switching; its configuration and log (DIR/Xorg.log) in DIR. Its display
# goes into VARIABLE. Returns 77 (after one line) where Xorg cannot run
# (not root, or a container without a console), 1 when it did not start.
xorg_dummy_start() {
  local var=$1 dir=$2
  if [ "$(id -u)" -ne 0 ]; then
    xshow_log "skipped: Xorg with the dummy driver needs root"
    return 77
  fi
  mkdir -p "$dir/xorg.conf.d"
  cat >"$dir/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1024x768" 63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync
  Modeline "640x480" 23.75 640 664 720 800 480 483 487 500 -hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768" "640x480"
  EndSubSection
EndSection
CONF
  if ! XSHOW_SERVER=Xorg xserver_start "$var" - -config "$dir/xorg.conf" \
      -configdir "$dir/xorg.conf.d" -logfile "$dir/Xorg.log" -novtswitch -keeptty; then
    if grep -qiE 'virtual console|/dev/tty0|xf86OpenConsole' "$dir/Xorg.log" 2>/dev/null; then
      xshow_log "skipped: Xorg cannot run here: $(grep -m1 -F '(EE)' "$dir/Xorg.log")"
      return 77
    fi
    return 1
  fi
}

# ---- windows -----------------------------------------------------------------------
# xshow_windows [XDOTOOL SEARCH ARGUMENTS]: visible windows, "id x y width
# height" each (all of them by default).
xshow_windows() {
  # shellcheck disable=SC2034  # set by getwindowgeometry --shell
  local id WINDOW SCREEN WIDTH HEIGHT X Y
  [ $# -gt 0 ] || set -- --name ''
  for id in $(xdotool search --onlyvisible "$@" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ "${WIDTH:-0}" -le 1 ] && continue
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}

# xshow_with_class PATTERN [TYPE]: the first visible window whose WM_CLASS
# matches (and whose _NET_WM_WINDOW_TYPE is _NET_WM_WINDOW_TYPE_TYPE).
xshow_with_class() {
  local line props
  while read -r line; do
    props=$(xprop -id "${line%% *}" WM_CLASS _NET_WM_WINDOW_TYPE 2>/dev/null) || continue
    grep -q "^WM_CLASS.*$1" <<<"$props" || continue
    [ -z "${2:-}" ] || grep -q "= _NET_WM_WINDOW_TYPE_$2\b" <<<"$props" || continue
    echo "$line"
    return 0
  done < <(xshow_windows)
  return 1
}
show_window() { xshow_with_class '"line-field", "line-field"' NORMAL; }
dialog_window() { xshow_with_class '"line-field", "line-field"' DIALOG; }

# xshow_focus WINDOW
xshow_focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# xshow_press WINDOW KEY...: the window focused again, then each key as a
# person presses it: down, a short pause, up; a pause between keys.
xshow_press() {
  local window=$1 key first=1
  shift
  xshow_focus "$window"
  for key in "$@"; do
    [ "$first" ] || sleep 0.4
    first=""
    xdotool keydown "$key"
    sleep 0.1
    xdotool keyup "$key"
  done
}

# xshow_click_dialog WINDOW X Y W H UX UY: a click on the start dialog at a
# point given in dialog units of its template (140 units wide, 31 high),
# whatever the font makes of a unit.
xshow_click_dialog() {
  local x=$(($2 + $4 * $6 / 140)) y=$(($3 + $5 * $7 / 31))
  xdotool mousemove --sync "$x" "$y" 2>/dev/null || xdotool mousemove "$x" "$y"
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}

# xshow_screenshot FILE: the whole screen, as X dumps it (FILE.xwd) or as
# 8-bit PPM (FILE.ppm); at most 30 s.
xshow_screenshot() {
  case "$1" in
    *.ppm) timeout 30 import -window root -depth 8 "$1" ;;
    *) timeout 30 xwd -root -silent >"$1" ;;
  esac
}

# xshow_second_picture PROBE IMAGE X Y W H NAME: the region of a screenshot
# (XWD or PNG) shows the second picture: of the thirteen it correlates best
# with that one (show_e2e_probe), at 0.3 at least and 0.1 above the first.
xshow_second_picture() {
  local probe=$1 image=$2 name=$7 stats best c1 c2 mean
  stats=$("$probe" pictures "$image" "$3" "$4" "$5" "$6") ||
    xshow_fail "$name: the screenshot could not be measured"
  best=$(awk '$1 == "best" {print $2}' <<<"$stats")
  c1=$(awk '$1 == "1" {print $2}' <<<"$stats")
  c2=$(awk '$1 == "2" {print $2}' <<<"$stats")
  mean=$(awk '$1 == "mean" {print $2}' <<<"$stats")
  xshow_log "$name: correlation with picture 2 $c2, with picture 1 $c1, best $best, mean grey $mean"
  [ "$best" = 2 ] || xshow_fail "$name: the screen looks most like picture $best, not 2"
  awk -v a="$c2" -v b="$c1" 'BEGIN { exit !(a >= 0.3 && a >= b + 0.1) }' ||
    xshow_fail "$name: picture 2 does not stand out (2: $c2, 1: $c1)"
}

# ---- the show -----------------------------------------------------------------------
# In a sanitizer build the leak checker is told about the system libraries'
# caches (tests/hardening_lsan.supp), unless the caller said otherwise.
XSHOW_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
xshow_lsan() {
  case "${LSAN_OPTIONS:-}" in
    *suppressions=*) ;;
    *) export LSAN_OPTIONS="suppressions=$XSHOW_TESTS/hardening_lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" ;;
  esac
}

# xshow_start_show SHOW DIR [-u NAME]... [NAME=VALUE]... [COMMAND...]: the show,
# started in DIR with its output in DIR/stdout and DIR/stderr, heard through
# SDL's disk audio driver into DIR/audio.raw; -u takes a variable out of its
# environment, NAME=VALUE sets one, a COMMAND (setpriv ...) runs it.
xshow_start_show() {
  local show=$1 dir=$2 unset=()
  shift 2
  while [ "${1:-}" = -u ]; do unset+=(-u "$2"); shift 2; done
  (cd "$dir" && exec env "${unset[@]}" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.raw" \
     "$@" "$show" </dev/null >"$dir/stdout" 2>"$dir/stderr") &
  XSHOW_PID=$!
}
xshow_running() { [ -n "$XSHOW_PID" ] && kill -0 "$XSHOW_PID" 2>/dev/null; }

# xshow_wait_exit SECONDS: rc = the show's exit code; when it did not end
# within SECONDS it is killed and this fails. (Not in a subshell: only this
# shell can collect its child's status.)
xshow_wait_exit() {
  local end
  end=$(xshow_after "$1")
  while xshow_running && [ "$(xshow_now)" -lt "$end" ]; do sleep 0.1; done
  if xshow_running; then
    kill -9 "$XSHOW_PID" 2>/dev/null || true
    wait "$XSHOW_PID" 2>/dev/null || true
    XSHOW_PID=""
    return 1
  fi
  # shellcheck disable=SC2034  # read by the callers
  { rc=0; [ -z "$XSHOW_PID" ] || wait "$XSHOW_PID" || rc=$?; }
  XSHOW_PID=""
  return 0
}

# xshow_mark_shown: the show's window is there; xshow_sleep_until SECONDS
# sleeps until that many seconds after that.
xshow_mark_shown() { XSHOW_SHOWN=$(xshow_now); }
xshow_sleep_until() {
  local left=$(($(awk -v s="$1" 'BEGIN { printf "%d", s * 1000000 }') - ($(xshow_now) - XSHOW_SHOWN)))
  [ "$left" -gt 0 ] && sleep "$(awk -v u="$left" 'BEGIN { printf "%.3f", u / 1000000 }')"
  return 0
}

# xshow_settle: going full screen may replace the first window; look again
# once it settles.
xshow_settle() {
  sleep 1
  xshow_wait_for 10 show_window
}
