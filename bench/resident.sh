# Sourced by run.sh (it uses run.sh's rounds, round_row, step, start_board
# and $work/seq100): the gain of the resident interpreter. Each tool run
# twice on the same frames: as it runs for a user (our own seqcmd started
# once for the run, PICLOAD lines in its process) and with
# SEQ_INTERPRETER_PER_LINE=1 (seqcmd started once per command line, and
# picload by it, as before the resident way). The ratio is the per-line
# time over the resident one; no target, the rows show the gain.
#
# The file tools on first runs (a folder made new for each run, as in
# file_tools.sh), with 2 KB frames, where the cost of each frame is all
# there is; PLAYSEQ on the 100 generated 640 x 480 frames.
resident_rows() {
  local rt=$work/resident n=2000
  mkdir -p "$rt/src"
  "$bin/framegen" --dir "$rt/src" --prefix ABCD --first 1 --count "$n" --width 26 --height 26 > /dev/null
  printf 'ABCD\nWXYZ\n1\n%s\n' "$n" > "$rt/answers"
  cat > "$rt/fresh.sh" <<'EOF_SH'
rm -rf "$1/run" && mkdir "$1/run" && cd "$1/src" && ln -- * "$1/run/"
EOF_SH
  local fresh="sh $rt/fresh.sh $rt"
  local per_line="SEQ_INTERPRETER_PER_LINE=1"
  rounds "$rt/t" "-r $(runs 3)" \
    dupeseq "cd $rt/run && $bin/dupeseq < $rt/answers > /dev/null" "$fresh" \
    dupeseq_per_line "cd $rt/run && $per_line $bin/dupeseq < $rt/answers > /dev/null" "$fresh" \
    nameseq "cd $rt/run && $bin/nameseq < $rt/answers > /dev/null" "$fresh" \
    nameseq_per_line "cd $rt/run && $per_line $bin/nameseq < $rt/answers > /dev/null" "$fresh"
  round_row "DUPESEQ $n 2 KB frames, first run: resident seqcmd vs one per line" "$rt/t" dupeseq dupeseq_per_line -
  round_row "NAMESEQ $n 2 KB frames, first run: resident seqcmd vs one per line" "$rt/t" nameseq nameseq_per_line -

  start_board resident
  printf 'ABCD\n1\n100\n1\n' > "$rt/play.answers"
  (cd "$work/seq100" && rounds "$rt/play" "-w 2 -r $(runs 10)" \
    playseq "TARGPLUS=$work/resident.sock $bin/playseq < $rt/play.answers > /dev/null" - \
    playseq_per_line "TARGPLUS=$work/resident.sock $per_line $bin/playseq < $rt/play.answers > /dev/null" -)
  round_row "PLAYSEQ 100 frames: resident seqcmd (picload in it) vs one seqcmd and picload per frame" \
    "$rt/play" playseq playseq_per_line -
  rm -rf "$rt"
}
