#!/usr/bin/env bash
# The real show on Wayland: each case on a headless weston of its own (its
# own runtime folder and socket, the pixman renderer, no idle lock, no X but
# where a case says so), with tests/weston/test_seat.c loaded, which gives
# the compositor's seat a keyboard, presses the keys written to it, takes
# its screenshots and says which client each window belongs to.
#
#   show_wayland.sh SHOW PROBE TEST_SEAT_MODULE
#
# Cases (the table at the end): the dialog answered by keys, windowed (Tab
# space unchecks "full screen") and full screen, 11 s in the second
# picture with the lines moving, Escape: exit code 0; Escape on the dialog:
# 1; the compositor killed in the dialog or the show: 3 and one line; a seat
# with no keyboard (a pointer only, or no seat at all): 2 and one line.
# With XWayland beside the compositor, the dialog and the show are the
# show's own Wayland surfaces by default, and windows of the X server with
# SDL_VIDEODRIVER=x11 GDK_BACKEND=x11; Escape: 0 either way. A compositor
# without the desktop shell (weston's fullscreen shell): 2 and one line
# alone or with its own XWayland (which would not show the windows), and
# with another X server named by DISPLAY the dialog and the show there,
# Escape: 0.
set -euo pipefail

show=$(realpath "$1")
probe=$(realpath "$2")
module=$(realpath "$3")
export XSHOW_NAME=show_wayland
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need weston convert Xwayland xdotool xprop
xshow_lsan
# In a sanitizer build, memory errors and undefined behaviour are checked
# here, leaks not: on Wayland SDL loads OpenGL for its renderer and unloads
# it with the window, so what Mesa keeps for the process has lost its
# library's name by the end and no suppression can name it (and whole
# stacks, which would, make the show too slow for its window system).
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"

work=$(mktemp -d)
weston_pid=""
cleanup() {
  [ -z "$weston_pid" ] || { kill -9 "$weston_pid" 2>/dev/null || true; x_leftovers; }
  rm -rf "$work"
}
xshow_at_exit cleanup
XSHOW_WORK=$work
# No X server for anyone (but XWayland where a case starts it): whatever
# comes up, comes up on Wayland.
unset DISPLAY
export -n XAUTHORITY 2>/dev/null || true

xshow_track "$work/st_t1.ogg"

