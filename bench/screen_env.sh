# shellcheck shell=bash
# What the screen benchmarks (startup.sh, show_rate.sh) share, sourced with
# `root` (the source tree) and BENCH_NAME set: the shared X helper, and a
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
