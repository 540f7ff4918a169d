#!/usr/bin/env bash
# Builds the fuzz harnesses and runs each one for a bounded time from the
# committed corpus. Fails on any crash, sanitizer report, leak, input slower
# than one second or memory over 256 MB.
#
#   fuzz/run.sh [SECONDS]       (or FUZZ_SECONDS=SECONDS; 60 by default)
#
# The build goes to build-fuzz/ (FUZZ_BUILD to change it). New inputs the
# fuzzer finds go to a scratch corpus there, never into fuzz/corpus; a
# failing input is kept in build-fuzz/artifacts/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-${FUZZ_SECONDS:-60}}"
build="${FUZZ_BUILD:-$root/build-fuzz}"

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

status=0
for harness in template convert text modes; do
  work="$build/corpus/$harness"
  artifacts="$build/artifacts/$harness"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$harness for ${seconds}s"
  failed=0
  # -close_fd_mask=2 silences the titles and warnings a run writes to the
  # error stream; libFuzzer and the sanitizers still report there. A smaller
  # quarantine keeps freed memory from counting against the memory limit.
  if ! ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$build/fuzz_$harness" "$work" "$here/corpus/$harness" \
         -dict="$here/lyrafold.dict" -max_total_time="$seconds" \
         -timeout=1 -rss_limit_mb=256 -max_len=8192 -close_fd_mask=2 \
         -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$build/fuzz_$harness.log"; then
    failed=1
  fi
  if [ -n "$(ls -A "$artifacts")" ]; then failed=1; fi
  grep -E '^(#[0-9]+ *DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|ALARM|==[0-9]+== ERROR)' \
    "$build/fuzz_$harness.log" || true
  if [ $failed -ne 0 ]; then
    status=1
    echo "fuzz_$harness failed; see $build/fuzz_$harness.log and $artifacts/"
    tail -n 40 "$build/fuzz_$harness.log"
  fi
done
exit $status
