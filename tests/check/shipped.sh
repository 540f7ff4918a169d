#!/bin/sh
# Runs lyrafold --check over every template the project ships or documents:
# the bundled templates, the fuzz corpus's templates that are meant to be
# good, every whole template (one with a Schedule section) in the guide's
# code blocks but those of its "Common mistakes", and the manual page's
# minimal template. Each must have nothing to report.
#
#   shipped.sh LYRAFOLD SOURCE_DIR WORK_DIR
set -eu
program="$1"
source="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"

# The guide's templates, taken from the document itself.
awk -v dir="$work" '
  /^## / { mistakes = ($0 ~ /Common mistakes/) }
  /^```/ {
    if (inside) {
      if (whole && !mistakes) { n++; f = dir "/guide-" n ".dat"; printf "%s", block > f; close(f) }
      inside = 0
    } else { inside = 1; block = ""; whole = 0 }
    next
  }
  inside { block = block $0 "\n"; if (tolower($0) == "%schedule") whole = 1 }
' "$source/docs/templates.md"
# The manual page's minimal template, its roff escapes undone.
awk '
  /minimal template file/ { found = 1 }
  found && /^\.nf/ { inside = 1; next }
  inside && /^\.fi/ { exit }
  inside { gsub(/\\e/, "\\"); print }
' "$source/docs/lyrafold.1" > "$work/manual.dat"

guide=$(ls "$work"/guide-*.dat 2>/dev/null | wc -l)
if [ "$guide" -lt 10 ]; then
  echo "only $guide templates found in docs/templates.md: has its layout changed?"
  exit 1
fi
grep -q '^%Schedule' "$work/manual.dat" || { echo "no template found in docs/lyrafold.1"; exit 1; }

# crlf-cut.dat and loops.dat are broken on purpose: they feed the fuzzer
# a template cut off mid-line and templates that reach themselves.
status=0
for t in "$source"/examples/*.dat "$source"/fuzz/corpus/template/*.dat "$work"/*.dat; do
  case "$(basename "$t")" in crlf-cut.dat|loops.dat) continue ;; esac
  if ! out=$("$program" --check "$t"); then
    echo "$out"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$guide guide templates, the manual's and every shipped one: nothing to report"
exit $status
