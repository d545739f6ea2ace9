#!/usr/bin/env bash
# The programs' bash completion as a user gets it: installed into a prefix
# used as ~/.local is, bash-completion's own loader finds each program's
# file there, and completing "-" offers the options, every one of them
# taken by the program (none refused as unknown).
#
# Usage: bash_completion_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || { echo "FAIL: bash-completion is not installed ($loader)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/home/.local" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

# offered PROGRAM WORD: what completing WORD as the first argument offers,
# one a line, in a bash that loads completions as an interactive one does.
offered() {
  HOME=$work/home XDG_DATA_HOME= XDG_DATA_DIRS=/nonexistent PATH=$work/home/.local/bin:/usr/bin:/bin \
    bash --norc --noprofile -c '
      . "$1" || exit 3
      __load_completion "$2" || { echo "no completion loaded for $2" >&2; exit 4; }
      spec=$(complete -p "$2") || exit 5
      function=$(sed -E "s/.* -F ([^ ]+) .*/\1/" <<<"$spec")
      COMP_WORDS=("$2" "$3"); COMP_CWORD=1; COMP_LINE="$2 $3"; COMP_POINT=${#COMP_LINE}
      "$function" "$2" "$3" "$2"
      printf "%s\n" "${COMPREPLY[@]}"
    ' bash "$loader" "$@"
}

programs=(listseq dupeseq nameseq bumpseq dummyseq unpadseq padseq wipeseq playseq picload seqcmd targplus)
for p in "${programs[@]}"; do
  if ! options=$(offered "$p" - 2>"$work/err"); then
    fail "$p: $(cat "$work/err")"
    continue
  fi
  for wanted in --help --version; do
    grep -qxF -- "$wanted" <<<"$options" || fail "$p: '-' does not offer $wanted (offered: $options)"
  done
  # Each option offered is one the program takes: followed by a word no
  # program takes, it is that word the program refuses, not the option.
  while IFS= read -r option; do
    [ -n "$option" ] || continue
    mkdir -p "$work/run"
    err=$(cd "$work/run" && TARGPLUS=$work/no-board "$work/home/.local/bin/$p" "$option" --zz-no-such-option \
            </dev/null 2>&1 >/dev/null || true)
    grep -qF "unknown option '${option%=}'" <<<"$err" && fail "$p refuses the option its completion offers: $err"
  done <<<"$options"
  echo "ok $p: $(tr '\n' ' ' <<<"$options")"
done

# A value after "=": the option is completed whole and left open for it.
[ "$(offered targplus --wid)" = "--width=" ] || fail "targplus --wid completes to '$(offered targplus --wid)'"
# seqcmd's /C, and a word that is no option completes as a file name.
[ "$(offered seqcmd /)" != "" ] && grep -qxF /C <<<"$(offered seqcmd /)" || fail "seqcmd / does not offer /C"
[ -z "$(offered picload ABCD)" ] || fail "picload ABCD offers options: $(offered picload ABCD)"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
