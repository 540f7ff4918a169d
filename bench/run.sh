#!/usr/bin/env bash
# The benchmark: builds lyrafold and the benchmark tools in build-bench/,
# generates prints of 1 MB, 10 MB and 100 MB (1 MB = 10^6 bytes) into a
# temporary folder, plain ASCII ones and ones with about 5% of their letters
# beyond ASCII (gen_print -u 5), and times, alternating and after a warm-up
# run of each,
#   lyrafold -c examples/lyrafold.dat -o out.rtf print.txt     (rtf mode)
#   lyrafold -c raw.dat -o out.rtf print.txt                   (raw mode)
#   floor print.txt copy.txt BYTES                             (the floor)
# each into a new file (see run_lyrafold), where raw.dat is the bundled
# template without its %!text line and the floor (bench/floor.cpp) reads
# the print and writes as many bytes as lyrafold wrote in that mode; then a
# print of 30 songs, process start included. Then every text mode on an
# accented print of 10 MB and 100 MB (gen_print -a: a word in eight Spanish,
# German, French or Korean, curly quotes, a Korean line now and then), each
# bundled template that declares the mode against itself without its
# %!text line (xml: html.dat with "%!text xml"), in processor time (user
# and system); and the start of a 50 kB print, lyrafold beside the floor,
# SMALL_REPS runs each (300 unless told). Prints tables and the targets met
# or missed. Nothing is left behind but build-bench/.
#   bash bench/run.sh            (REPS=N for another count of timed runs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