# weston_start DIR SEAT [xwayland] [fullscreen-shell]: a headless weston for
# one case, its runtime folder and the module's pipe in DIR; SEAT is
# "keyboard", "pointer" (no keyboard) or "none" (no seat: the module is not
# loaded). With "xwayland", XWayland beside it, its display (":N") in
# xdisplay; with "fullscreen-shell", weston's fullscreen shell instead of
# its desktop shell (no xdg_wm_base: a kiosk's compositor).
xdisplay=""
weston_start() {
  local dir=$1 seat=$2 args=() caps="" with=" ${*:3} "
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  mkfifo "$dir/seat"
  [ "$seat" != none ] && args+=("--modules=$module")
  [[ $with == *" xwayland "* ]] && args+=(--xwayland)
  [[ $with == *" fullscreen-shell "* ]] && args+=(--shell=fullscreen-shell.so)
  [ "$seat" = pointer ] && caps=pointer
  XDG_RUNTIME_DIR="$dir/runtime" TEST_SEAT_PIPE="$dir/seat" TEST_SEAT_CAPS=$caps \
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
      --socket=show-test --idle-time=0 --no-config "${args[@]}" --log="$dir/weston.log" \
      </dev/null >/dev/null 2>&1 &
  weston_pid=$!
  exec {seat_fd}<>"$dir/seat"
  xshow_wait_for 30 test -S "$dir/runtime/show-test" || xshow_fail "weston did not start"
  if [[ $with == *" xwayland "* ]]; then
    xshow_wait_for 30 grep -q "xserver listening on display :" "$dir/weston.log" ||
      xshow_fail "weston did not start XWayland"
    xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/weston.log" |
      head -n1)
  fi
  # Its shell is up once the panel is mapped (the fullscreen shell has none:
  # up once the module answers).
  [ "$seat" = none ] && { sleep 1; return 0; }
  if [[ $with == *" fullscreen-shell "* ]]; then
    xshow_wait_for 30 views "$dir" || xshow_fail "weston's fullscreen shell did not start"
    return 0
  fi
  xshow_wait_for 30 views_has "$dir" "0 0 1024 32" || xshow_fail "weston's shell did not start"
}
weston_kill() {
  [ -n "$weston_pid" ] || return 0
  kill -9 "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
  x_leftovers
  weston_pid=""
  exec {seat_fd}>&-
}
# x_leftovers: the X display's lock and socket that a killed weston left
# behind go, when the lock is that weston's.
x_leftovers() {
  [ -n "$xdisplay" ] || return 0
  local n=${xdisplay#:}
  if [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$weston_pid" ]; then
    rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  fi
  xdisplay=""
}
# seat COMMAND: a line to the module.
seat() { echo "$*" >&"$seat_fd"; }
# views DIR: the compositor's mapped views, "x y width height" a line.
views() {
  rm -f "$1/views"
  seat "views $1/views"
  xshow_wait_for 5 test -e "$1/views" && cat "$1/views"
}
views_has() { views "$1" | grep -qx "$2"; }
# own_views DIR: the views of the show's own Wayland surfaces, "x y width
# height app-id"; owned DIR: their places alone; app_ids DIR: the app ids of
# their windows, one a line.
own_views() {
  rm -f "$1/owners"
  seat "owners $1/owners"
  xshow_wait_for 5 test -e "$1/owners" &&
    awk -v pid="$XSHOW_PID" '$5 == pid { print $1, $2, $3, $4, $6 }' "$1/owners"
}
owned() { own_views "$1" | cut -d' ' -f1-4; }
app_ids() { own_views "$1" | cut -d' ' -f5 | sort -u; }
# known_by_name DIR WHAT: each is the desktop entry's name, line-field, by
# which the compositor finds the show's icon and name.
known_by_name() {
  local ids
  ids=$(app_ids "$1" | tr '\n' ' ')
  [ "$ids" = "line-field " ] || xshow_fail "$2: the app id is '$ids', not line-field"
}
# on_wayland DIR dialog|show: the dialog, or the show's 640x480 window, is a
# surface of the show's own on the compositor.
on_wayland() {
  if [ "$2" = dialog ]; then owned "$1" | grep -q .; else owned "$1" | grep -q " 640 480$"; fi
}
# on_x11 DIR dialog|show: the same as a window of the X server, and the show
# has no surface of its own on the compositor.
on_x11() {
  local window
  window=$(if [ "$2" = dialog ]; then DISPLAY=$xdisplay dialog_window
           else DISPLAY=$xdisplay show_window; fi) || return 1
  [ "$2" = dialog ] || grep -q " 640 480$" <<<"$window" || return 1
  ! owned "$1" | grep -q .
}
# The dialog: a view that is neither the shell's panel nor a screen-sized one.
dialog_view() { views "$1" | grep -vx -e "0 0 1024 32" -e "0 0 1024 768" | grep -q .; }
# The show, windowed (640x480) or full screen (a second screen-sized view).
show_view() {
  local v
  v=$(views "$1")
  if [ "$2" = fullscreen ]; then
    [ "$(grep -cx "0 0 1024 768" <<<"$v")" -ge 2 ] && echo "0 0 1024 768"
  else
    grep -E " 640 480$" <<<"$v" | head -n1 | grep .
  fi
}
shot() {  # DIR NAME: DIR/NAME.png
  rm -f "$1/$2.ppm"
  seat "shot $1/$2.ppm"
  xshow_wait_for 10 test -e "$1/$2.ppm" || xshow_fail "no screenshot from weston"
  convert "$1/$2.ppm" "$1/$2.png"
}
press() {  # KEY...: as a person presses them, a pause between
  local key
  for key in "$@"; do seat "key $key"; sleep 0.4; done
}

# check_end NAME DIR EXIT LINE: the show ends within 20 s with EXIT, and its
# standard error is LINE alone ("-": no line of the show's).
check_end() {
  local name=$1 dir=$2 want_rc=$3 want_line=$4
  xshow_wait_exit 20 || xshow_fail "$name: the show did not end within 20 s"
  [ "$rc" = "$want_rc" ] || xshow_fail "$name: exit code $rc, not $want_rc"
  if [ "$want_line" = - ]; then
    ! grep -q "^show:" "$dir/stderr" || xshow_fail "$name: $(cat "$dir/stderr")"
  elif [ "$(xshow_own_lines "$dir/stderr" | wc -l)" != 1 ] || ! grep -q "$want_line" "$dir/stderr"; then
    xshow_fail "$name: standard error is not one line '$want_line...'"
  fi
  echo "show_wayland: $name: exit code $rc$([ "$want_line" = - ] || echo ": $(cat "$dir/stderr")")"
}

# run_case NAME SEAT KEYS WINDOW THEN EXIT LINE (one row of the table)
run_case() {
  local name=$1 seat_kind=$2 keys=$3 window=$4 after=$5 want_rc=$6 want_line=$7
  local dir="$work/$name" x y w h
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  weston_start "$dir" "$seat_kind"
  # A fault's one line alone on standard error: no word from SDL's disk driver.
  local audio=()
  [ "$want_line" != - ] && audio=(SDL_AUDIODRIVER=dummy)
  xshow_start_show "$show" "$dir" XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=show-test \
    "${audio[@]}"
  if [ "$keys" != - ]; then
    xshow_wait_for 30 dialog_view "$dir" || xshow_fail "$name: no start dialog within 30 s"
    known_by_name "$dir" "$name: the dialog"
    [ "$keys" = wait ] || { sleep 0.5; read -ra key_list <<<"$keys"; press "${key_list[@]}"; }
  fi
  if [ "$window" != - ]; then
    xshow_wait_for 20 show_view "$dir" "$window" >/dev/null ||
      xshow_fail "$name: no show window within 20 s"
    known_by_name "$dir" "$name: the show's window"
    xshow_mark_shown
    read -r x y w h < <(show_view "$dir" "$window")
    echo "show_wayland: $name: show $w x $h at $x,$y"
  fi
  case "$after" in
    picture)
      xshow_sleep_until 11
      shot "$dir" a
      sleep 0.5
      shot "$dir" b
      xshow_second_picture "$probe" "$dir/a.png" "$x" "$y" "$w" "$h" "$name"
      ! cmp -s "$dir/a.ppm" "$dir/b.ppm" || xshow_fail "$name: the lines do not move"
      press Escape ;;
    kill) sleep 1; weston_kill ;;
  esac
  check_end "$name" "$dir" "$want_rc" "$want_line"
  weston_kill
}

