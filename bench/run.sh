#!/usr/bin/env bash
# Whole-process benchmarks: our programs against the tools people would use
# instead, on the same generated frames, in one run.
#
#   bench/run.sh [--runs-scale N]
#
# Builds its own Release tree (build-bench), generates the frames, measures
# with hyperfine (medians) and /usr/bin/time -v (peak memory), and prints one
# table of ratios. Every ratio compares two medians taken in the same run;
# no absolute time is judged. The table is also written as CSV, the
# in-process figures beside it, and the ratios drawn as a PNG:
#
#   build-bench/bench-results/results.csv
#   build-bench/bench-results/viewer_bench.csv
#   build-bench/bench-results/ratios.png
#   build-bench/bench-results/file_tools.png (the file tools' ms per frame
#     on first runs against the number of frames, beside mmv and rename)
#   build-bench/bench-results/folder_scale.png (UNPADSEQ's ms per frame
#     against folder size)
#
# --runs-scale N multiplies the number of timed runs (default 1), for a
# quieter result on a busy machine. BENCH_JOBS=N builds with N compilers
# (default: all processors).
#
# It shows each step and each measurement as it starts, with the time taken
# so far, and ends with the count of targets not met. Its exit status stays
# 0 then: a benchmark reports, it is no test (a step that fails still ends
# it with 1).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=$root/bench
build=$root/build-bench
bin=$build/bin
results=$build/bench-results
scale=1

while [ $# -gt 0 ]; do
  case "$1" in
    --runs-scale) scale=${2:?--runs-scale needs a number}; shift 2 ;;
    -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
case "$scale" in ''|*[!0-9]*|0) echo "run.sh: --runs-scale takes a whole number above 0" >&2; exit 2 ;; esac
runs() { echo $(( $1 * scale )); }

started=$SECONDS
elapsed() { local t=$((SECONDS - started)); printf '%dm%02ds' $((t / 60)) $((t % 60)); }
# step TEXT: the line of a step as it starts ("== TEXT" and the time so far).
step() { echo "== $1 ($(elapsed))"; }

"$root/scripts/install-deps.sh" build bench

# ImageMagick by its own path: an earlier convert on PATH may be something else.
imagemagick=/usr/bin/convert
for tool in hyperfine ffmpeg gnuplot /usr/bin/time "$imagemagick" mmv rename musl-gcc; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

# BENCH_JOBS: how many compilers at once (all processors unless told).
jobs=${BENCH_JOBS:-$(nproc)}
step "building $build (Release)"
# The compiler's lines go to a log, shown when the build fails.
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DSEQ_BENCH=ON -DSEQ_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j "$jobs"; } >"$build/bench-build.log" 2>&1; then
  tail -n 40 "$build/bench-build.log" >&2
  echo "run.sh: the build failed (log: $build/bench-build.log)" >&2
  exit 1
fi