reps=${REPS:-7}
[ "$reps" -ge 5 ] || { echo "REPS must be at least 5" >&2; exit 2; }
small_reps=${SMALL_REPS:-300}
build=${BUILD:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLYRAFOLD_BENCH=ON -DLYRAFOLD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target lyrafold gen_print bench_time floor >/dev/null

lyrafold=$root/$build/lyrafold
gen=$root/$build/bench/gen_print
timer=$root/$build/bench/bench_time
floor=$root/$build/bench/floor
template=$root/examples/lyrafold.dat

work=$(mktemp -d "${TMPDIR:-/tmp}/lyrafold-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The bundled template in raw mode: the same sections without the line
# that names its text mode.
grep -v '^%!text' "$template" >"$work/raw.dat"

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# the largest and the least number on standard input
largest() { sort -g | tail -n 1; }
least() { sort -g | head -n 1; }

# Each run writes a new file: the output of the run before is removed
# first, outside the time. Overwriting it would time the file system as
# much as the program: on ext4 truncating the old file took anything from
# 0.1 to 100 ms, and closing a file that was truncated and rewritten has
# its blocks allocated there and then, which took 4 ms for 114 MB and over
# 30 ms for 124 MB and more.
run_lyrafold() {
  rm -f "$work/out.rtf"
  "$timer" -e "$work/titles.txt" "$lyrafold" -c "$1" -o "$work/out.rtf" "$work/print.txt"
}
# The floor, writing $1 bytes. (Not cat: it copies a file inside the
# kernel where it can, with copy_file_range, which is no measure of a
# program that reads what it converts.)
run_floor() {
  rm -f "$work/copy.txt"
  "$timer" "$floor" "$work/print.txt" "$work/copy.txt" "$1"
}

# the number of songs the print holds, as its field lines show it
songs_in() { grep -ao -m 1 'Song [0-9]* of [0-9]*' "$1" | awk '{ print $4 }'; }

echo "lyrafold benchmark: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $reps timed runs each"
echo
printf '| %-10s | %8s | %4s | %9s | %13s | %9s | %15s | %10s | %12s |\n' \
  "print" "input MB" "mode" "output MB" "lyrafold (ms)" "floor (ms)" "lyrafold / floor" "MB/s" "peak RSS MB"
printf '| %-10s | %8s | %4s | %9s | %13s | %9s | %15s | %10s | %12s |\n' \
  "---" "---:" "---" "---:" "---:" "---:" "---:" "---:" "---:"

# Results by "print mode size": median time, time / floor, peak RSS in KiB.
declare -A time_of ratio_of rss_of
for kind in ascii beyond; do
  for size in 1 10 100; do
    if [ $kind = ascii ]; then "$gen" "${size}M" >"$work/print.txt"
    else "$gen" -u 5 "${size}M" >"$work/print.txt"; fi
    in_bytes=$(stat -c %s "$work/print.txt")
    songs=$(songs_in "$work/print.txt")
    run_lyrafold "$template" >/dev/null   # warm-up, and the bytes each mode writes
    rtf_bytes=$(stat -c %s "$work/out.rtf")
    run_lyrafold "$work/raw.dat" >/dev/null
    raw_bytes=$(stat -c %s "$work/out.rtf")
    run_floor "$rtf_bytes" >/dev/null
    run_floor "$raw_bytes" >/dev/null
    for mode in rtf raw; do : >"$work/$mode.times"; : >"$work/$mode.floor.times"; done
    for ((i = 0; i < reps; i++)); do
      run_lyrafold "$template" >>"$work/rtf.times"
      run_floor "$rtf_bytes" >>"$work/rtf.floor.times"
      run_lyrafold "$work/raw.dat" >>"$work/raw.times"
      run_floor "$raw_bytes" >>"$work/raw.floor.times"
    done
    for mode in rtf raw; do
      t_floor=$(awk '{ print $1 }' "$work/$mode.floor.times" | median)
      if [ $mode = rtf ]; then run_lyrafold "$template" >/dev/null; else run_lyrafold "$work/raw.dat" >/dev/null; fi
      # every song was converted: one title line each on the error stream,
      # then the line that names the output
      titles=$(grep -vc '^Wrote ' "$work/titles.txt")
      [ "$titles" -eq "$songs" ] || { echo "lyrafold in $mode mode reported $titles songs of $songs" >&2; exit 1; }
      out_bytes=$(stat -c %s "$work/out.rtf")
      t_lyra=$(awk '{ print $1 }' "$work/$mode.times" | median)
      rss=$(awk '{ print $2 }' "$work/$mode.times" | largest)
      time_of["$kind $mode $size"]=$t_lyra
      ratio_of["$kind $mode $size"]=$(awk -v l="$t_lyra" -v c="$t_floor" 'BEGIN { print l / c }')
      rss_of["$kind $mode $size"]=$rss
      label=$([ $kind = ascii ] && echo "ASCII" || echo "5% beyond")
      awk -v k="$label" -v m="$mode" -v i="$in_bytes" -v o="$out_bytes" -v l="$t_lyra" -v c="$t_floor" -v r="$rss" 'BEGIN {
        printf "| %-10s | %8.1f | %4s | %9.1f | %13.1f | %9.1f | %15.2f | %10.0f | %12.2f |\n",
          k, i / 1e6, m, o / 1e6, l * 1e3, c * 1e3, l / c, i / 1e6 / l, r / 1024 }'
    done
    rm -f "$work/out.rtf" "$work/copy.txt"
  done
done

"$gen" -n 30 >"$work/print.txt"
: >"$work/lyrafold.times"
run_lyrafold "$template" >/dev/null
for ((i = 0; i < 3 * reps; i++)); do run_lyrafold "$template" >>"$work/lyrafold.times"; done
t30=$(awk '{ print $1 }' "$work/lyrafold.times" | median)
in30=$(stat -c %s "$work/print.txt")
echo
awk -v t="$t30" -v b="$in30" -v n="$((3 * reps))" 'BEGIN {
  printf "30 songs (%.0f kB): %.2f ms median wall time of %d runs, process start included\n", b / 1e3, t * 1e3, n }'

