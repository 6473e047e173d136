# shellcheck shell=bash
# What the screen benchmarks (startup.sh, show_rate.sh, present_cost.sh)
# share, sourced with `root` (the source tree) and BENCH_NAME set: the shared
# X helper, the CPU time of a process, and a
# folder of their own holding the track, made the current directory
# (`work`).
: "${root:?}" "${BENCH_NAME:?}"
export XSHOW_NAME=$BENCH_NAME
# shellcheck source=../tests/lib/xshow.sh
source "$root/tests/lib/xshow.sh"
work=$XSHOW_DIR/$BENCH_NAME
mkdir -p "$work"
cp "$root/st_t1.ogg" "$work/"
cd "$work" || exit 1

# cpu_of STAT: the CPU seconds (user + system) so far of the process or
# thread whose /proc stat file STAT is (/proc/PID/stat, /proc/PID/task/TID/stat).
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "$1"; }

# show_through_dialog SHOW windowed|fullscreen LOG [PRELOAD]: starts SHOW
# (SHOW_DEBUG=1 to LOG, SDL's dummy audio, PRELOAD preloaded), answers its
# dialog for that mode and waits until its window has settled; its process
# is then show_pid, its window show_win.
# shellcheck disable=SC2034  # show_pid and show_win are the caller's
show_through_dialog() {
  LD_PRELOAD=${4:-} SHOW_DEBUG=1 SDL_AUDIODRIVER=dummy "$1" 2>"$3" &
  show_pid=$!
  local dlg dx dy dw dh
  xshow_wait_for 30 dialog_window || { echo "$BENCH_NAME: no dialog" >&2; exit 1; }
  read -r dlg dx dy dw dh < <(dialog_window)
  if [ "$2" = windowed ]; then
    # The "full screen" box, at dialog units (72, 23).
    xshow_click_dialog "$dlg" "$dx" "$dy" "$dw" "$dh" 72 23
    sleep 0.3
  fi
  xshow_press "$dlg" Return
  xshow_wait_for 20 show_window || { echo "$BENCH_NAME: no show window" >&2; exit 1; }
  xshow_settle
  read -r show_win _ < <(show_window)
}
