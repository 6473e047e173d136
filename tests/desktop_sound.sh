#!/usr/bin/env bash
# Runs a command on this machine as a desktop's sound set-up makes it look:
# the ALSA hooks of HOOKS_DIR (PulseAudio's and PipeWire's plugins) in
# /etc/alsa/conf.d. Only for the command: /etc gets an overlay in a mount
# namespace of its own, which goes with it; the machine stays as it is.
# Needs root and mount namespaces; without them, says so and gives 77 (the
# test is skipped).
#
#   desktop_sound.sh HOOKS_DIR COMMAND [ARGUMENTS...]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: desktop_sound.sh HOOKS_DIR COMMAND [ARGUMENTS...]" >&2; exit 2; }
hooks=$(cd "$1" && pwd)
shift
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "desktop_sound: skipped: a private mount namespace needs root (and one this system allows)" >&2
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/desktop-sound.XXXXXX")
trap 'rmdir "$scratch"' EXIT
# The overlay's upper layer on a tmpfs of the namespace's own: it works on
# whatever /tmp is, and vanishes with the namespace.
rc=0
# shellcheck disable=SC2016  # expanded by the namespace's shell
unshare -m bash -c '
  skip() { echo "desktop_sound: skipped: $1" >&2; exit 77; }
  mount --make-rprivate / || skip "mounts cannot be made private here"
  mount -t tmpfs desktop-sound "$1" || skip "no tmpfs can be mounted here"
  mkdir "$1/upper" "$1/work"
  mount -t overlay desktop-sound -o "lowerdir=/etc,upperdir=$1/upper,workdir=$1/work" /etc ||
    skip "no overlay can be put on /etc here"
  mkdir -p /etc/alsa/conf.d && cp "$2"/*.conf /etc/alsa/conf.d/ || exit 1
  shift 2
  exec "$@"
' desktop_sound "$scratch" "$hooks" "$@" || rc=$?
exit "$rc"
