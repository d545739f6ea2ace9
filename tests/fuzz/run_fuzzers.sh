#!/usr/bin/env bash
# Runs every libFuzzer program for a while, in parallel, each on a working
# corpus seeded from corpus/<name>, and prints what each did.
#
# Usage: tests/fuzz/run_fuzzers.sh BUILD_DIR SECONDS [WORK_DIR] [TARGET...]
#   BUILD_DIR: configured with clang and -DSEQ_FUZZ=ON, fuzzers built
#   WORK_DIR:  where the working corpora, logs and findings go
#              (default: BUILD_DIR/fuzz-work); kept between runs
#
# Findings land in WORK_DIR/<name>/findings/. To bring the committed corpus
# up to date afterwards, minimise into it:
#   BUILD_DIR/fuzz-bin/<name>_fuzzer -merge=1 tests/fuzz/corpus/<name> WORK_DIR/<name>/corpus
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
work=${3:-$build/fuzz-work}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(targa_load rle_reader board_parser answers file_name_check)
fi

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/findings"
  (
    cd "$work/$t"
    "$build/fuzz-bin/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=findings/ -print_final_stats=1 corpus "$here/corpus/$t" >log.txt 2>&1 || true
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

status=0
for t in "${targets[@]}"; do
  runs=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$work/$t/log.txt" | tail -1 | grep -o '[0-9]*$' || true)
  secs=$(grep -ao 'Done [0-9]* runs in [0-9]* second' "$work/$t/log.txt" | tail -1 | sed 's/.* in \([0-9]*\) second/\1/' || true)
  found=$(find "$work/$t/findings" -type f | wc -l)
  echo "$t: ${runs:-0} runs in ${secs:-?} s, $found findings"
  [ "$found" -eq 0 ] || status=1
done
exit $status
