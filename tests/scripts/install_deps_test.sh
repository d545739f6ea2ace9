#!/usr/bin/env bash
# scripts/install-deps.sh beside another package manager run: while apt-get
# finds its lock held it waits and tries again, and any other failure is
# shown and fails at once. apt-get and dpkg-query are stand-ins on PATH (a
# real install is not a test's to make); the script itself runs as it is.
# As root only: otherwise it names the packages and installs nothing.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh
[ "$(id -u)" -eq 0 ] || { echo "SKIP: not root"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$work/bin"
# Nothing is installed.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
# apt-get: logs its call; `update` finds the lists locked as long as
# $work/locked-updates counts down, `install` fails as $work/install-fails says.
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/bash
echo "$*" >>"$WORK/calls"
if [[ " $* " == *" update "* ]]; then
  n=$(cat "$WORK/locked-updates" 2>/dev/null || echo 0)
  if [ "$n" -gt 0 ]; then
    echo $((n - 1)) >"$WORK/locked-updates"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
  fi
fi
if [[ " $* " == *" install "* ]] && [ -e "$WORK/install-fails" ]; then
  echo "E: Unable to locate package $(cat "$WORK/install-fails")" >&2
  exit 100
fi
exit 0
FAKE
chmod +x "$work/bin/"*
run() { WORK=$work PATH=$work/bin:$PATH "$script" build >"$work/out" 2>&1; }

# Locked twice, then free: one waiting line, three updates, one install.
echo 2 >"$work/locked-updates"
if run; then :; else fail "exit $? while the lock was held for a while: $(cat "$work/out")"; fi
[ "$(grep -c 'waiting for the package manager' "$work/out")" -eq 1 ] || fail "no single waiting line: $(cat "$work/out")"
[ "$(grep -c ' update' "$work/calls")" -eq 3 ] || fail "updates tried: $(cat "$work/calls")"
[ "$(grep -c ' install ' "$work/calls")" -eq 1 ] || fail "installs tried: $(cat "$work/calls")"
grep -q ' install .* cmake .*' "$work/calls" || fail "the build packages were not asked for: $(cat "$work/calls")"

# Another failure: shown, not retried, and the script fails.
rm -f "$work/calls" "$work/locked-updates"
echo scdoc >"$work/install-fails"
if run; then fail "a failed install ended with 0"; fi
grep -q 'Unable to locate package scdoc' "$work/out" || fail "apt-get's error not shown: $(cat "$work/out")"
grep -q 'waiting' "$work/out" && fail "waited on an error that is no lock"
[ "$(grep -c ' install ' "$work/calls")" -eq 1 ] || fail "a failed install was tried again: $(cat "$work/calls")"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "install-deps waits for the lock and fails on other errors"
