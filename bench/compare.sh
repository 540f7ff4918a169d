#!/usr/bin/env bash
# Compares builds of lyrafold in every text mode: for each build, each
# bundled template that declares a mode against itself without its %!text
# line (xml: html.dat with "%!text xml"), every run alternating over the
# builds and the templates, and prints the least processor time (user and
# system) of each and mode / raw. On a machine whose speed moves from one
# spell to the next, short runs many times over tell two builds apart where
# the 100 MB rows of bench/run.sh cannot: decide with this, report with
# bench/run.sh.
#   bash bench/compare.sh [-n RUNS] [-s SIZE] LYRAFOLD...
# RUNS 40 and SIZE 10M (an accented print, gen_print -a) unless told. Needs
# build-bench/ (bash bench/run.sh makes it, or cmake with -DLYRAFOLD_BENCH=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=40
size=10M
while getopts "n:s:" opt; do
  case $opt in
  n) runs=$OPTARG ;;
  s) size=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "Usage: bash bench/compare.sh [-n RUNS] [-s SIZE] LYRAFOLD..." >&2; exit 2; }
build=${BUILD:-build-bench}
timer=$root/$build/bench/bench_time
gen=$root/$build/bench/gen_print
[ -x "$timer" ] && [ -x "$gen" ] || { echo "build the benchmark tools first: cmake -S . -B $build -DLYRAFOLD_BENCH=ON && cmake --build $build" >&2; exit 2; }
ex=$root/examples
work=$(mktemp -d "${TMPDIR:-/tmp}/lyrafold-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$gen" -a "$size" >"$work/print.txt"
sed 's/^%!text html/%!text xml/' "$ex/html.dat" >"$work/xml.dat"
declare -A tmpl_of=([rtf]=$ex/lyrafold.dat [html]=$ex/html.dat [xml]=$work/xml.dat [text]=$ex/plain.dat [chordpro]=$ex/chordpro.dat)
modes="rtf html xml text chordpro"
for m in $modes; do
  cp "${tmpl_of[$m]}" "$work/$m-mode.dat"
  grep -v '^%!text' "${tmpl_of[$m]}" >"$work/$m-raw.dat"
done
for ((r = 0; r < runs; r++)); do
  for m in $modes; do
    i=0
    for p in "$@"; do
      for k in mode raw; do
        rm -f "$work/out"
        "$timer" -e /dev/null "$p" -c "$work/$m-$k.dat" -o "$work/out" "$work/print.txt" | awk '{ print $3 }' >>"$work/t-$i-$m-$k"
      done
      i=$((i + 1))
    done
  done
done
echo "least processor time of $runs alternating runs, ms, accented print of $size: mode / raw"
i=0
for p in "$@"; do
  line="$p:"
  for m in $modes; do
    a=$(sort -g "$work/t-$i-$m-mode" | head -n 1)
    b=$(sort -g "$work/t-$i-$m-raw" | head -n 1)
    line="$line  $m $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f / %.1f = %.2f", a * 1000, b * 1000, a / b }')"
  done
  echo "$line"
  i=$((i + 1))
done
