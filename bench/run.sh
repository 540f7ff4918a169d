#!/usr/bin/env bash
# The benchmark: builds lyrafold and the benchmark tools in build-bench/,
# generates prints of 1 MB, 10 MB and 100 MB (1 MB = 10^6 bytes) into a
# temporary folder, and times, alternating and after a warm-up run of each,
#   lyrafold -c examples/lyrafold.dat -o out.rtf print.txt
#   cat print.txt > copy.txt
# then a print of 30 songs, process start included. Prints a table and the
# targets met or missed. Nothing is left behind but build-bench/.
#   bash bench/run.sh            (REPS=N for another count of timed runs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

reps=${REPS:-7}
[ "$reps" -ge 5 ] || { echo "REPS must be at least 5" >&2; exit 2; }
build=${BUILD:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLYRAFOLD_BENCH=ON -DLYRAFOLD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target lyrafold gen_print bench_time >/dev/null

lyrafold=$root/$build/lyrafold
gen=$root/$build/bench/gen_print
timer=$root/$build/bench/bench_time
template=$root/examples/lyrafold.dat

work=$(mktemp -d "${TMPDIR:-/tmp}/lyrafold-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# the largest number on standard input
largest() { sort -g | tail -n 1; }

run_lyrafold() { "$timer" -e "$work/titles.txt" "$lyrafold" -c "$template" -o "$work/out.rtf" "$work/print.txt"; }
run_cat() { "$timer" -o "$work/copy.txt" cat "$work/print.txt"; }

# the number of songs the print holds, as its field lines show it
songs_in() { grep -ao -m 1 'Song [0-9]* of [0-9]*' "$1" | awk '{ print $4 }'; }

echo "lyrafold benchmark: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $reps timed runs each"
echo
printf '| %8s | %9s | %13s | %9s | %15s | %10s | %12s |\n' \
  "input MB" "output MB" "lyrafold (ms)" "cat (ms)" "lyrafold / cat" "MB/s" "peak RSS MB"
printf '| %8s | %9s | %13s | %9s | %15s | %10s | %12s |\n' \
  "---:" "---:" "---:" "---:" "---:" "---:" "---:"

declare -A time_of ratio_of rss_of
for size in 1 10 100; do
  "$gen" "${size}M" >"$work/print.txt"
  in_bytes=$(stat -c %s "$work/print.txt")
  : >"$work/lyrafold.times"
  : >"$work/cat.times"
  run_lyrafold >/dev/null   # warm-up
  run_cat >/dev/null
  for ((i = 0; i < reps; i++)); do
    run_lyrafold >>"$work/lyrafold.times"
    run_cat >>"$work/cat.times"
  done
  # every song was converted: one title line each on the error stream
  songs=$(songs_in "$work/print.txt")
  titles=$(wc -l <"$work/titles.txt")
  [ "$titles" -eq "$songs" ] || { echo "lyrafold reported $titles songs of $songs" >&2; exit 1; }
  out_bytes=$(stat -c %s "$work/out.rtf")
  t_lyra=$(awk '{ print $1 }' "$work/lyrafold.times" | median)
  t_cat=$(awk '{ print $1 }' "$work/cat.times" | median)
  rss=$(awk '{ print $2 }' "$work/lyrafold.times" | largest)
  time_of[$size]=$t_lyra
  ratio_of[$size]=$(awk -v l="$t_lyra" -v c="$t_cat" 'BEGIN { print l / c }')
  rss_of[$size]=$rss
  awk -v i="$in_bytes" -v o="$out_bytes" -v l="$t_lyra" -v c="$t_cat" -v r="$rss" 'BEGIN {
    printf "| %8.1f | %9.1f | %13.1f | %9.1f | %15.2f | %10.0f | %12.2f |\n",
      i / 1e6, o / 1e6, l * 1e3, c * 1e3, l / c, i / 1e6 / l, r / 1024 }'
  rm -f "$work/out.rtf" "$work/copy.txt"
done

"$gen" -n 30 >"$work/print.txt"
: >"$work/lyrafold.times"
run_lyrafold >/dev/null
for ((i = 0; i < 3 * reps; i++)); do run_lyrafold >>"$work/lyrafold.times"; done
t30=$(awk '{ print $1 }' "$work/lyrafold.times" | median)
in30=$(stat -c %s "$work/print.txt")
echo
awk -v t="$t30" -v b="$in30" -v n="$((3 * reps))" 'BEGIN {
  printf "30 songs (%.0f kB): %.2f ms median wall time of %d runs, process start included\n", b / 1e3, t * 1e3, n }'

echo
awk -v r="${ratio_of[100]}" -v t1="${time_of[10]}" -v t2="${time_of[100]}" \
    -v m1="${rss_of[1]}" -v m2="${rss_of[10]}" -v m3="${rss_of[100]}" -v t30="$t30" 'BEGIN {
  lo = m1; if (m2 < lo) lo = m2; if (m3 < lo) lo = m3
  hi = m1; if (m2 > hi) hi = m2; if (m3 > hi) hi = m3
  check(sprintf("lyrafold / cat at 100 MB at most 3 (%.2f)", r), r <= 3)
  check("peak RSS within 10% at 1, 10 and 100 MB", hi <= lo * 1.1)
  check("peak RSS under 8 MB", hi < 8 * 1024)
  check(sprintf("100 MB takes at most 11 times as long as 10 MB (%.1f)", t2 / t1), t2 <= 11 * t1)
  check("30 songs in under 5 ms", t30 < 0.005)
}
function check(what, ok) { printf "%s: %s\n", ok ? "met" : "MISSED", what }'
