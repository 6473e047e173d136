#!/usr/bin/env bash
# What `make test` lists as skipped (scripts/test-skips.sh over the JUnit
# files of its ctest runs), from a small CTest project of its own run with
# this build tree's CTest settings (BUILD_DIR/CTestCustom.cmake): a test that
# skipped whole with its reason (the XML's escapes undone), one that gave
# none, a case skipped inside a test that passed after a long output (CTest
# keeps only the first 1 KB of a passing test's output unless told
# otherwise, and the line was lost), and a test that skipped nothing, which
# is not listed. Also: nothing skipped says so and leaves the list empty; no
# arguments is exit code 2.
#
#   test_skips_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
# shellcheck source=lib/need.sh
source "$src/tests/lib/need.sh"
need_tools test_skips cmake ctest
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "test_skips: FAIL: $*" >&2; failed=1; }

# The cases: a test's name, what it prints on standard error last, its exit
# code, and the line the list should hold for it (none: not listed).
cases=(
  "whole|whole: skipped: x is missing <a> & \"b\"|77|whole (the test): x is missing <a> & \"b\""
  "silent||77|silent (the test): it gave no reason"
  "late_case|late_case: skipped: one case: no X here|0|late_case (a case): one case: no X here"
  "passed|all checks passed|0|"
)
mkdir "$work/project"
{
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(skips NONE)' 'enable_testing()'
  for row in "${cases[@]}"; do
    IFS='|' read -r name said code _ <<<"$row"
    # Each prints 8 KB first (spaces), then its last line.
    printf 'add_test(NAME %s COMMAND sh -c [[%s]] sh [[%s]])\n' "$name" \
      "printf '%8192s\\n' ''; [ -z \"\$1\" ] || echo \"\$1\" >&2; exit $code" "$said"
  done
  cat <<'CMAKE'
get_property(all DIRECTORY PROPERTY TESTS)
set_tests_properties(${all} PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
} >"$work/project/CMakeLists.txt"
cmake -S "$work/project" -B "$work/tree" >"$work/cmake.log" 2>&1 || {
  cat "$work/cmake.log" >&2; echo "test_skips: the fixture project did not configure" >&2; exit 1; }
if [ -f "$build/CTestCustom.cmake" ]; then
  cp "$build/CTestCustom.cmake" "$work/tree/"
else
  fail "$build has no CTestCustom.cmake"
fi
(cd "$work/tree" && ctest --output-junit junit-suite.xml >"$work/ctest.log" 2>&1) || {
  cat "$work/ctest.log" >&2; fail "ctest failed on the fixture"; }

for row in "${cases[@]}"; do
  IFS='|' read -r _ _ _ line <<<"$row"
  [ -z "$line" ] || echo "$line"
done | LC_ALL=C sort -u >"$work/expected"
"$src/scripts/test-skips.sh" "$work/list" "$work/tree/junit-suite.xml" "$work/missing.xml" \
  >"$work/said" || fail "test-skips.sh ended with $?"
diff -u "$work/expected" "$work/list" >&2 || fail "the list of skips differs"
{ echo "Skipped on this machine ($(wc -l <"$work/expected")):"; sed 's/^/  /' "$work/expected"; } |
  diff -u - "$work/said" >&2 || fail "what it printed differs"

# Nothing skipped: said, and the list written empty.
(cd "$work/tree" && ctest -R '^passed$' --output-junit junit-none.xml >/dev/null 2>&1) ||
  fail "ctest failed on the passing test"
echo stale >"$work/none"
said=$("$src/scripts/test-skips.sh" "$work/none" "$work/tree/junit-none.xml") || fail "exit code $?"
[ "$said" = "No test skipped." ] || fail "nothing skipped printed '$said'"
[ ! -s "$work/none" ] || fail "nothing skipped left the list with: $(cat "$work/none")"

rc=0
"$src/scripts/test-skips.sh" 2>/dev/null || rc=$?
[ "$rc" -eq 2 ] || fail "no arguments gave exit code $rc, not 2"

[ "$failed" -eq 0 ] && echo "test_skips: all checks passed"
exit "$failed"
