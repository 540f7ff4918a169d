#!/bin/sh
# Runs the worked examples of docs/templates.md "Templates that decide and
# count": the section's first code block is the print (written with CR LF
# line ends, as the guide says), and each template in it (a block that
# begins with "%!text") is followed by the block of what it writes, which
# the output must match (its CR LF line ends made LF).
#
#   examples.sh LYRAFOLD SOURCE_DIR WORK_DIR
set -eu
program="$1"
source="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"

awk -v dir="$work" '
  /^## / { inside_section = ($0 ~ /Templates that decide and count/) }
  !inside_section { next }
  /^```/ {
    if (inside) {
      inside = 0
      n++
      f = dir "/block-" n
      printf "%s", block > f
      close(f)
    } else { inside = 1; block = "" }
    next
  }
  inside { block = block $0 "\n" }
' "$source/docs/templates.md"

[ -f "$work/block-1" ] || { echo "no code block in the section: has docs/templates.md changed?"; exit 1; }
sed 's/$/\r/' "$work/block-1" > "$work/two.txt"
status=0
examples=0
n=2
while [ -f "$work/block-$n" ]; do
  next=$((n + 1))
  if head -n 1 "$work/block-$n" | grep -q '^%!text' && [ -f "$work/block-$next" ]; then
    examples=$((examples + 1))
    if ! "$program" -c "$work/block-$n" -o "$work/out-$n" "$work/two.txt" > "$work/err-$n" 2>&1; then
      echo "example $examples failed:"; cat "$work/err-$n"; status=1
    else
      tr -d '\r' < "$work/out-$n" > "$work/got-$n"
      # The guide shows what is written, and a code block ends with a line feed.
      [ -s "$work/got-$n" ] && [ "$(tail -c 1 "$work/got-$n" | od -An -c | tr -d ' ')" != '\n' ] && echo >> "$work/got-$n"
      if ! cmp -s "$work/got-$n" "$work/block-$next"; then
        echo "example $examples (block $n) writes other than the guide shows:"
        diff "$work/block-$next" "$work/got-$n" || true
        status=1
      fi
    fi
    n=$((next + 1))
  else
    n=$next
  fi
done
[ "$examples" -ge 6 ] || { echo "only $examples worked examples found"; exit 1; }
echo "$examples worked examples write what the guide shows"
exit $status