mkdir -p "$results"
# The frames live beside the build, on the disk a user's frames would be on.
work=$(mktemp -d "$build/bench-work.XXXXXX")
boards=()
listeners=()
cleanup() {
  local pid
  for pid in "${listeners[@]}" "${boards[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${listeners[@]}" "${boards[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

csv=$results/results.csv
echo "measure,ours,theirs,unit,ratio,target,verdict" > "$csv"

# row MEASURE OURS THEIRS UNIT RATIO TARGET: one line of the table. TARGET
# is the least ratio wanted, or "-" where there is none.
row() {
  # A comma would split the measure's name into two fields of the CSV.
  set -- "${1//,/;}" "${@:2}"
  local verdict=-
  if [ "$6" != - ]; then
    verdict=$(awk -v r="$5" -v t="$6" 'BEGIN { print (r >= t ? "met" : "NOT met") }')
  fi
  echo "$1,$2,$3,$4,$5,$6,$verdict" >> "$csv"
}

# median FILE NAME: the median in seconds of the command named NAME in a
# hyperfine CSV export.
median() {
  awk -F, -v name="$2" 'NR > 1 && $1 == name { print $4; found = 1 } END { if (!found) exit 1 }' "$1"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }

# A command that fails stops the run, with hyperfine's account of which one.
hf() {
  local log
  log=$(mktemp)
  # Each command's name is shown as hyperfine starts measuring it.
  if ! hyperfine --style basic --export-csv "$@" 2>&1 | tee "$log" | sed -un 's/^Benchmark [0-9]*: /      /p'; then
    grep -E "^Benchmark|Error" "$log" | tail -2 >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# rounds BASE "HYPERFINE FLAGS" NAME COMMAND PREPARE [NAME COMMAND PREPARE]...
# Measures the commands twice, the second time in reverse order, since
# hyperfine makes all runs of one command before the next command's: a
# machine that gets busier halfway then weighs on both sides alike. PREPARE
# "-" everywhere: none. round_row then compares the geometric means of each
# command's two medians.
rounds() {
  local base=$1 flags=$2
  shift 2
  local names=() commands=() prepares=()
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); prepares+=("$3"); shift 3; done
  local order i in_order=() reversed=()
  for i in "${!names[@]}"; do in_order+=("$i"); reversed=("$i" "${reversed[@]}"); done
  # ROUNDS=1: the first round only.
  for order in $(seq "${ROUNDS:-2}"); do
    local indexes=() args=()
    if [ "$order" = 1 ]; then indexes=("${in_order[@]}"); else indexes=("${reversed[@]}"); fi
    for i in "${indexes[@]}"; do [ "${prepares[$i]}" = - ] || args+=(-p "${prepares[$i]}"); done
    for i in "${indexes[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
    echo "   measuring ${names[*]}, round $order of ${ROUNDS:-2} ($(elapsed))"
    # shellcheck disable=SC2086
    hf "$base.$order.csv" $flags "${args[@]}"
  done
}
# The geometric mean in seconds of NAME's medians in the two rounds.
gmedian() {
  awk -v a="$(median "$1.1.csv" "$2")" -v b="$(median "$1.2.csv" "$2")" 'BEGIN { print sqrt(a * b) }'
}
# round_row MEASURE BASE OURS THEIRS TARGET
round_row() {
  local ours theirs
  ours=$(gmedian "$2" "$3")
  theirs=$(gmedian "$2" "$4")
  row "$1" "$(ms "$ours")" "$(ms "$theirs")" ms "$(ratio "$theirs" "$ours")" "$5"
}

# start_board NAME [OPTIONS...]: a 640 x 480 24-bit board at $work/NAME.sock;
# waits until it listens.
start_board() {
  local name=$1; shift
  TARGPLUS=$work/$name.sock "$bin/targplus" --width 640 --height 480 --bits 24 "$@" \
    2> "$work/$name.log" &
  boards+=($!)
  local i
  for i in $(seq 100); do
    [ -S "$work/$name.sock" ] && grep -q "listening\|monitor at" "$work/$name.log" && return 0
    sleep 0.05
  done
  echo "run.sh: the board $name did not start:" >&2
  cat "$work/$name.log" >&2
  exit 1
}

step "generating frames"
mkdir -p "$work/one" "$work/seq100" "$work/seq1000"
"$bin/framegen" --dir "$work/one" --prefix ABCD --first 50 --count 1
"$bin/framegen" --dir "$work/one" --prefix RLEA --first 50 --count 1 --rle
"$bin/framegen" --dir "$work/seq100" --prefix ABCD --first 1 --count 100
"$bin/framegen" --dir "$work/seq1000" --prefix ABCD --first 0 --count 1000
frame=$work/one/ABCD0050.TGA
rle_frame=$work/one/RLEA0050.TGA

start_board plain
start_board watched --http 127.0.0.1:0
export TARGPLUS=$work/plain.sock
# The tools find seqcmd beside themselves, and seqcmd finds picload there.
unset COMSPEC COPYCMD

step "in process: load_picture beside stb_image"
"$bin/viewer_bench" --ratios_csv="$results/viewer_bench.csv" > "$work/viewer_bench.txt"
while IFS=, read -r measure ours theirs r; do
  against=" (in process vs stb_image)"
  case "$measure" in
    measure) continue ;;
    # A run-length frame against the raw frame of the same picture: within
    # 1.2x of its time.
    *" vs raw24"*) target=0.83; against=" (in process)" ;;
    *raw24|*rle24|*raw24_grain|*rle24_grain) target=1.5 ;;
    *) target=- ;;
  esac
  row "$measure$against" "$ours" "$theirs" us "$r" "$target"
done < "$results/viewer_bench.csv"

step "one frame, whole process"
one=$work/one
rounds "$one" "-N -w 10 -r $(runs 60)" \
  picload "$bin/picload $frame" - \
  stb_oneshot "$bin/stb_oneshot $frame" - \
  imagemagick "$imagemagick $frame rgba:/dev/null" - \
  ffmpeg "ffmpeg -nostdin -v error -i $frame -f rawvideo -pix_fmt bgra -y /dev/null" - \
  picload_rle "$bin/picload $rle_frame" - \
  stb_oneshot_rle "$bin/stb_oneshot $rle_frame" -
round_row "picload 640x480x24 vs stb_image one-shot" "$one" picload stb_oneshot 1.0
round_row "picload vs ImageMagick convert" "$one" picload imagemagick 7
round_row "picload vs ffmpeg" "$one" picload ffmpeg 40
round_row "picload RLE vs stb_image one-shot RLE" "$one" picload_rle stb_oneshot_rle -

step "run-length frames, whole process"
# The frame generator's picture is flat (mostly short runs). A photograph or
# a noisy render is the other kind: every channel of the same picture moved
# by a fixed grain, so that Pillow writes raw packets of 128 pixels. Each
# run-length file beside the raw file of the same picture, and the floor
# program beside picload on the raw frame.
rle=$work/rle
mkdir -p "$rle"
/usr/bin/python3 - "$frame" "$rle" <<'EOF_PY'
import random, sys
from PIL import Image
source, folder = sys.argv[1:3]
picture = Image.open(source).convert('RGB')
data = picture.tobytes()
grain = random.Random(7).randbytes(len(data))
grainy = Image.frombytes('RGB', picture.size,
                         bytes(min(255, max(0, v + g % 33 - 16)) for v, g in zip(data, grain)))
