#!/usr/bin/env bash
# cmake/bash_completion.sh PROGRAM NAME OUT: writes the bash completion of
# the program installed as NAME, made from what `PROGRAM --help` lists, so
# that it always offers exactly the options of the program as built.
#
# The options are those of the usage line and those that open a line of the
# option list ("  -n, --dry-run  ..."; "  --width=N  ..." is offered as
# "--width=", the value typed after it), --help and --version, which every
# program takes, and the switches the help shows in brackets ("[/Y | /K]")
# or the usage line names ("/C"). Any other word completes as a file name.
set -euo pipefail
program=$1 name=$2 out=$3

help=$("$program" --help)
options=$(
  {
    echo --help
    echo --version
    head -n 1 <<<"$help" | grep -oE -- '(^|[][ |])--?[A-Za-z][A-Za-z0-9-]*=?' | sed -E 's/^[][ |]//' || true
    head -n 1 <<<"$help" | grep -oE -- ' /[A-Z]( |$)' | tr -d ' ' || true
    tail -n +2 <<<"$help" | grep -E '^ {2,}-' | sed -E 's/^ +//; s/ {2,}.*$//' |
      grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z0-9-]*=?' | sed -E 's/^[ ,]//' || true
    grep -oE -- '\[/[^]]*\]' <<<"$help" | grep -oE -- '/-?[A-Z]' || true
  } | sort -u | tr '\n' ' ' | sed 's/ $//'
)
[ -n "$options" ] || { echo "bash_completion.sh: no option found in '$name --help'" >&2; exit 1; }

function=_framesequence_${name//-/_}
mkdir -p "$(dirname "$out")"
cat >"$out.tmp" <<COMPLETION
# bash completion for $name, made from '$name --help' when it was built.
$function() {
    local cur=\${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    case \$cur in
    -* | /*)
        local IFS=\$' \\t\\n'
        COMPREPLY=(\$(compgen -W '$options' -- "\$cur"))
        # An option that takes its value after "=" is left open for it.
        if [[ \${#COMPREPLY[@]} -eq 1 && \${COMPREPLY[0]} == *= ]]; then
            compopt -o nospace 2>/dev/null
        fi
        ;;
    esac
}
complete -F $function -o default -o bashdefault $name
COMPLETION
mv "$out.tmp" "$out"
