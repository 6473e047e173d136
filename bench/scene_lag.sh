#!/usr/bin/env bash
# The lag between a scene change on screen (picture 1 -> picture 2) and its
# musical event heard at the output (the drop at the track's 9.333 s), for
# the desktop show windowed (on an Xvfb) and in full screen (on Xorg with the
# dummy driver, which changes modes), each SHOW in turns, RUNS runs each;
# then the page in each browser engine.
#
#   bench/scene_lag.sh [-r RUNS] [-w SITE_DIR] [-l LOOPS] [-u] [-p] SHOW...
#       (RUNS 5; SITE_DIR build-web/site; SHOW build/driver/show)
#
# With -l, the show runs windowed only, beside LOOPS busy loops (14 on this
# 15-core machine: a loaded one), and each run also counts the late writes
# at the output: writes more than 46 ms (two device buffers) after the one
# before, which a sound card holding that much would have played as a gap,
# the longest wait, and whether the output was the track without a gap.
# With -u (as root), the show runs as the user nobody, as an ordinary user
# runs it: without the right to raise a thread's priority (SDL raises its
# audio thread's where it may, and the library its own).
#
# With -p the output is a PulseAudio daemon of the benchmark's own with one
# null sink, the show playing through SDL's pulseaudio driver and the sink's
# monitor recorded by parec into the probe (scene_lag_probe --steady): a
# real sound server's output, with its latency.
#
# Otherwise the output is SDL's disk audio driver writing into a named pipe that
# scene_lag_probe reads and stamps as it comes (the driver writes each buffer
# the moment it has it, so that is when it would be heard; a sound card's
# own latency is not in it). The probe reads the screen where pictures 1 and
# 2 differ most as fast as the X server gives it. Per run it prints the lag
# (the drop heard minus picture 2 on screen: positive, the sound comes late),
# the same in the track's own time (the drop 9333 ms after the first sample,
# where a device that keeps real time plays it; the disk driver keeps no
# exact time), and when picture 2 came after the track's first sample was
# heard; per SHOW and mode the medians. Full screen needs root for Xorg;
# without it that mode says skipped. SCENE_LAG_TRACE=FILE keeps the last run's reads of the
# screen near the drop (ms from it, and how far towards picture 2), for a
# look. The page: node web/bench/scene_lag.mjs SITE_DIR
# --engine E --runs RUNS for chromium, firefox and webkit, where it exists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
site=$root/build-web/site
loops=0
as=()
pulse=0
while getopts r:w:l:up opt; do
  case "$opt" in
    p) pulse=1 ;;
    u) as=(setpriv --reuid=65534 --regid=65534 --clear-groups) ;;
    r) runs=$OPTARG ;;
    w) site=$OPTARG ;;
    l) loops=$OPTARG ;;
    *) echo "usage: bench/scene_lag.sh [-r RUNS] [-w SITE_DIR] [-l LOOPS] [-u] [-p] SHOW..." >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$root/build/driver/show"
shows=()
for s in "$@"; do shows+=("$(realpath "$s")"); done
probe=${SCENE_LAG_PROBE:-$root/build/bench/scene_lag_probe}
[ -x "$probe" ] || { echo "scene_lag.sh: build scene_lag_probe first" >&2; exit 1; }

BENCH_NAME=scene_lag
# shellcheck source=screen_env.sh
source "$root/bench/screen_env.sh"
xshow_need xdotool xprop