# run_beside_x NAME ON [NAME=VALUE...]: weston with XWayland, the show
# started with the variables given; its dialog and then its window
# (windowed: Tab space Return) are on ON (wayland or x11); Escape: 0.
run_beside_x() {
  local name=$1 on=$2 dir="$work/$1"
  shift 2
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  weston_start "$dir" keyboard xwayland
  xshow_start_show "$show" "$dir" XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=show-test \
    DISPLAY="$xdisplay" "$@"
  xshow_wait_for 30 "on_$on" "$dir" dialog || xshow_fail "$name: no start dialog on $on within 30 s"
  sleep 0.5
  press Tab space Return
  xshow_wait_for 20 "on_$on" "$dir" show || xshow_fail "$name: no show window on $on within 20 s"
  echo "show_wayland: $name: the dialog and the show on $on"
  press Escape
  xshow_wait_exit 20 || xshow_fail "$name: the show did not end within 20 s"
  [ "$rc" = 0 ] || xshow_fail "$name: exit code $rc, not 0"
  ! grep -q "^show:" "$dir/stderr" || xshow_fail "$name: $(cat "$dir/stderr")"
  echo "show_wayland: $name: exit code $rc"
  weston_kill
}

# on_display DISPLAY COMMAND...: the command with DISPLAY set.
on_display() { local DISPLAY=$1; export DISPLAY; shift; "$@"; }
windowed_show() { show_window | grep -q " 640 480$"; }

