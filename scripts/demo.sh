#!/usr/bin/env bash
# The main job: builds the programs, generates a numbered Targa sequence,
# starts the display board with its live monitor, and runs the tools on it
# the way a user would, answering their questions from a pipe:
#   LISTSEQ writes a list of the frames, BUMPSEQ makes a renumbered copy of
#   the sequence, PLAYSEQ plays the copy on the board.
# It then prints the playback speed the board measured and leaves a
# snapshot of the board's screen. On a terminal it ends with the board still
# running, so that its monitor page can be opened even now, and stops it when
# Enter is pressed; elsewhere (a log, CI) it stops the board at once.
#
# Usage: scripts/demo.sh [--keep] [--loops N] [--port PORT] [--frames N]
#   --keep     leave the board and its monitor running at the end; a later
#              run plays on that board instead of starting one of its own
#   --loops N  play the sequence N times (default 8), long enough to watch
#   --port P   the monitor's port on 127.0.0.1 (default 8086, 0 = any free)
#   --frames N frames to generate (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage="usage: scripts/demo.sh [--keep] [--loops N] [--port PORT] [--frames N]"
# An option's value must be there and be a whole number; a count (LEAST 1)
# at least 1: no loops or no frames would leave nothing to play.
number() {
  case "${2-}" in
    '' | *[!0-9]*) echo "demo: $1 needs a number" >&2; echo "$usage" >&2; exit 2 ;;
  esac
  if [ -n "${3-}" ] && [ "$((10#$2))" -lt "$3" ]; then
    echo "demo: $1 needs a number of $3 or more" >&2; echo "$usage" >&2; exit 2
  fi
}

keep=0 loops=8 port=8086 frames=120
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --loops) number "$1" "${2-}" 1; loops=$2; shift ;;
    --port) number "$1" "${2-}"; port=$2; shift ;;
    --frames) number "$1" "${2-}" 1; frames=$2; shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh build demo
echo "== building"
cmake -S . -B build -DSEQ_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
bin=$root/build/bin

work=$root/out/demo
rm -rf "$work"; mkdir -p "$work"; cd "$work"

# The board lives apart from the frames, so that a board left running by an
# earlier --keep run keeps its socket: this run then plays on that board.
board_dir=$root/out/demo-board
# Its folder holds the file with the monitor's address and token: for the user alone.
umask 077
mkdir -p "$board_dir"
echo "== generating $frames frames ANIM0001.TGA ... (512 x 384, 24 bits)"
"$bin/framegen" --dir . --prefix ANIM --first 1 --count "$frames" --width 512 --height 384 --bits 24

export TARGPLUS=$board_dir/TARGPLUS
log=$board_dir/targplus.log
kept=""
if [ -s "$board_dir/board.pid" ]; then
  kept=$(cat "$board_dir/board.pid")
  # Only that board: alive, a targplus, and serving this socket.
  if ! kill -0 "$kept" 2>/dev/null || ! tr '\0' ' ' < "/proc/$kept/cmdline" 2>/dev/null | grep -q "targplus " ||
     [ ! -S "$TARGPLUS" ]; then
    kept=""
  fi
fi

if [ -n "$kept" ]; then
  board=$kept
  echo "== playing on the board an earlier run kept running (process $board)"
  stop_board() { :; }
else
  rm -f "$board_dir/board.pid" "$board_dir/board.png"
  "$bin/targplus" --width 512 --height 482 --bits 16 --http "127.0.0.1:$port" --snapshot "$board_dir/board.png" \
    >"$log" 2>&1 &
  board=$!
  echo "$board" > "$board_dir/board.pid"
  stop_board() {
    kill "$board" 2>/dev/null && wait "$board" 2>/dev/null || true
    rm -f "$board_dir/board.pid"
  }
