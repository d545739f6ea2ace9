#!/usr/bin/env bash
# The README followed literally, as a new user follows it: every command of
# its Quick start and of its display board section, in order, in one shell,
# in a fresh copy of the source tree. The questions a tool asks get their
# answers by pipe; each board a command starts in the background is waited
# for before the next command, and must be stopped again by the README's
# own commands. It checks what the commands do, not what the prose says:
#   - every command ends with status 0;
#   - no board is left running;
#   - nothing the commands made is left untracked by git.
#
# Commands are the lines of ```sh blocks (a line ending in "\" goes on
# in the next, joined to it). The build lines (cmake ...) are not run again: the copy's
# build folder is the build tree under test.
#
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
session=
cleanup() {
  # The README's shell ran in a process group of its own: whatever it
  # left (a board it did not stop) ends with it.
  if [ -n "$session" ]; then kill -TERM -- "-$session" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The answers a bare tool command gets by pipe, one a line, as the README's
# dialog shows them.
declare -A answers=(
  [listseq]='ANIM\nABCD\n1\n120\n'
)

# The commands, in the README's order.
awk '
  /^## / { section = tolower($0) ~ /quick start|display board/ }
  /^```/ {
    if (inside) { inside = 0; next }
    if (section && $0 == "```sh") inside = 1
    next
  }
  inside {
    line = line $0
    if (line ~ /\\$/) { sub(/\\$/, " ", line); next }
    print line
    line = ""
  }
' "$src/README.md" >"$work/commands"

# A fresh tree as a clone gives it (the files git tracks, as they are now),
# with git to tell what the commands leave behind.
mkdir "$work/clone"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard) | (cd "$src" && tar --null -T - -cf -) |
    tar -C "$work/clone" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work/clone" -xf -
fi
git -C "$work/clone" init -q
git -C "$work/clone" add -A
git -C "$work/clone" -c user.name=readme -c user.email=readme@test.invalid commit -qm fresh
ln -s "$build" "$work/clone/build"
echo /build >>"$work/clone/.git/info/exclude"  # the link stands in for the build the README makes

# The script the README's shell runs: each command echoed, then run; the
# first that fails ends it with that command named.
script=$work/readme.sh
cat >"$script" <<'PREAMBLE'
set -uo pipefail
readme_failed() { printf 'README command failed (status %s):\n    %s\n' "$2" "$1" >&2; exit 1; }
# A board started in the background takes its socket first: the next
# command waits until it answers (picload without a file only connects).
readme_board_up() {
  local i
  for i in $(seq 100); do picload >/dev/null 2>&1 && return 0; sleep 0.1; done
  readme_failed "$1" "no board answering within 10 s"
}
PREAMBLE
count=0
while IFS= read -r command; do
  [ -n "$command" ] || continue
  count=$((count + 1))
  quoted=$(printf '%q' "$command")
  printf 'printf "\\n$ %%s\\n" %s\n' "$quoted" >>"$script"
  trimmed=$(sed -E 's/[[:space:]]+#.*$//; s/[[:space:]]+$//' <<<"$command")
  case "$trimmed" in
    "cmake -S "* | "cmake --build "*)
      echo 'echo "(built already: the build tree under test)"' >>"$script"
      continue ;;
  esac
  if [ -n "${answers[$trimmed]+set}" ]; then
    printf "printf '%s' | %s || readme_failed %s \$?\n" "${answers[$trimmed]}" "$trimmed" "$quoted" >>"$script"
  elif [[ $trimmed =~ ^(listseq|dupeseq|nameseq|bumpseq|dummyseq|unpadseq|padseq|wipeseq|playseq)$ ]]; then
    echo "FAIL: the README runs '$trimmed' with no answers: give this test its answers"
    exit 1
  elif [[ $trimmed == *"&" && $trimmed != *"&&" ]]; then
    printf '%s\n' "$command" >>"$script"
    [[ $trimmed == targplus* ]] && printf 'readme_board_up %s\n' "$quoted" >>"$script"
  else
    printf '%s\n' "$command" >>"$script"
    printf '[ $? -eq 0 ] || readme_failed %s 1\n' "$quoted" >>"$script"
  fi
done <"$work/commands"
[ "$count" -ge 5 ] || { echo "FAIL: only $count commands found in the README's sections"; exit 1; }
echo "running $count commands of the README"

# The user's shell: a clean environment in the fresh tree, no terminal, a
# board socket of this test's own.
mkdir "$work/home"
status=0
(cd "$work/clone" && exec setsid env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 TARGPLUS="$work/board.sock" \
  bash "$script" <"/dev/null" >"$work/session.log" 2>&1) &
session=$!
wait "$session" || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/session.log"
  echo "FAIL: the README's commands stopped (status $status); the log is above"
  exit 1
fi
grep '^\$ ' "$work/session.log"

failures=0
# Each board the README started, it stopped.
if TARGPLUS=$work/board.sock "$build/bin/picload" >/dev/null 2>&1; then
  echo "FAIL: a board is still running after the README's last command"
  failures=$((failures + 1))
fi
# Nothing made by following the README shows as untracked or changed.
left=$(git -C "$work/clone" status --porcelain)
if [ -n "$left" ]; then
  echo "FAIL: following the README leaves files git does not ignore:"
  echo "$left"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "the README's $count commands ran as written"
