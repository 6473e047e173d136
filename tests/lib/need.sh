# shellcheck shell=bash
# Sourced by the test scripts. A test that needs a tool the machine lacks ends
# with the skip code (77: CTest's SKIP_RETURN_CODE for every test of the
# tree), naming the tool in a line that `make test` lists at its end:
#   need_tools NAME TOOL...   e.g. need_tools render_icon_test rsvg-convert identify
# A case inside a test that cannot be had here says so with skip_case, and
# the test goes on:
#   skip_case NAME WHAT WHY
SKIP_CODE=77

need_tools() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$name: skipped: $tool is missing (scripts/install-deps.sh installs it)" >&2
      exit "$SKIP_CODE"
    fi
  done
}

skip_case() {
  echo "$1: skipped: $2: $3" >&2
}
