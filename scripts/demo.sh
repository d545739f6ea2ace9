#!/usr/bin/env bash
# The main job: builds the programs and runs them on a generated frame
# sequence the way a user would, answering their questions from a pipe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh build
cmake -S . -B build -DSEQ_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
bin=$root/build/bin

work=$root/out/demo
rm -rf "$work"; mkdir -p "$work"; cd "$work"
for n in $(seq 1 12); do printf 'frame %d\n' "$n" > "$(printf 'ANIM%04d.TGA' "$n")"; done

echo "== LISTSEQ: a list of frames 1 to 12 of ANIM, written to SHOW.IFL"
printf 'show\nANIM\n1\n12\n' | "$bin/listseq" | tr '\f' '\n'
echo "== SHOW.IFL:"
tr -d '\r' < SHOW.IFL