grainy.save(folder + '/PILW0050.TGA')
grainy.save(folder + '/PILR0050.TGA', compression='tga_rle')
EOF_PY
"$imagemagick" "$frame" -compress RLE "$rle/IMRL0050.TGA"
ffmpeg -nostdin -v error -y -i "$frame" -pix_fmt bgr24 -rle 1 "$rle/FFRL0050.TGA"
for f in "$rle"/*.TGA "$rle_frame"; do
  if "$bin/picload" "$f" | grep -q .; then echo "run.sh: picload refused $f" >&2; exit 1; fi
done
"$bin/floor_load" "$frame" || { echo "run.sh: the floor program did not draw $frame" >&2; exit 1; }
rounds "$rle/t" "-N -w 10 -r $(runs 60)" \
  raw "$bin/picload $frame" - \
  floor "$bin/floor_load $frame" - \
  framegen_rle "$bin/picload $rle_frame" - \
  imagemagick_rle "$bin/picload $rle/IMRL0050.TGA" - \
  ffmpeg_rle "$bin/picload $rle/FFRL0050.TGA" - \
  pillow_raw "$bin/picload $rle/PILW0050.TGA" - \
  pillow_rle "$bin/picload $rle/PILR0050.TGA" - \
  convert_pillow_rle "$imagemagick $rle/PILR0050.TGA rgba:/dev/null" - \
  ffmpeg_pillow_rle "ffmpeg -nostdin -v error -i $rle/PILR0050.TGA -f rawvideo -pix_fmt bgra -y /dev/null" -
round_row "picload raw frame vs the floor program" "$rle/t" raw floor 0.77
round_row "picload RLE by Pillow (grain) vs its raw frame" "$rle/t" pillow_rle pillow_raw 0.83
round_row "picload RLE by Pillow vs ImageMagick convert" "$rle/t" pillow_rle convert_pillow_rle 7
round_row "picload RLE by Pillow vs ffmpeg" "$rle/t" pillow_rle ffmpeg_pillow_rle 40
round_row "picload RLE by ImageMagick (flat) vs raw frame" "$rle/t" imagemagick_rle raw -
round_row "picload RLE by ffmpeg (flat) vs raw frame" "$rle/t" ffmpeg_rle raw -
round_row "picload RLE by framegen (flat) vs raw frame" "$rle/t" framegen_rle raw -

step "the grey ramp: PLAYSEQ on grey frames, 8-bit board"
# An 8-bit board is sent the grey ramp before every grey picture. Beside the
# same viewer built without it (the one call that sends it left out of a
# copy of this source): the same player and interpreter, only picload
# differs, so the rows show what the ramp costs and nothing else.
before=$build/without-grey-ramp
rm -rf "$before" && mkdir -p "$before/src" "$before/bin"
tar -C "$root" --exclude='./build*' --exclude='./.git' -cf - . | tar -x -C "$before/src"
sed -i 's/if (l\.grey_ramp)$/if (false)/' "$before/src/viewer/load_picture.cpp"
grep -q 'if (false)$' "$before/src/viewer/load_picture.cpp" ||
  { echo "run.sh: cannot build the viewer without the grey ramp" >&2; exit 1; }
if ! { cmake -S "$before/src" -B "$before/build" -DSEQ_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$before/build" -j "$jobs" --target picload; } >"$before/build.log" 2>&1; then
  tail -n 40 "$before/build.log" >&2
  echo "run.sh: the viewer without the grey ramp did not build (log: $before/build.log)" >&2
  exit 1
fi
cp "$bin/playseq" "$bin/seqcmd" "$before/build/bin/picload" "$before/bin/"
mkdir -p "$work/grey"
"$bin/framegen" --dir "$work/grey" --prefix GREY --first 1 --count 100 --bits 8 > /dev/null
start_board grey8 --bits 8
printf 'GREY\n1\n100\n1\n' > "$work/grey.answers"
ramp=$work/ramp
(cd "$work/grey" && rounds "$ramp" "-w 2 -r $(runs 20)" \
  with_ramp "TARGPLUS=$work/grey8.sock $bin/playseq < $work/grey.answers > /dev/null" - \
  without_ramp "TARGPLUS=$work/grey8.sock $before/bin/playseq < $work/grey.answers > /dev/null" -)
round_row "PLAYSEQ 100 grey frames on an 8-bit board: grey ramp vs none" "$ramp" with_ramp without_ramp 0.95
(cd "$work/grey" && rounds "$ramp.one" "-N -w 20 -r $(runs 200)" \
  with_ramp "env TARGPLUS=$work/grey8.sock $bin/picload GREY0050" - \
  without_ramp "env TARGPLUS=$work/grey8.sock $before/bin/picload GREY0050" -)
round_row "picload a grey frame on an 8-bit board: grey ramp vs none" "$ramp.one" with_ramp without_ramp 0.95

step "hostile files at every placement"
# Every hostile test file, at its stored position and at the corners and
# edges of the 16-bit range that the Targa fuzz target also tries, on the
# 24-bit board: the slowest picload run, against 0.2 s.
hostile=$work/hostile
"$bin/write_hostile_targas" "$hostile"
slowest=0 slowest_case=-
for f in "$hostile"/*.TGA; do
  for at in "" "0 0" "-32768 -32768" "-32768 0" "0 -32768" "-32768 32767" "32767 -32768" "32767 32767" \
            "0 32767" "-100 -100"; do
    # shellcheck disable=SC2086
    # A refused file ends with "Error Reading File" and exit code 1.
    # Its line on standard error, which names the cause, is not shown here.
    start=$(date +%s%N); "$bin/picload" "$f" $at > /dev/null 2>&1 || true; end=$(date +%s%N)
    took=$(( end - start ))
    if [ "$took" -gt "$slowest" ]; then slowest=$took slowest_case="$(basename "$f") ${at:-stored}"; fi
  done
done
echo "slowest hostile run: $slowest_case"
row "slowest hostile file and placement vs 0.2 s" "$(awk -v n="$slowest" 'BEGIN { printf "%.2f", n / 1e6 }')" 200 ms \
  "$(awk -v n="$slowest" 'BEGIN { printf "%.2f", 2e8 / n }')" 1.0

step "start-up"
# What a process costs before any picture: picload without a file connects,
# takes the state block and closes; seqcmd without arguments prints its
# usage. Beside the smallest dynamic C program there is.
startup=$work/startup
rounds "$startup" "-N -i -w 20 -r $(runs 150)" \
  picload_no_file "$bin/picload" - \
  seqcmd_usage "$bin/seqcmd" - \
  bin_true /bin/true -
round_row "picload start-up without a picture vs /bin/true" "$startup" picload_no_file bin_true -
round_row "seqcmd start-up vs /bin/true" "$startup" seqcmd_usage bin_true -

# The programs still started once per frame (seqcmd under another
# interpreter, picload outside the resident one) are C++, linked statically
# against glibc. Debian's musl (musl-tools) has no C++ library, and its
# libstdc++ is built against glibc (it needs __libc_single_threaded,
# _dl_find_object, arc4random...), so they cannot be linked against musl
# here. What it would give: the same do-nothing C program linked
# statically against each C library.
gcc -O2 -static "$bench_dir/do_nothing.c" -o "$work/do_nothing_glibc"
musl-gcc -O2 -static "$bench_dir/do_nothing.c" -o "$work/do_nothing_musl"
rounds "$startup.libc" "-N -i -w 20 -r $(runs 300)" \
  musl "$work/do_nothing_musl" - \
  glibc "$work/do_nothing_glibc" - \
  seqcmd_usage "$bin/seqcmd" -
round_row "do-nothing static program: musl vs glibc (start-up)" "$startup.libc" musl glibc -
round_row "seqcmd start-up vs a do-nothing static glibc program" "$startup.libc" seqcmd_usage glibc -

step "PLAYSEQ, 100 frames"
printf 'ABCD\n1\n100\n1\n' > "$work/play.answers"
# A run that shows every frame: no message from the viewer or the interpreter.
(cd "$work/seq100" && "$bin/playseq" < "$work/play.answers" > "$work/play.out")
if grep -q "not available\|Error Reading\|Bad command" "$work/play.out"; then
  echo "run.sh: PLAYSEQ did not show its frames:" >&2
  grep -m3 "not available\|Error Reading\|Bad command" "$work/play.out" >&2
  exit 1
fi
# System calls per frame over every process of a playback (the player, the
# interpreter, the viewer), counted once by strace.
strace -f -c -o "$work/play.strace" sh -c "cd $work/seq100 && $bin/playseq < $work/play.answers > /dev/null"
calls=$(awk '$NF == "total" { print $4 }' "$work/play.strace")
row "system calls per PLAYSEQ frame (all its processes)" "$(( calls / 100 ))" - calls - -
# fps_row MEASURE BASE OURS THEIRS FRAMES TARGET: frames per second each.
fps_row() {
  local ours theirs
  ours=$(gmedian "$2" "$3")
  theirs=$(gmedian "$2" "$4")
  row "$1" "$(awk -v s="$ours" -v n="$5" 'BEGIN { printf "%.0f", n / s }')" \
    "$(awk -v s="$theirs" -v n="$5" 'BEGIN { printf "%.0f", n / s }')" fps "$(ratio "$theirs" "$ours")" "$6"
}
# Beside ffmpeg decoding the same frames in one process, to 4 bytes a
# pixel as the board takes them and decoding alone (-f null); over 100
# frames (the target) and over 1,000.
printf 'ABCD\n0\n999\n1\n' > "$work/play1000.answers"
for frames in 100 1000; do
  if [ "$frames" = 100 ]; then folder=$work/seq100 first=1 answers=$work/play.answers r=$(runs 8) target=1.0
  else folder=$work/seq1000 first=0 answers=$work/play1000.answers r=$(runs 2) target=-; fi
  play=$work/play$frames
  (cd "$folder" && rounds "$play" "-w 1 -r $r" \
    playseq "$bin/playseq < $answers > /dev/null" - \
    ffmpeg_bgra "ffmpeg -nostdin -v error -start_number $first -i ABCD%04d.TGA -f rawvideo -pix_fmt bgra -y /dev/null" - \
    ffmpeg_null "ffmpeg -nostdin -v error -start_number $first -i ABCD%04d.TGA -f null -" -)
  fps_row "PLAYSEQ $frames frames vs ffmpeg to BGRA in one process (frames/s)" "$play" playseq ffmpeg_bgra "$frames" "$target"
  fps_row "PLAYSEQ $frames frames vs ffmpeg decoding alone (-f null)" "$play" playseq ffmpeg_null "$frames" "$target"
done

# The programs installed in a folder of 2,000 others, as /usr/bin often is:
# the interpreter finds PICLOAD there by its usual spelling, without reading
# the folder. The same playback beside the one from the build's own folder.
crowded=$work/crowded-bin
mkdir -p "$crowded"
for i in $(seq -w 1 2000); do ln -s /bin/true "$crowded/tool$i"; done
cp "$bin/playseq" "$bin/seqcmd" "$bin/picload" "$crowded/"
crowd=$work/crowd
(cd "$work/seq100" && rounds "$crowd" "-w 1 -r $(runs 8)" \
  crowded "$crowded/playseq < $work/play.answers > /dev/null" - \
  own_folder "$bin/playseq < $work/play.answers > /dev/null" -)
round_row "PLAYSEQ with its programs among 2000 others vs in a folder of their own" "$crowd" crowded own_folder 0.95

step "the snapshot: a board with --snapshot beside one without"
# A 640 x 480 32-bit board writing its snapshot after every picture, as the
# demo's does, against the same board without: within 1.2 times the time
# (ratio 0.83), for one picture and for PLAYSEQ's 100. The snapshot is in
# place before the viewer ends, so a script that copies it after the
# viewer gets that picture: checked first.
start_board snap32 --bits 32 --snapshot "$work/snap32.png"
start_board plain32 --bits 32
TARGPLUS=$work/snap32.sock "$bin/picload" "$frame" && cp "$work/snap32.png" "$work/copied.png"
/usr/bin/python3 - "$frame" "$work/copied.png" <<'EOF_PY' || { echo "run.sh: the snapshot copied after picload is not its picture" >&2; exit 1; }
import sys
from PIL import Image
frame, copied = sys.argv[1:3]
sys.exit(0 if Image.open(frame).convert("RGB").tobytes() == Image.open(copied).convert("RGB").tobytes() else 1)
EOF_PY
snap=$work/snap
rounds "$snap" "-N -w 20 -r $(runs 100)" \
  with_snapshot "env TARGPLUS=$work/snap32.sock $bin/picload $frame" - \
  without "env TARGPLUS=$work/plain32.sock $bin/picload $frame" -
round_row "picload onto a 32-bit board with --snapshot vs without" "$snap" with_snapshot without 0.83
(cd "$work/seq100" && rounds "$snap.play" "-w 1 -r $(runs 8)" \
  with_snapshot "TARGPLUS=$work/snap32.sock $bin/playseq < $work/play.answers > /dev/null" - \
  without "TARGPLUS=$work/plain32.sock $bin/playseq < $work/play.answers > /dev/null" -)
round_row "PLAYSEQ 100 frames on a 32-bit board with --snapshot vs without" "$snap.play" with_snapshot without 0.83

step "the monitor: PLAYSEQ on a board with a page listening"
port=$(sed -n 's|.*monitor at http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/watched.log")
# The log is no terminal: it names the file that holds the address with its token.
token=$(sed -n 's|.*?token=\([0-9a-f]*\).*|\1|p' "$(sed -n 's|.*the address with its token is in ||p' "$work/watched.log")")
# A listening page, as a browser holds it: the event stream of the monitor.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /events?token=%s HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n' "$token" >&3
cat <&3 > "$work/events.txt" &
listeners+=($!)
exec 3>&-
watched=$work/watched
(cd "$work/seq100" && rounds "$watched" "-w 1 -r $(runs 8)" \
  watched "TARGPLUS=$work/watched.sock $bin/playseq < $work/play.answers > /dev/null" - \
  unwatched "TARGPLUS=$work/plain.sock $bin/playseq < $work/play.answers > /dev/null" -)
round_row "PLAYSEQ with a monitor page listening vs none" "$watched" watched unwatched 0.9
# The pictures the page got while three more runs played on its board.
screen_events() { grep -c '^event: screen' "$work/events.txt" || true; }
before=$(screen_events)
start=$(date +%s.%N)
for i in 1 2 3; do
  (cd "$work/seq100" && TARGPLUS=$work/watched.sock "$bin/playseq" < "$work/play.answers" > /dev/null)
done
end=$(date +%s.%N)
sleep 0.1
rate=$(awk -v n="$(( $(screen_events) - before ))" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", n / (b - a) }')
[ "$(screen_events)" -gt 0 ] || { echo "run.sh: the monitor page got no picture" >&2; exit 1; }
row "monitor pictures pushed per second while playing" "$rate" 30 "pictures/s" \
  "$(awk -v r="$rate" 'BEGIN { printf "%.2f", (r > 0 ? 30 / r : 99) }')" 1.0

step "targplus's memory with the monitor's flipbook full"
# The flipbook keeps as many pictures as fit in 256 MiB (at most 250): 218
# of this 640 x 480 board's 4-byte pixels. Three runs of 100 frames fill it;
# the same runs on a board without the monitor, for what it adds.
start_board flipbook --http 127.0.0.1:0
flipbook_pid=${boards[-1]}
start_board no_monitor
no_monitor_pid=${boards[-1]}
for i in 1 2 3; do
  (cd "$work/seq100" && TARGPLUS=$work/flipbook.sock "$bin/playseq" < "$work/play.answers" > /dev/null)
  (cd "$work/seq100" && TARGPLUS=$work/no_monitor.sock "$bin/playseq" < "$work/play.answers" > /dev/null)
done
peak_mib() { awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
with_book=$(peak_mib "$flipbook_pid")
without=$(peak_mib "$no_monitor_pid")
# Met while the peak stays within the book's 256 MiB and 64 MiB for the rest.
row "targplus peak memory with the flipbook full (218 pictures of 640x480) vs no monitor" "$with_book" "$without" MiB \
  "$(awk -v m="$with_book" 'BEGIN { printf "%.2f", 320 / m }')" 1.0

step "PLAYSEQ on a board held to 25 frames per second, 50 frames"
# 50 frames at 25 a second are 2 s: back to back, each run's first frame
# also waits for its time after the previous run's last. Beside the same
# run on a board without a limit, for what the hold adds.
start_board fps25 --fps 25
printf 'ABCD\n1\n50\n1\n' > "$work/play50.answers"
held=$work/held
(cd "$work/seq100" && rounds "$held" "-w 1 -r $(runs 3)" \
  fps25 "TARGPLUS=$work/fps25.sock $bin/playseq < $work/play50.answers > /dev/null" - \
  unlimited "TARGPLUS=$work/plain.sock $bin/playseq < $work/play50.answers > /dev/null" -)
held_s=$(gmedian "$held" fps25)
free_s=$(gmedian "$held" unlimited)
held_ratio=$(ratio 2 "$held_s")
# Met within 3% either way, not only at least.
held_verdict=$(awk -v r="$held_ratio" 'BEGIN { print (r >= 0.97 && r <= 1.03 ? "met" : "NOT met") }')
echo "PLAYSEQ 50 frames at --fps 25 vs 2 s (within 3%),$(ms "$held_s"),2000.00,ms,$held_ratio,0.97,$held_verdict" >> "$csv"
row "PLAYSEQ 50 frames at --fps 25 vs no limit (time held)" "$(ms "$held_s")" "$(ms "$free_s")" ms \
  "$(ratio "$free_s" "$held_s")" -

step "DUPESEQ and the cp loop, 1,000 frames"
# Each run starts from the same folder: the frames as hard links to the
# generated ones, no copies left from the run before, nothing dirty in the
# page cache from it.
copy=$work/copy
mkdir -p "$copy"
ln "$work/seq1000"/*.TGA "$copy/"
printf 'ABCD\nWXYZ\n0\n999\n' > "$work/copy.answers"
cat > "$work/cp_loop.sh" <<'EOF'
for i in $(seq -f %04g 0 999); do cp ABCD$i.TGA WXYZ$i.TGA; done
EOF
(cd "$copy" && "$bin/dupeseq" < "$work/copy.answers" > /dev/null)
copied=$(find "$copy" -name 'WXYZ*.TGA' | wc -l)
[ "$copied" -eq 1000 ] && cmp -s "$copy/ABCD0500.TGA" "$copy/WXYZ0500.TGA" || {
  echo "run.sh: DUPESEQ copied $copied of 1000 frames" >&2; exit 1; }
dupe=$work/dupe
(cd "$copy" && rounds "$dupe" "-w 1 -r $(runs 4)" \
  dupeseq "$bin/dupeseq < $work/copy.answers > /dev/null" "rm -f WXYZ*.TGA; sync" \
  cp_loop "sh $work/cp_loop.sh" "rm -f WXYZ*.TGA; sync")
round_row "DUPESEQ 1000 frames vs a cp loop" "$dupe" dupeseq cp_loop 1.33
rm -f "$copy"/WXYZ*.TGA

step "NAMESEQ, UNPADSEQ and WIPESEQ against the mv loop, 1,000 frames"
names=$work/names
reset_names="rm -rf $names && mkdir $names && ln $work/seq1000/*.TGA $names/"
printf 'ABCD\nWXYZ\n0\n999\n' > "$work/rename.answers"
printf 'ABCD\n0\n999\n' > "$work/range.answers"
cat > "$work/mv_loop.sh" <<'EOF'
for i in $(seq -f %04g 0 999); do mv ABCD$i.TGA WXYZ$i.TGA; done
EOF
# Each tool once, checked by what the folder holds afterwards.
check_folder() {  # TOOL ANSWERS PATTERN COUNT
  sh -c "$reset_names"
  (cd "$names" && "$bin/$1" < "$work/$2" > /dev/null)
  local n
  n=$(find "$names" -name "$3" | wc -l)
  [ "$n" -eq "$4" ] || { echo "run.sh: after $1 the folder holds $n files $3, not $4" >&2; exit 1; }
}
check_folder nameseq rename.answers 'WXYZ*.TGA' 1000
check_folder unpadseq range.answers 'ABCD???.TGA' 900
check_folder wipeseq range.answers '*.TGA' 0
rename=$work/rename
mkdir -p "$names"
(cd "$work" && rounds "$rename" "-w 1 -r $(runs 4)" \
  nameseq "cd $names && $bin/nameseq < $work/rename.answers > /dev/null" "$reset_names" \
  unpadseq "cd $names && $bin/unpadseq < $work/range.answers > /dev/null" "$reset_names" \
  wipeseq "cd $names && $bin/wipeseq < $work/range.answers > /dev/null" "$reset_names" \
  mv_loop "cd $names && sh $work/mv_loop.sh" "$reset_names")
round_row "NAMESEQ 1000 frames vs a mv loop" "$rename" nameseq mv_loop 1.33
round_row "UNPADSEQ 1000 frames vs a mv loop" "$rename" unpadseq mv_loop 20
round_row "WIPESEQ 1000 frames vs a mv loop" "$rename" wipeseq mv_loop 20

step "the file tools on first runs, beside mmv and rename"
# per_frame BASE NAME FRAMES: NAME's time per frame in ms.
per_frame() { awk -v s="$(gmedian "$1" "$2")" -v n="$3" 'BEGIN { printf "%.3f", s * 1000 / n }'; }
# shellcheck source=bench/file_tools.sh
. "$bench_dir/file_tools.sh"
gnuplot -e "dat='$ft_dat'; out='$results/file_tools.png'" "$bench_dir/file_tools.gp"

# --- resident interpreter (bench/resident.sh): each tool with seqcmd
# resident for the run beside seqcmd started once per line.
step "the resident interpreter against one per command line"
# shellcheck source=bench/resident.sh
. "$bench_dir/resident.sh"
resident_rows
# --- end of the resident interpreter's rows

step "UNPADSEQ: cost per frame as the folder grows"
# UNPADSEQ beside the mv loop over 999 frames in folders of 1,000, 2,000
# and 6,000 files: at most 0.05x the loop's time per frame (it renames
# without a process per frame), and its ratio to the loop at the largest
# size within 1.1x of its ratio at the smallest. The frames are hard links
# to the generated ones; perl (always on Debian) makes the links and names.
scale_dir=$work/scale
mkdir -p "$scale_dir"
scale_dat=$results/folder_scale.dat
echo "# what size ms_per_frame" > "$scale_dat"
# link_frames DIR FIRST LAST: ABCD FIRST..LAST in DIR, linked to the
# generated frames in turn.
link_frames() {
  perl -e 'my ($dir, $src, $first, $last) = @ARGV;
           for my $i ($first .. $last) {
             link(sprintf("%s/ABCD%04d.TGA", $src, $i % 1000), sprintf("%s/ABCD%04d.TGA", $dir, $i))
               or die "link $i: $!\n";
           }' "$1" "$work/seq1000" "$2" "$3"
}
# flat_row TOOL LOOP BASE_SMALL BASE_LARGE SIZE_SMALL SIZE_LARGE FRAMES_SMALL FRAMES_LARGE:
# TOOL's ratio to LOOP at the smallest size over that at the largest; 1 is
# flat, 0.91 the ratio grown by 1.1x.
flat_row() {
  local t1 l1 t2 l2
  t1=$(per_frame "$3" "$1" "$7"); l1=$(per_frame "$3" "$2" "$7")
  t2=$(per_frame "$4" "$1" "$8"); l2=$(per_frame "$4" "$2" "$8")
  row "$1 flatness: its ratio to $2 at $5 over that at $6" \
    "$(awk -v a="$t2" -v b="$l2" 'BEGIN { printf "%.3f", a / b }')" \
    "$(awk -v a="$t1" -v b="$l1" 'BEGIN { printf "%.3f", a / b }')" "tool/loop" \
    "$(awk -v a="$t1" -v b="$l1" -v c="$t2" -v d="$l2" 'BEGIN { printf "%.2f", (a / b) / (c / d) }')" 0.91
}
printf '%s\n' 'i=1; while [ $i -le 999 ]; do mv ABCD$(printf %04d $i).TGA ABCD$i.TGA; i=$((i + 1)); done' \
  > "$work/unpad_mv.sh"
# UNPADSEQ: frames 1..999 among other files, up to 1,000, 2,000 and 6,000.
printf 'ABCD\n1\n999\n' > "$work/unpad.answers"
for n in 1000 2000 6000; do
  echo "   UNPADSEQ in a folder of $n files ($(elapsed))"
  master=$scale_dir/unpad$n
  mkdir -p "$master"
  link_frames "$master" 1 999
  # The rest of the folder: other frames, empty, under another prefix.
  perl -e 'my ($dir, $count) = @ARGV; for my $i (1 .. $count) {
             open(my $f, ">", sprintf("%s/ZZZZ%04d.TGA", $dir, $i)) or die "$!\n"; }' "$master" $(( n - 999 ))
  folder=$scale_dir/unpadwork$n
  reset="rm -rf $folder && mkdir $folder && ln $master/*.TGA $folder/"
  sh -c "$reset" && (cd "$folder" && "$bin/unpadseq" < "$work/unpad.answers" > /dev/null)
  [ "$(find "$folder" -name 'ABCD???.TGA' | wc -l)" -eq 900 ] || { echo "run.sh: UNPADSEQ did not unpad 999 frames" >&2; exit 1; }
  base=$work/unpad$n
  (cd "$scale_dir" && rounds "$base" "-r $(runs 3)" \
    unpadseq "cd $folder && $bin/unpadseq < $work/unpad.answers > /dev/null" "$reset" \
    mv_loop "cd $folder && sh $work/unpad_mv.sh" "$reset")
  ours=$(per_frame "$base" unpadseq 999); theirs=$(per_frame "$base" mv_loop 999)
  row "unpadseq ms per frame: 999 frames in $n files vs the mv loop" "$ours" "$theirs" "ms/frame" "$(ratio "$theirs" "$ours")" 20
  echo "unpadseq $n $ours" >> "$scale_dat"
  echo "unpad_mv_loop $n $theirs" >> "$scale_dat"
  rm -rf "$folder"
done
flat_row unpadseq mv_loop "$work/unpad1000" "$work/unpad6000" "1000 files" "6000 files" 999 999
gnuplot -e "dat='$scale_dat'; out='$results/folder_scale.png'" "$bench_dir/folder_scale.gp"

step "listseq --scan, 100,000 files"
# A render folder of 100,000 frames (every 97th missing), scanned for its
# sequences and gaps beside ls -l, which reads the same folder and the same
# file status a user would look through by eye. The scan must also stay
# under one second.
scan_dir=$work/scan100k
mkdir -p "$scan_dir"
awk 'BEGIN { for (n = 1; n <= 100000; n++) if (n % 97) printf "ABCD%04d.TGA\n", n }' | (cd "$scan_dir" && xargs touch)
scan=$work/scan
rounds "$scan" "-w 2 -r $(runs 10)" \
  listseq_scan "$bin/listseq --scan $scan_dir" - \
  ls_l "ls -l $scan_dir" -
round_row "listseq --scan of 100000 files vs ls -l" "$scan" listseq_scan ls_l 1.0
scan_s=$(gmedian "$scan" listseq_scan)
row "listseq --scan of 100000 files vs one second" "$(ms "$scan_s")" 1000 ms "$(ratio 1 "$scan_s")" 1.0
rm -rf "$scan_dir"

step "peak memory"
# peak_kb COMMAND...: the median of three maximum resident set sizes (KiB).
peak_kb() {
  local i
  for i in 1 2 3; do
    /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
  done | sort -n | sed -n 2p
}
picload_kb=$(peak_kb "$bin/picload" "$frame")
ffmpeg_kb=$(peak_kb ffmpeg -nostdin -v error -i "$frame" -f rawvideo -pix_fmt bgra -y /dev/null)
magick_kb=$(peak_kb "$imagemagick" "$frame" rgba:/dev/null)
# The board's own peak over a whole PLAYSEQ run, as one process from start
# to stop: the shell under time writes its pid and becomes targplus.
TARGPLUS=$work/measured.sock /usr/bin/time -v -o "$work/board.time" \
  sh -c 'echo $$ > "$1"; shift; exec "$@"' sh "$work/measured.pid" \
  "$bin/targplus" --width 640 --height 480 --bits 24 2> "$work/measured.log" &
timer=$!
for i in $(seq 100); do [ -S "$work/measured.sock" ] && break; sleep 0.05; done
(cd "$work/seq100" && TARGPLUS=$work/measured.sock "$bin/playseq" < "$work/play.answers" > /dev/null)
kill -TERM "$(cat "$work/measured.pid")"
wait "$timer" || true
targplus_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/board.time")
row "peak memory picload vs ffmpeg" "$picload_kb" "$ffmpeg_kb" KiB "$(ratio "$ffmpeg_kb" "$picload_kb")" -
row "peak memory picload vs ImageMagick" "$picload_kb" "$magick_kb" KiB "$(ratio "$magick_kb" "$picload_kb")" -
row "peak memory targplus (PLAYSEQ run) vs ffmpeg" "$targplus_kb" "$ffmpeg_kb" KiB "$(ratio "$ffmpeg_kb" "$targplus_kb")" -
row "peak memory targplus vs ImageMagick" "$targplus_kb" "$magick_kb" KiB "$(ratio "$magick_kb" "$targplus_kb")" -

echo
echo "Ratios are 'times as fast' (or times as small): theirs / ours, from medians of one run"
echo "(each command measured in two rounds of opposite order; the geometric mean of its medians)."
awk -F, 'NR == 1 { printf "%-54s %10s %10s %-10s %8s %7s  %s\n", "measure", "ours", "theirs", "unit", "ratio", "target", "verdict"; next }
         { printf "%-54s %10s %10s %-10s %8s %7s  %s\n", $1, $2, $3, $4, ($5 == "-" ? "-" : $5 "x"), ($6 == "-" ? "-" : ">= " $6), $7 }' "$csv"

gnuplot -e "csv='$csv'; out='$results/ratios.png'" "$bench_dir/ratios.gp"
# The same table in Markdown, as the README shows it.
awk -F, 'NR == 1 { print "| measure | ours | theirs | unit | ratio | target | verdict |"; print "|---|---:|---:|---|---:|---:|---|"; next }
         { printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, ($5 == "-" ? "-" : $5 "x"), ($6 == "-" ? "-" : ">= " $6), $7 }' \
  "$csv" > "$results/results.md"
echo
echo "table:  $csv (and results.md)"
echo "plot:   $results/ratios.png"
echo "files:  $results/file_tools.png"
echo "scale:  $results/folder_scale.png"
echo "in process, all benchmarks: see $results/viewer_bench.csv and bin/viewer_bench"
echo
targets=$(awk -F, 'NR > 1 && $6 != "-"' "$csv" | wc -l)
not_met=$(awk -F, 'NR > 1 && $7 == "NOT met"' "$csv" | wc -l)
echo "$not_met of $targets targets not met ($(elapsed) in all)"
if [ "$not_met" -gt 0 ]; then
  awk -F, 'NR > 1 && $7 == "NOT met" { printf "  not met: %s (%s, wanted %s)\n", $1, $5, $6 }' "$csv"
fi