# Every text mode on the accented print: each template against its raw
# twin, in processor time, alternating.
ex=$root/examples
declare -A tmpl_of=([rtf]=$ex/lyrafold.dat [html]=$ex/html.dat [xml]=$work/xml.dat [text]=$ex/plain.dat [chordpro]=$ex/chordpro.dat)
sed 's/^%!text html/%!text xml/' "$ex/html.dat" >"$work/xml.dat"
text_modes="rtf html xml text chordpro"
for mode in $text_modes; do grep -v '^%!text' "${tmpl_of[$mode]}" >"$work/$mode-raw.dat"; done
echo
echo "Every text mode on the accented print (gen_print -a), processor time (user + system), the least of $reps:"
echo
printf '| %8s | %8s | %-12s | %9s | %9s | %9s | %11s |\n' "input MB" "mode" "template" "output MB" "mode (ms)" "raw (ms)" "mode / raw"
printf '| %8s | %8s | %-12s | %9s | %9s | %9s | %11s |\n' "---:" "---" "---" "---:" "---:" "---:" "---:"
declare -A cpu_ratio
for size in 10 100; do
  "$gen" -a "${size}M" >"$work/print.txt"
  in_bytes=$(stat -c %s "$work/print.txt")
  songs=$(songs_in "$work/print.txt")
  for mode in $text_modes; do
    : >"$work/$mode.mode.times"
    : >"$work/$mode.raw.times"
    run_lyrafold "${tmpl_of[$mode]}" >/dev/null   # warm-up
    run_lyrafold "$work/$mode-raw.dat" >/dev/null
  done
  for ((i = 0; i < reps; i++)); do
    for mode in $text_modes; do
      run_lyrafold "${tmpl_of[$mode]}" >>"$work/$mode.mode.times"
      run_lyrafold "$work/$mode-raw.dat" >>"$work/$mode.raw.times"
    done
  done
  for mode in $text_modes; do
    run_lyrafold "${tmpl_of[$mode]}" >/dev/null
    titles=$(grep -vc '^Wrote ' "$work/titles.txt")
    [ "$titles" -eq "$songs" ] || { echo "lyrafold in $mode mode reported $titles songs of $songs" >&2; exit 1; }
    out_bytes=$(stat -c %s "$work/out.rtf")
    t_mode=$(awk '{ print $3 }' "$work/$mode.mode.times" | least)
    t_raw=$(awk '{ print $3 }' "$work/$mode.raw.times" | least)
    cpu_ratio["$mode $size"]=$(awk -v m="$t_mode" -v r="$t_raw" 'BEGIN { print m / r }')
    awk -v i="$in_bytes" -v m="$mode" -v t="$(basename "${tmpl_of[$mode]}")" -v o="$out_bytes" -v a="$t_mode" -v r="$t_raw" 'BEGIN {
      printf "| %8.1f | %8s | %-12s | %9.1f | %9.1f | %9.1f | %11.2f |\n", i / 1e6, m, t, o / 1e6, a * 1e3, r * 1e3, a / r }'
  done
  rm -f "$work/out.rtf"
done

# The start of a small run: a 50 kB print in rtf mode against the floor,
# alternating. The error stream goes to /dev/null, as the floor's does: to
# a file that
# bench_time empties first, emptying and writing it cost 0.3 to 0.9 ms more
# on this machine's file system (ext4, discard), the file system's time,
# not the program's.
run_small() {
  rm -f "$work/out.rtf"
  "$timer" -e /dev/null "$lyrafold" -c "$template" -o "$work/out.rtf" "$work/print.txt"
}
"$gen" 50k >"$work/print.txt"
in_small=$(stat -c %s "$work/print.txt")
: >"$work/small.times"
: >"$work/floor.times"
run_small >/dev/null
small_bytes=$(stat -c %s "$work/out.rtf")
run_floor "$small_bytes" >/dev/null
for ((i = 0; i < small_reps; i++)); do
  run_small >>"$work/small.times"
  run_floor "$small_bytes" >>"$work/floor.times"
