#!/bin/sh
# readers.sh CHECK PROGRAM SOURCE_DIR WORK_DIR
#
# Converts the example print with one of the bundled templates and has a
# real reader of the output format read the result:
#   rtf-pandoc  the default template, read by pandoc's RTF reader
#   rtf-unrtf   the default template, read by unrtf
#   rtf-large   large.dat, the large-print pages, read by pandoc
#   html        html.dat, parsed by xmllint's HTML parser
#   plain       plain.dat, read as it is
# What the document has to show (titles, tag lines, lyric lines, credit
# fields) is taken
# from the example print itself by expected.awk, and in_order.awk checks that
# the reader's text shows it in the print's order.
#
# A reader that is not installed skips the check (exit code 77) with a
# message, except in CI (CI=true), where .ci/run installs the readers and a
# missing one is a failure.
set -u
check=$1
program=$2
src=$3
work=$4/$check
here=$src/tests/readers
print=$src/examples/service.txt

. "$here/checks.sh"

rm -rf "$work" && mkdir -p "$work" && cd "$work" || fail "cannot make $work"

tr '\f' '\n' < "$print" | sed 's/\r$//' | awk -f "$here/expected.awk" > expected.txt
# Every bundled template shows a stanza's tag line above it, except for Slide
# stanzas, which use the Stanza template and have no label.
grep -v '^GSlide' expected.txt > labelled.txt && mv labelled.txt expected.txt
grep '^T' expected.txt | cut -c2- > titles.txt
header=$(grep '^S' expected.txt | cut -c2-)
[ -s titles.txt ] && [ -n "$header" ] || fail "no titles or header taken from $print"

# Converts the print with a bundled template; the error stream must list the
# song titles, then name the output, and hold nothing else.
convert() { # template, output
    "$program" -c "$src/examples/$1" -o "$2" "$print" 2> convert.err
    rc=$?
    [ $rc -eq 0 ] || fail "lyrafold -c examples/$1 ended with code $rc: $(cat convert.err)"
    { cat titles.txt; echo "Wrote $2"; } > expected.err
    tr -d '\r' < convert.err | cmp -s - expected.err ||
        fail "the error stream of lyrafold -c examples/$1 should hold the song titles and Wrote $2 only, it holds: $(cat convert.err)"
}

# Checks the reader's text: kinds that must be whole lines, kinds that may
# stand inside a line.
in_order() { # kinds, parts, text, what
    awk -v kinds="$1" -v parts="$2" -f "$here/norm.awk" -f "$here/in_order.awk" expected.txt "$3" > order.txt
    rc=$?
    cat order.txt
    [ $rc -eq 0 ] || fail "$4 does not show every item of the print in order"
}

# Runs a reader; it must end with code 0 and write nothing on its error
# stream.
read_with() { # text file, command...
    out=$1
    shift
    "$@" > "$out" 2> reader.err
    rc=$?
    [ $rc -eq 0 ] || fail "$* ended with code $rc: $(cat reader.err)"
    [ ! -s reader.err ] || fail "$* reported: $(cat reader.err)"
}

case $check in
rtf-pandoc)
    need pandoc pandoc
    convert lyrafold.dat service.rtf
    read_with text.txt pandoc -f rtf -t plain --wrap=none service.rtf
    in_order TGZ SALc text.txt "the text pandoc reads from service.rtf"
    ;;
rtf-unrtf)
    need unrtf unrtf
    convert lyrafold.dat service.rtf
    read_with text.txt unrtf --text service.rtf
    in_order TGZ SALc text.txt "the text unrtf reads from service.rtf"
    ;;
rtf-large)
    need pandoc pandoc
    convert large.dat large.rtf
    read_with table.txt pandoc -f rtf -t plain --wrap=none large.rtf
    # Each stanza is a table of one cell, which pandoc draws as a grid:
    # its lines are the cell's lines.
    sed -e '/^+[-=+]*+$/d' -e 's/^| \(.*\) |$/\1/' table.txt > text.txt
    in_order TGZ SALc text.txt "the text pandoc reads from large.rtf"
    ;;
html)
    need xmllint libxml2-utils
    convert html.dat service.html
    xmllint --html --noout service.html > lint.txt 2>&1
    rc=$?
    [ $rc -eq 0 ] && [ ! -s lint.txt ] || fail "xmllint --html found errors in service.html: $(cat lint.txt)"
    xpath() { xmllint --html --xpath "$1" service.html 2>/dev/null; }
    [ "$(xpath 'normalize-space(/html/head/title)')" = "$header" ] || fail "the page title is not the header text: $header"
    [ "$(xpath 'normalize-space(//h1)')" = "$header" ] || fail "the h1 heading is not the header text: $header"
    songs=$(wc -l < titles.txt)
    [ "$(xpath 'count(//h2)')" = "$songs" ] || fail "service.html should have $songs h2 headings, it has $(xpath 'count(//h2)')"
    k=0
    while IFS= read -r title; do
        k=$((k + 1))
        got=$(xpath "normalize-space((//h2)[$k])")
        [ "$got" = "$title" ] || fail "h2 heading $k is \"$got\", not the title \"$title\""
    done < titles.txt
    echo "$songs titles found in their h2 headings, in order"
    xpath 'string(//body)' | tr -d '\r' > text.txt
    in_order TGZ SALc text.txt "the text of the parsed page"
    ;;
plain)
    convert plain.dat words.txt
    tr -d '\r' < words.txt > text.txt
    in_order TGZ SALc text.txt "words.txt"
    # A Slide stanza goes on from the stanza before it: its first line comes
    # right after that stanza's last one, no empty line or label between.
    tr '\f' '\n' < "$print" | sed 's/\r$//' | awk -f "$here/expected.awk" |
        awk '/^GSlide/ { s = 1; next } s && /^Z/ { print last; print substr($0, 2); s = 0 }
             /^Z/ { last = substr($0, 2) }' > slides.txt
    [ -s slides.txt ] || fail "the print has no Slide stanza to look at"
    awk 'NR == FNR { if (NR % 2) a[NR] = $0; else want[a[NR - 1] "\n" $0] = 1; next }
         { seen[prev "\n" $0] = 1; prev = $0 }
         END { for (w in want) if (!(w in seen)) { print w; bad = 1 } exit bad }' slides.txt text.txt > apart.txt ||
        fail "a Slide stanza does not go straight on from the stanza before it: $(cat apart.txt)"
    ;;
*)
    fail "unknown check"
    ;;
esac
echo "PASS ($check)"