fi
trap stop_board EXIT
# Interrupted or hung up (even while it waits for Enter), the demo still
# stops the board it started: the board itself ignores the terminal's Ctrl+C.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Once it listens, the monitor's log names the file (the user's alone) that
# holds its address, token included.
address=""
for _ in $(seq 1 100); do
  address_file=$(sed -n 's|.*the address with its token is in ||p' "$log" | head -n 1)
  address=$([ -n "$address_file" ] && grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[0-9a-f]*' "$address_file" 2>/dev/null | head -n 1 || true)
  [ -n "$address" ] && [ -S "$TARGPLUS" ] && break
  kill -0 "$board" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { echo "demo: the board did not start" >&2; cat "$log" >&2; exit 1; }
base=${address%%\?*}
token=${address##*token=}
echo "== the board is running: open $address in a browser to watch it"
echo "   (the address carries the monitor's token: without it the monitor answers 403)"

status() { curl -s --max-time 1 "${base}status?token=$token" 2>/dev/null || true; }
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p"; }

# The tools print their screens; a form feed stands where one is cleared.
screens() { tr '\f' '\n' | sed '/^[[:space:]]*$/d'; }

echo
echo "== LISTSEQ: a list of frames 1 to $frames, answers: ANIM / ANIM / 1 / $frames"
printf 'ANIM\nANIM\n1\n%s\n' "$frames" | "$bin/listseq" | screens | tail -n 1
echo "   ANIM.IFL begins:"; head -n 3 ANIM.IFL | tr -d '\r' | sed 's/^/     /'

echo
last=$((frames + 100))
echo "== BUMPSEQ: copies ANIM 1 to $frames as SHOW, every frame number moved by 100"
printf 'ANIM\nSHOW\n1\n%s\n100\n' "$frames" | "$bin/bumpseq" | screens | tail -n 1
echo "   now on disk: $(ls SHOW*.TGA | head -n 1) ... $(ls SHOW*.TGA | tail -n 1) ($(ls SHOW*.TGA | wc -l) frames)"

echo
echo "== PLAYSEQ: plays SHOW 101 to $last on the board, $loops time(s), as fast as it can"
# A board kept from an earlier run may still be at its last pass's rate.
"$bin/targplus" --set-fps 0 > /dev/null
before=$(status | field frames); before=${before:-0}
start=$(date +%s.%N)
for _ in $(seq 1 "$loops"); do
  printf 'SHOW\n101\n%s\n1\n' "$last" | "$bin/playseq" > playseq.log
done
end=$(date +%s.%N)
# Read at once: the monitor's rate covers the last two seconds of drawing.
monitor_status=$(status)
monitor_fps=$(field fps <<<"$monitor_status")
after=$(field frames <<<"$monitor_status"); after=${after:-0}
screens < playseq.log | tail -n 1
shown=$((after - before))
elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f", b-a}')

echo
echo "== the board showed $shown frames in $elapsed s: $(awk -v n="$shown" -v t="$elapsed" 'BEGIN{printf "%.0f", n/t}') frames per second"
echo "   (the board's monitor measured ${monitor_fps:-?} frames per second over the last seconds of playback)"

# A last pass at the speed the animation was made for: the same board and
# the same monitor page, switched to 25 frames per second while it runs.
echo
echo "== PLAYSEQ at its real speed: the board switched to 25 frames per second"
"$bin/targplus" --set-fps 25 | sed 's/^/   /'
start=$(date +%s.%N)
printf 'SHOW\n101\n%s\n1\n' "$last" | "$bin/playseq" > playseq.log
end=$(date +%s.%N)
screens < playseq.log | tail -n 1
echo "   $frames frames in $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.2f", b-a}') s" \
  "(the monitor measured $(status | field fps) frames per second)"

# The board writes the snapshot before it lets the last viewer end.
snapshot=$board_dir/board.png
[ -s "$snapshot" ] && echo "== snapshot of the board's screen: $snapshot"

if [ -n "$kept" ]; then
  echo
  echo "== the board an earlier run kept keeps running at $address (process $board)."
elif [ "$keep" = 1 ]; then
  trap - EXIT
  echo
  echo "== the board keeps running at $address (process $board)."
  echo "   play again:  cd $work && TARGPLUS=$TARGPLUS $bin/playseq   (at 25 frames per second)"
  echo "   full speed:  TARGPLUS=$TARGPLUS $bin/targplus --set-fps 0"
  echo "   stop it:     kill $board"
elif [ -t 0 ] && [ -t 1 ]; then
  # The address was printed at the start, long before the user may open it:
  # on a terminal the board waits for the user rather than vanish.
  echo
  echo "== the board keeps running at $address (process $board),"
  echo "   so that its monitor page can still be opened there."
  read -r -p "   Press Enter to stop it. " _ || true
  stop_board
  echo "== the board has stopped."
fi