# run_without_shell NAME X EXIT LINE: weston with its fullscreen shell (no
# xdg_wm_base), where neither GTK nor SDL can make a window. X "none": no X
# display, the show ends with EXIT and LINE; "xwayland": DISPLAY names the
# compositor's own XWayland, whose windows it does not show: the same;
# "xvfb": an X server of the test's own named by DISPLAY, where the dialog
# and the show then come (Tab space Return, the 640x480 window, Escape:
# EXIT) and nothing of the show's is on the compositor.
run_without_shell() {
  local name=$1 x=$2 want_rc=$3 want_line=$4 dir="$work/$1" xvfb="" window
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  if [ "$x" = xwayland ]; then
    weston_start "$dir" keyboard fullscreen-shell xwayland
  else
    weston_start "$dir" keyboard fullscreen-shell
  fi
  local env=(XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=show-test)
  [ "$x" = xwayland ] && env+=(DISPLAY="$xdisplay")
  if [ "$x" = xvfb ]; then
    xserver_start xvfb 1024x768x24 || xshow_fail "$name: no Xvfb"
    env+=(DISPLAY="$xvfb")
  fi
  [ "$want_line" != - ] && env+=(SDL_AUDIODRIVER=dummy)
  xshow_start_show "$show" "$dir" "${env[@]}"
  if [ "$x" = xvfb ]; then
    xshow_wait_for 30 on_display "$xvfb" dialog_window ||
      xshow_fail "$name: no start dialog on X within 30 s"
    window=$(on_display "$xvfb" dialog_window)
    sleep 0.5
    on_display "$xvfb" xshow_press "${window%% *}" Tab space Return
    xshow_wait_for 20 on_display "$xvfb" windowed_show ||
      xshow_fail "$name: no show window on X within 20 s"
    ! owned "$dir" | grep -q . || xshow_fail "$name: a window of the show's on the compositor"
    echo "show_wayland: $name: the dialog and the show on X"
    window=$(on_display "$xvfb" show_window)
    on_display "$xvfb" xshow_press "${window%% *}" Escape
  fi
  check_end "$name" "$dir" "$want_rc" "$want_line"
  [ -z "$xvfb" ] || xserver_kill "$xvfb"
  weston_kill
}

# KEYS: "-" no dialog expected, "wait" it is left open, else the keys that
# answer it (the focus starts on "music": Tab reaches "full screen").
# WINDOW: the show's window expected (windowed, fullscreen, "-" none).
# THEN: "picture" (checked 11 s in, then Escape), "kill" (the compositor
# killed), "-" nothing.
#        name               seat      keys                window      then     exit  line
run_case windowed           keyboard  "Tab space Return"  windowed    picture  0     -
run_case fullscreen         keyboard  Return              fullscreen  picture  0     -
run_case cancelled          keyboard  Escape              -           -        1     -
run_case lost-in-dialog     keyboard  wait                -           kill     3     "^show: lost the display: "
run_case lost-in-show       keyboard  Return              fullscreen  kill     3     "^show: lost the display: "
run_case seat-no-keyboard   pointer   -                   -           -        2     "^show: cannot open the display: "
run_case no-seat            none      -                   -           -        2     "^show: cannot open the display: "

#            name               on       variables
run_beside_x beside-x           wayland
run_beside_x beside-x-asked-x   x11      SDL_VIDEODRIVER=x11 GDK_BACKEND=x11

#                 name                       x         exit  line
run_without_shell no-desktop-shell           none      2     "^show: cannot open the display: the Wayland compositor has no desktop shell"
run_without_shell no-desktop-shell-xwayland  xwayland  2     "^show: cannot open the display: the Wayland compositor has no desktop shell"
run_without_shell no-desktop-shell-beside-x  xvfb      0     -

echo "show_wayland: 12 passed, 0 failed"