# one_run SHOW windowed|fullscreen DIR: the probe's lines ("lag MS track MS
# screen MS drop MS", "writes N late K longest MS whole yes|no"), or nothing
# (the reason on standard error).
one_run() {
  local show=$1 mode=$2 dir=$3 dlg dx dy dw dh win wx wy
  mkdir -p "$dir"
  cp "$work/st_t1.ogg" "$dir/"
  mkfifo "$dir/audio.fifo" "$dir/where"
  if [ ${#as[@]} -gt 0 ]; then chmod 755 "$XSHOW_DIR" "$work" "$dir"; chmod 666 "$dir/audio.fifo"; fi
  # Held open for writing, so that the probe's standard input opens at once.
  exec 7<>"$dir/where"
  # Above the busy loops where it may be (root), so that its own waits are
  # not taken for the show's.
  local nice=()
  [ "$(id -u)" -eq 0 ] && nice=(nice -n -10)
  local steady=() audio=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/audio.fifo") parec_pid=""
  [ "$pulse" = 1 ] && steady=(--steady) && audio=(SDL_AUDIODRIVER=pulseaudio "${pulse_env[@]}")
  "${nice[@]}" "$probe" "${steady[@]}" "$dir/audio.fifo" "$dir/st_t1.ogg" <"$dir/where" >"$dir/probe.out" 2>"$dir/probe.err" &
  local probe_pid=$!
  if [ "$pulse" = 1 ]; then
    env "${pulse_env[@]}" parec -d scene_lag.monitor --raw --format=float32le --channels=2 \
      --rate=44100 --latency-msec=5 >"$dir/audio.fifo" 2>"$dir/parec.err" &
    parec_pid=$!
  fi
  (cd "$dir" && exec env "${audio[@]}" \
     "${as[@]}" "$show" </dev/null >"$dir/stdout" 2>"$dir/stderr") &
  XSHOW_PID=$!
  if ! xshow_wait_for 30 dialog_window; then
    echo "scene_lag: $mode: no dialog" >&2
  else
    read -r dlg dx dy dw dh < <(dialog_window)
    if [ "$mode" = windowed ]; then
      # The "full screen" box, at dialog units (72, 23).
      xshow_click_dialog "$dlg" "$dx" "$dy" "$dw" "$dh" 72 23
      sleep 0.3
    fi
    xshow_press "$dlg" Return
    if xshow_wait_for 20 show_window; then
      xshow_mark_shown
      xshow_settle >/dev/null || true
      read -r win wx wy _ < <(show_window)
      echo "$wx $wy" >&7
      xshow_sleep_until 11.5
      xshow_press "$win" Escape
    else
      echo "scene_lag: $mode: no show window" >&2
    fi
  fi
  exec 7>&-
  xshow_wait_exit 20 || echo "scene_lag: $mode: the show did not end" >&2
  if [ -n "$parec_pid" ]; then kill "$parec_pid" 2>/dev/null || true; wait "$parec_pid" 2>/dev/null || true; fi
  # The probe ends with the show's output; at most 10 s more.
  local end
  end=$(xshow_after 10)
  while kill -0 "$probe_pid" 2>/dev/null && [ "$(xshow_now)" -lt "$end" ]; do sleep 0.1; done
  kill "$probe_pid" 2>/dev/null || true
  wait "$probe_pid" || true
  cat "$dir/probe.out"
  cat "$dir/probe.err" >&2
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# mode_runs windowed|fullscreen: every show in turns, RUNS rounds; the medians.
mode_runs() {
  local mode=$1 i s out line
  declare -A lags=() tracks=() screens=() late=() longest=() gaps=()
  for ((i = 1; i <= runs; i++)); do
    for s in "${!shows[@]}"; do
      out=$(one_run "${shows[s]}" "$mode" "$work/$mode-$s-$i")
      echo "scene_lag: $mode ${shows[s]} run $i: ${out:-no measure}" | tr '\n' ' '
      echo
      line=$(grep '^lag' <<<"$out" || true)
      local writes
      writes=$(grep '^writes' <<<"$out" || true)
      if [ -n "$writes" ]; then
        late[$s]=$((${late[$s]:-0} + $(awk '{print $4}' <<<"$writes")))
        longest[$s]+="$(awk '{print $6}' <<<"$writes") "
        if [ "$(awk '{print $8}' <<<"$writes")" = no ]; then gaps[$s]=$((${gaps[$s]:-0} + 1)); fi
      fi
      [ -n "$line" ] || continue
      lags[$s]+="$(awk '{print $2}' <<<"$line") "
      tracks[$s]+="$(awk '{print $4}' <<<"$line") "
      screens[$s]+="$(awk '{print $6}' <<<"$line") "
    done
  done
  for s in "${!shows[@]}"; do
    local n lag track screen
    n=$(wc -w <<<"${lags[$s]:-}")
    lag=$(tr ' ' '\n' <<<"${lags[$s]:-}" | grep . | median)
    track=$(tr ' ' '\n' <<<"${tracks[$s]:-}" | grep . | median)
    screen=$(tr ' ' '\n' <<<"${screens[$s]:-}" | grep . | median)
    if [ "$pulse" = 1 ]; then
      printf 'scene_lag: %-10s %s: lag %s ms at the null sink; picture 2 on screen %s ms after the first sample (medians of %s)\n' \
        "$mode" "${shows[s]}" "${lag:-?}" "${screen:-?}" "$n"
    else
      printf 'scene_lag: %-10s %s: lag %s ms at the disk output, %s ms in the track'"'"'s own time; picture 2 on screen %s ms after the first sample (medians of %s)\n' \
        "$mode" "${shows[s]}" "${lag:-?}" "${track:-?}" "${screen:-?}" "$n"
    fi
    printf 'scene_lag: %-10s %s: %s late writes in %s runs, longest wait %s ms, %s runs with a gap in the track\n' \
      "$mode" "${shows[s]}" "${late[$s]:-0}" "$runs" \
      "$(tr ' ' '\n' <<<"${longest[$s]:-}" | grep . | sort -n | tail -n1)" "${gaps[$s]:-0}"
  done
}

# ---- the sound server (-p) ----
pulse_env=()
if [ "$pulse" = 1 ]; then
  xshow_need pulseaudio parec pactl
  sound=$XSHOW_DIR/sound
  mkdir -m 700 "$sound"
  pulse_env=(PULSE_SERVER="unix:$sound/native" PULSE_COOKIE="$sound/cookie" PULSE_RUNTIME_PATH="$sound")
  env -u DBUS_SESSION_BUS_ADDRESS HOME="$sound" XDG_CONFIG_HOME="$sound/config" "${pulse_env[@]}" \
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --log-target=stderr "--load=module-native-protocol-unix socket=$sound/native auth-anonymous=1" \
    "--load=module-null-sink sink_name=scene_lag rate=44100" >"$sound/log" 2>&1 &
  pulse_pid=$!
  xshow_at_exit "kill $pulse_pid 2>/dev/null || true"
  pulse_up() { env "${pulse_env[@]}" pactl info 2>/dev/null; }
  xshow_wait_for 10 pulse_up ||
    { echo "scene_lag: the sound server did not start: $(tail -n 3 "$sound/log")" >&2; exit 1; }
  echo "scene_lag: through a PulseAudio null sink, recorded from its monitor"
fi

# ---- the desktop show: windowed on an Xvfb, full screen on Xorg's dummy driver ----
xserver_start DISPLAY 1024x768x24
export DISPLAY
if [ "$loops" -gt 0 ]; then
  busy=()
  for ((i = 0; i < loops; i++)); do
    bash -c 'while :; do :; done' &
    busy+=($!)
  done
  xshow_at_exit "kill ${busy[*]} 2>/dev/null || true"
  echo "scene_lag: windowed beside $loops busy loops"
  mode_runs windowed
  exit 0
fi
mode_runs windowed
xserver_kill "$DISPLAY"
rc=0
xorg_dummy_start DISPLAY "$work" || rc=$?
if [ "$rc" = 0 ]; then
  export DISPLAY
  mode_runs fullscreen
  xserver_kill "$DISPLAY"
else
  echo "scene_lag: fullscreen: skipped, Xorg with the dummy driver cannot run here"
fi

# ---- the page, in each engine ----
page=$root/web/bench/scene_lag.mjs
if [ ! -f "$page" ]; then
  echo "scene_lag: the page: skipped, web/bench/scene_lag.mjs is not there"
elif [ ! -d "$site" ]; then
  echo "scene_lag: the page: skipped, no site in $site (make web)"
else
  for engine in chromium firefox webkit; do
    node "$page" "$site" --engine "$engine" --runs "$runs" ||
      echo "scene_lag: the page in $engine: failed or skipped"
  done
fi
