#!/usr/bin/env bash
# Compares two builds of lyrafold byte for byte (output, error stream and
# exit status) over every bundled template in each of the six modes and a
# set of prints: the example prints, their encoding twins
# (tests/make_twins.py), generated prints (plain, -u 5, -a), and prints with
# backslashes, braces, tabs, control characters, percent codes, markup and
# ill-formed bytes put into their lyrics. What a speed change must leave as
# it was; exits 1 when any conversion differs.
#   bash bench/same_output.sh OLD_LYRAFOLD NEW_LYRAFOLD
# Needs build-bench/bench/gen_print (bash bench/run.sh builds it) and python3.
set -u
[ $# -eq 2 ] || { echo "Usage: bash bench/same_output.sh OLD_LYRAFOLD NEW_LYRAFOLD" >&2; exit 2; }
old=$(realpath "$1"); new=$(realpath "$2")
repo=$(cd "$(dirname "$0")/.." && pwd)
gen=${GEN:-$repo/${BUILD:-build-bench}/bench/gen_print}
[ -x "$gen" ] || { echo "build the benchmark tools first: cmake -S . -B build-bench -DLYRAFOLD_BENCH=ON && cmake --build build-bench" >&2; exit 2; }
w=$(mktemp -d "${TMPDIR:-/tmp}/lyrafold-same.XXXXXX"); trap 'rm -rf "$w"' EXIT
mkdir -p "$w/p" "$w/t" "$w/o" "$w/n"
cp "$repo"/examples/*.txt "$w/p/"
for f in "$repo"/examples/*.txt; do python3 "$repo/tests/make_twins.py" "$w/p" "$f" >/dev/null; done
"$gen" 2M > "$w/p/g-ascii.txt"; "$gen" -u 5 2M > "$w/p/g-u5.txt"; "$gen" -a 2M > "$w/p/g-a.txt"; "$gen" -s 7 -a 300k > "$w/p/g-a7.txt"
# lyric lines with backslashes, braces, tabs, controls, percent codes, markup and bad bytes
python3 - "$w/p" <<'PY'
import random, sys, os
d = sys.argv[1]
random.seed(5)
junk = [b"\\", b"{", b"}", b"\t", b"\x01", b"\x7f", b"%", b"%C", b"%s", b"%z", b"%{A", b"<", b">", b"&", b"\"", b"'", b"[", b"#",
        b"\xc3\xa9", b"\xe2\x80\x99", b"\xf0\x9f\x8e\xb5", b"\xff", b"\xc3", b"\xe2\x80", b"\xed\xa0\x80", b"\x80", b"\xe9"]
for name in ("hymns.txt", "service.txt", "g-a7.txt"):
    out = []
    for line in open(os.path.join(d, name), "rb").read().split(b"\n"):
        if line.startswith(b"     ") and not line.strip().lower().startswith((b"verse", b"chorus", b"bridge", b"intro", b"end", b"slide", b"tag")) and random.random() < 0.3:
            k = random.randrange(len(line) + 1)
            line = line[:k] + random.choice(junk) + random.choice(junk) + line[k:]
        out.append(line)
    open(os.path.join(d, "junk-" + name), "wb").write(b"\n".join(out))
PY
modes="raw rtf html xml text chordpro"
for t in "$repo"/examples/*.dat; do
  b=$(basename "$t" .dat)
  for m in $modes; do
    if [ $m = raw ]; then grep -v '^%!text' "$t" > "$w/t/$b-$m.dat"
    elif grep -q '^%!text' "$t"; then sed "s/^%!text [a-z]*/%!text $m/" "$t" > "$w/t/$b-$m.dat"
    else { echo "%!text $m"; cat "$t"; } > "$w/t/$b-$m.dat"; fi
  done
done
runs=0; diffs=0
for t in "$w"/t/*.dat; do
  for p in "$w"/p/*.txt; do
    k=$(basename "$t" .dat)-$(basename "$p" .txt)
    for side in o n; do
      prog=$old; [ $side = n ] && prog=$new
      rm -rf "$w/$side/out"; mkdir -p "$w/$side/out"
      (cd "$w/$side/out" && SOURCE_DATE_EPOCH=1 "$prog" -c "$t" -o res "$p" > ../stdout 2> ../stderr; echo $? > ../rc)
      # the output may be a file or a folder of song files
      (cd "$w/$side/out" && find . -type f -print0 | sort -z | xargs -0 -r sh -c 'for f; do echo "== $f"; cat "$f"; done' sh > ../all)
    done
    runs=$((runs+1))
    if ! cmp -s "$w/o/all" "$w/n/all" || ! cmp -s "$w/o/stderr" "$w/n/stderr" || ! cmp -s "$w/o/rc" "$w/n/rc" || ! cmp -s "$w/o/stdout" "$w/n/stdout"; then
      diffs=$((diffs+1)); echo "DIFFERS: $k"
    fi
  done
done
echo "$runs conversions compared, $diffs differ"
[ $diffs -eq 0 ]
