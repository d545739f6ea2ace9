#!/usr/bin/env bash
# Builds everything, every warning an error (SEQ_STRICT), and runs every
# test: the normal build, then the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer.
#
# Usage: scripts/test.sh [--no-sanitize] [--verbose]
#   --no-sanitize  the normal build only
#   --verbose      show the compiler's and every test's lines as they come
#
# Without --verbose it prints one line per stage and keeps the rest in a log
# per stage (build/test-logs/); a failed build shows its errors, and a
# failed test its output. It ends with a summary that names every failed
# test and a last line "N passed, N failed" (exit status 1 when any failed).
# SEQ_TEST_JOBS sets the parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=1
verbose=0
for arg in "$@"; do
  case "$arg" in
    --no-sanitize) sanitize=0 ;;
    --verbose) verbose=1 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown option '$arg' (see 'scripts/test.sh --help')" >&2; exit 2 ;;
  esac
done

jobs=${SEQ_TEST_JOBS:-$(nproc)}
case "$jobs" in ''|*[!0-9]*|0) echo "test.sh: SEQ_TEST_JOBS takes a whole number above 0, not '$jobs'" >&2; exit 2 ;; esac

started=$SECONDS
stage_no=0
stages=$((sanitize == 1 ? 5 : 3))
# stage TEXT: the progress line of the next stage.
stage() {
  stage_no=$((stage_no + 1))
  printf '== [%d/%d] %s (%s)\n' "$stage_no" "$stages" "$1" "$(elapsed)"
}
elapsed() { local s=$((SECONDS - started)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# quietly LOG COMMAND...: runs the command, its output into LOG (and on the
# screen with --verbose).
quietly() {
  local log=$1; shift
  if [ "$verbose" = 1 ]; then
    "$@" 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
  fi
  "$@" >"$log" 2>&1
}

stage "packages"
scripts/install-deps.sh build test

summary=()
total_passed=0
total_failed=0

# failed_output DIR NAME: the last lines of a failed test's output, from
# ctest's own log of the run.
failed_output() {
  awk -v name="$2" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); current = $0; next }
    current == name && /^Output:$/ { inside = 1; next }
    inside && /^<end of output>$/ { inside = 0; current = ""; next }
    inside && !/^-+$/ { print }
  ' "$1/Testing/Temporary/LastTest.log" 2>/dev/null | tail -n 40 | sed 's/^/    /'
}

# run_suite NAME DIR CMAKE-ARGS...: configure, build and test one tree;
# its line of the summary is added to `summary`.
run_suite() {
  local name=$1 dir=$2; shift 2
  local logs=$PWD/$dir/test-logs
  mkdir -p "$logs"
  stage "$name: configure and build ($dir, log $dir/test-logs/build.log)"
  if ! quietly "$logs/configure.log" cmake -S . -B "$dir" -DSEQ_TESTS=ON -DSEQ_STRICT=ON "$@" ||
     ! quietly "$logs/build.log" cmake --build "$dir" -j "$jobs"; then
    if [ "$verbose" = 0 ]; then
      echo "the $name build failed; its errors:"
      cat "$logs/configure.log" "$logs/build.log" 2>/dev/null | grep -E -A3 'error|Error|FAILED' | head -n 60
    fi
    summary+=("$name: the build failed, no test ran (log: $logs/build.log)")
    total_failed=$((total_failed + 1))
    return 0
  fi
  stage "$name: tests (log $dir/test-logs/ctest.log)"
  local status=0 ctest_args=(-j "$jobs" --no-tests=error --timeout 300)
  [ "$verbose" = 0 ] || ctest_args+=(--output-on-failure)
  (cd "$dir" && quietly "$logs/ctest.log" ctest "${ctest_args[@]}") || status=$?
  # ctest's own closing line: "100% tests passed, 0 tests failed out of 721".
  local closing total failed
  closing=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/ctest.log" | tail -n 1 || true)
  if [ -z "$closing" ]; then
    tail -n 20 "$logs/ctest.log"
    summary+=("$name: ctest ended with status $status and no result (log: $logs/ctest.log)")
    total_failed=$((total_failed + 1))
    return 0
  fi
  echo "$closing"
  failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$closing")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$closing")
  total_passed=$((total_passed + total - failed))
  total_failed=$((total_failed + failed))
  if [ "$failed" -eq 0 ] && [ "$status" -ne 0 ]; then
    summary+=("$name: ctest failed (status $status) although every test passed (log: $logs/ctest.log)")
    total_failed=$((total_failed + 1))
    return 0
  fi
  if [ "$failed" -eq 0 ]; then
    summary+=("$name: all $total tests passed")
    return 0
  fi
  # The names, from ctest's list: "  12 - Suite.Name (Failed)".
  local names
  names=$(sed -n '/^The following tests FAILED:/,$p' "$logs/ctest.log" |
          sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(([^()]*)\)$/\1 (\2)/p')
  summary+=("$name: $failed of $total tests failed (log: $logs/ctest.log):")
  local line test
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    summary+=("  $line")
    if [ "$verbose" = 0 ]; then
      test=${line% (*}
      echo "-- $test failed; the end of its output:"
      failed_output "$dir" "$test"
    fi
  done <<<"$names"
}

run_suite "build" build
if [ "$sanitize" = 1 ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite "sanitizer build" build-sanitize -DSEQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
fi

echo "== summary ($(elapsed))"
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
