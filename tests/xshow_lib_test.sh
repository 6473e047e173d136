#!/usr/bin/env bash
# What the scripts that drive the show rely on in tests/lib/xshow.sh: an X
# server started with options of the caller's (here -auth: a client without
# the cookie is refused, one with it is let in), ended on demand and at the
# script's exit, a server that cannot start said as such at once, and waits
# that end when their time is up.
#
#   xshow_lib_test.sh
set -uo pipefail
export XSHOW_NAME=xshow_lib_test
# shellcheck source=lib/xshow.sh
source "$(dirname "$0")/lib/xshow.sh"
xshow_need Xvfb xauth xdpyinfo mcookie

failed=0
check() {  # WHAT COMMAND...: the command must succeed
  local what=$1
  shift
  if "$@"; then echo "xshow_lib_test: ok   $what"
  else echo "xshow_lib_test: FAIL $what"; failed=$((failed + 1)); fi
}
not() { ! "$@"; }
reaches() { XAUTHORITY=$2 xdpyinfo -display "$1" >/dev/null 2>&1; }
gone() { ! kill -0 "$1" 2>/dev/null; }

cookie=$(mcookie)
# The server takes every cookie of its file, whatever display it names.
xauth -q -f "$XSHOW_DIR/server.auth" add :0 . "$cookie" 2>/dev/null
xauth -q -f "$XSHOW_DIR/client.auth" add :0 . "$(mcookie)" 2>/dev/null
if xserver_start locked 640x480x24 -auth "$XSHOW_DIR/server.auth"; then
  pid=${XSHOW_SERVERS[$locked]}
  check "a client without the cookie is refused" not reaches "$locked" /dev/null
  xauth -q -f "$XSHOW_DIR/client.auth" add "$locked" . "$cookie"
  check "a client with the cookie is let in" reaches "$locked" "$XSHOW_DIR/client.auth"
  xserver_kill "$locked"
  check "xserver_kill ends the server" gone "$pid"
  # Its display number is free again, and another test's server may take it at
  # once (ctest runs them side by side): what must be gone is this server.
  check "and is forgotten by the helper" test -z "${XSHOW_SERVERS[$locked]:-}"
else
  check "Xvfb starts with -auth" false
fi

start=$(xshow_now)
no_server() { XSHOW_SERVER=false xserver_start none 640x480x24; }
check "a server that cannot start is said as such" not no_server
check "within a second" test $(($(xshow_now) - start)) -lt 1000000
start=$(xshow_now)
check "a wait for what never comes fails" not xshow_wait_for 1 false
check "when its time is up" test $(($(xshow_now) - start)) -lt 3000000

# A script's servers end when it does.
left=$(bash -c 'source "$1"; xserver_start d 640x480x24 && echo "${XSHOW_SERVERS[$d]}"' _ \
  "$(dirname "$0")/lib/xshow.sh")
check "a server starts in a script" test -n "$left"
check "and ends with it" xshow_wait_for 10 gone "${left:-0}"

# A show started here reaches the private X server alone, also on a desktop
# whose compositor is WAYLAND_DISPLAY or wayland-0 in its runtime folder, and
# takes nothing of the desktop's session bus, GTK look or settings.
desktop="$XSHOW_DIR/desktop"
mkdir -m 700 "$desktop" && : >"$desktop/wayland-0"
mkdir "$XSHOW_DIR/env"
WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR=$desktop GDK_SCALE=2 GTK_THEME=HighContrast \
  DBUS_SESSION_BUS_ADDRESS=unix:path=$desktop/bus XDG_CONFIG_HOME=$desktop bash -c \
  'source "$1"; xshow_start_show "$(command -v env)" "$2"; wait "$XSHOW_PID"' _ \
  "$(dirname "$0")/lib/xshow.sh" "$XSHOW_DIR/env"
check "a show started here is given no WAYLAND_DISPLAY" \
  not grep -q '^WAYLAND_DISPLAY=' "$XSHOW_DIR/env/stdout"
runtime=$(sed -n 's/^XDG_RUNTIME_DIR=//p' "$XSHOW_DIR/env/stdout")
check "and a runtime folder of its own, not the desktop's" \
  test -n "$runtime" -a "$runtime" != "$desktop"
check "nor the desktop's session bus, GTK scale or theme" \
  not grep -q -E '^(DBUS_SESSION_BUS_ADDRESS|GDK_SCALE|GTK_THEME)=' "$XSHOW_DIR/env/stdout"
config=$(sed -n 's/^XDG_CONFIG_HOME=//p' "$XSHOW_DIR/env/stdout")
check "and a settings folder of its own" test -n "$config" -a "$config" != "$desktop"

# xshow_fail ends the script with its line, the runs' standard errors under
# it and what the script added.
mkdir -p "$XSHOW_DIR/case/run" "$XSHOW_DIR/case/quiet"
echo "the run's last words" > "$XSHOW_DIR/case/run/stderr"
: > "$XSHOW_DIR/case/quiet/stderr"
said=$(bash -c 'XSHOW_NAME=case; source "$1"; XSHOW_WORK=$2; xshow_fail_also "echo also this >&2"
  xshow_fail "it broke"; echo "went on"' _ "$(dirname "$0")/lib/xshow.sh" "$XSHOW_DIR/case" 2>&1)
ended=$?
check "xshow_fail ends the script with exit code 1" test "$ended" = 1
check "with its line first" test "$(head -n 1 <<<"$said")" = "case: FAIL: it broke"
check "then the runs' standard errors, not the empty ones" \
  test "$(grep -c -- '^--- ' <<<"$said")-$(grep -c "the run's last words" <<<"$said")" = 1-1
check "and what the script added" grep -q "^also this$" <<<"$said"
check "and nothing after it" not grep -q "went on" <<<"$said"

echo "xshow_lib_test: $failed failed"
[ "$failed" = 0 ]
