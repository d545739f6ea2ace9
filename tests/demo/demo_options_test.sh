#!/usr/bin/env bash
# scripts/demo.sh refuses an option without its value, or with one that is
# not a number (or, for a count, is 0), with the usage line and exit code 2,
# before it builds or writes anything.
#
# Usage: demo_options_test.sh DEMO_SCRIPT
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy alone in a folder of its own: were an option taken after all, the
# demo would find nothing there to build, rather than rebuild this tree.
mkdir "$work/scripts"
cp "$1" "$work/scripts/demo.sh"
demo=$work/scripts/demo.sh

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

usage="usage: scripts/demo.sh [--keep] [--loops N] [--port PORT] [--frames N]"
# arguments | the first line on standard error
while IFS='|' read -r arguments first; do
  read -r -a words <<<"$arguments"
  "$demo" "${words[@]}" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  [ "$code" = 2 ] || fail "$arguments: exit code $code"
  [ ! -s "$work/out" ] || fail "$arguments: wrote to standard output: $(head -c 200 "$work/out")"
  expected=$(printf '%s\n%s' "$first" "$usage")
  [ "$(cat "$work/err")" = "$expected" ] || fail "$arguments: said $(cat "$work/err")"
done <<'CASES'
--loops|demo: --loops needs a number
--keep --loops|demo: --loops needs a number
--loops two|demo: --loops needs a number
--loops -1|demo: --loops needs a number
--loops 0|demo: --loops needs a number of 1 or more
--loops 000|demo: --loops needs a number of 1 or more
--frames 0|demo: --frames needs a number of 1 or more
--port|demo: --port needs a number
--frames|demo: --frames needs a number
--frames 12x|demo: --frames needs a number
--bogus|demo: unknown option --bogus
CASES

[ "$failures" = 0 ] && echo "all demo option cases passed"
[ "$failures" = 0 ]