done
echo
echo "Start of a small run: a $((in_small / 1000)) kB print, $small_reps runs each, process start included (ms):"
echo
printf '| %-10s | %11s | %10s | %15s | %14s |\n' "program" "median wall" "least wall" "median processor" "least processor"
printf '| %-10s | %11s | %10s | %15s | %14s |\n' "---" "---:" "---:" "---:" "---:"
for what in small floor; do
  label=$([ $what = small ] && echo "lyrafold" || echo "floor")
  w_med=$(awk '{ print $1 }' "$work/$what.times" | median)
  w_min=$(awk '{ print $1 }' "$work/$what.times" | least)
  c_med=$(awk '{ print $3 }' "$work/$what.times" | median)
  c_min=$(awk '{ print $3 }' "$work/$what.times" | least)
  if [ $what = small ]; then small_wall=$w_min; else floor_wall=$w_min; fi
  awk -v l="$label" -v a="$w_med" -v b="$w_min" -v c="$c_med" -v d="$c_min" 'BEGIN {
    printf "| %-10s | %11.3f | %10.3f | %15.3f | %14.3f |\n", l, a * 1e3, b * 1e3, c * 1e3, d * 1e3 }'
done

echo
{
  for key in "${!cpu_ratio[@]}"; do echo "cpu mode $key ${cpu_ratio[$key]}"; done
  echo "small wall 50 k $small_wall"
  echo "floor wall 50 k $floor_wall"
  for key in "${!time_of[@]}"; do echo "time $key ${time_of[$key]}"; done
  for key in "${!ratio_of[@]}"; do echo "ratio $key ${ratio_of[$key]}"; done
  for key in "${!rss_of[@]}"; do echo "rss $key ${rss_of[$key]}"; done
} | awk -v t30="$t30" '
  { v[$1 " " $2 " " $3 " " $4] = $5 }
  END {
    r = v["ratio ascii raw 100"]
    check(sprintf("lyrafold / floor at 100 MB, raw mode, ASCII print, at most 3 (%.2f)", r), r <= 3)
    check(sprintf("lyrafold / floor at 100 MB, raw mode, ASCII print, at most 1.6 (%.2f)", r), r <= 1.6)
    for (k = 1; k <= 2; k++) {
      kind = k == 1 ? "ascii" : "beyond"
      what = k == 1 ? "ASCII print" : "print 5% beyond ASCII"
      q = v["time " kind " rtf 100"] / v["time " kind " raw 100"]
      check(sprintf("rtf mode at most 1.3 times raw mode at 100 MB, %s (%.2f)", what, q), q <= 1.3)
      for (m = 1; m <= 2; m++) {
        mode = m == 1 ? "rtf" : "raw"
        # Memory stays flat as the print grows: the blocks reach their
        # largest within the first megabytes written (the output of a 1 MB
        # print does not fill them, and takes less), so 10 and 100 MB are
        # within 10% of each other and 1 MB at most their peak.
        one = v["rss " kind " " mode " 1"]
        ten = v["rss " kind " " mode " 10"]
        hundred = v["rss " kind " " mode " 100"]
        lo = ten < hundred ? ten : hundred
        hi = ten < hundred ? hundred : ten
        check(sprintf("peak RSS within 10%% at 10 and 100 MB, at 1 MB no more, under 8 MB, %s mode, %s (%.2f MB)", mode, what, hi / 1024),
              hi <= lo * 1.1 && one <= hi * 1.05 && hi < 8 * 1024)
      }
    }
    t1 = v["time ascii raw 10"]; t2 = v["time ascii raw 100"]
    check(sprintf("100 MB takes at most 11 times as long as 10 MB, raw mode (%.1f)", t2 / t1), t2 <= 11 * t1)
    check("30 songs in under 5 ms", t30 < 0.005)
    split("rtf html xml text chordpro", tm, " ")
    for (k = 1; k <= 5; k++) {
      q = v["cpu mode " tm[k] " 100"]
      check(sprintf("%s mode at most 1.15 times raw mode at 100 MB, accented print, processor time (%.2f)", tm[k], q), q <= 1.15)
    }
    d = v["small wall 50 k"] - v["floor wall 50 k"]
    check(sprintf("a 50 kB print within 0.3 ms of the floor, least wall time (%.2f ms)", d * 1e3), d <= 0.0003)
  }
  function check(what, ok) { printf "%s: %s\n", ok ? "met" : "MISSED", what }'
