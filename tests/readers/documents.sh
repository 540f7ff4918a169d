#!/bin/sh
# documents.sh CHECK PROGRAM SOURCE_DIR WORK_DIR [PRINT]
#
# Looks at the bundled templates' output the way people get it: laid out
# on pages by LibreOffice or Chromium, read by a ChordPro reader, shown by
# a browser as slides.
#   convert   every bundled template converts every example print with no
#             warning: no "Warning" or "Fatal" line, a title for every song
#   sheet     lyrafold.dat in LibreOffice: page numbers in every footer, the
#             header text at the top of every page but the first, a Slide
#             stanza set on as part of the stanza before it
#   large     large.dat in LibreOffice: a page for the header text and one
#             for every stanza, each stanza's words centred down its page,
#             the longest filling most of it, the title atop every page
#   handout   handout.dat in LibreOffice: the service on at most half the
#             pages of the default sheet, in two columns, every song's words
#             there, no stanza split over two pages, the credits in one line
#   html      html.dat printed by Chromium (puppeteer-core, npm) on A4 and
#             on Letter: every stanza on one page, no page that holds only
#             a credit, every page but the last well filled; the credit
#             fields kept apart by a separator in the page's text
#   slides    slides.dat in Chromium at 1920x1080: a slide for every stanza
#             with its words as printed, a blank one between songs, keys,
#             clicks and addresses (#s12) that move as they should, and the
#             first, the longest and the last slide large inside the window
#             (screenshots of those three are left in the work folder)
#   chordpro  chordpro.dat read by chordsheetjs's ChordProParser (npm, in
#             tests/readers/node_modules: npm ci --prefix tests/readers):
#             every song, its title, credits, sections and their labels
# PRINT is the example print to convert, examples/service.txt unless named.
# A reader that is not installed skips the check (exit code 77) with a
# message, except in CI (CI=true), where .ci/run installs the readers and a
# missing one is a failure.
set -u
check=$1
program=$2
src=$3
print=$src/examples/${5:-service.txt}
work=$4/$check-$(basename "$print" .txt)
here=$src/tests/readers

. "$here/checks.sh"

rm -rf "$work" && mkdir -p "$work" && cd "$work" || fail "cannot make $work"

# What the print has to show, by expected.awk: S header, T titles, G tag
# lines, Z lyric lines, A L c credit fields.
expect() { # print
    tr '\f' '\n' < "$1" | sed 's/\r$//' | awk -f "$here/expected.awk"
}
expect "$print" > expected.txt
header=$(grep '^S' expected.txt | cut -c2-)
[ -n "$header" ] || fail "no header taken from $print"

# Converts the example print with a bundled template; a warning or a fatal
# message on the error stream fails, and its last line names the output.
convert() { # template, output, [print]
    "$program" -c "$src/examples/$1" -o "$2" "${3:-$print}" 2> convert.err
    rc=$?
    [ $rc -eq 0 ] || fail "lyrafold -c examples/$1 ended with code $rc: $(cat convert.err)"
    if grep -q -e '^Warning' -e '^Fatal' convert.err; then
        fail "lyrafold -c examples/$1 ${3:-$print} warned: $(cat convert.err)"
    fi
    [ "$(tail -n 1 convert.err | tr -d '\r')" = "Wrote $2" ] ||
        fail "lyrafold -c examples/$1 ${3:-$print} did not end with Wrote $2: $(cat convert.err)"
}

# Lays an RTF document out with LibreOffice and writes its PDF, then the
# PDF's text lines with their places (pdf_lines.awk) to NAME.lines.
to_pdf() { # document, name
    need soffice libreoffice-writer-nogui
    need pdftotext poppler-utils
    # LibreOffice keeps its profile in HOME: a scratch one for every run.
    HOME=$work/home soffice -env:UserInstallation=file://$work/profile --headless \
        --convert-to pdf --outdir "$work" "$1" > soffice.out 2>&1
    [ -s "$2.pdf" ] || fail "LibreOffice made no PDF of $1: $(cat soffice.out)"
    lines "$2"
}
lines() { # name
    pdftotext -bbox-layout "$1.pdf" - | awk -f "$here/pdf_lines.awk" > "$1.lines"
}
pages() { # name
    grep -c '	P	' "$1.lines"
}
# The npm packages of tests/readers/package.json.
need_npm() { # package
    need node nodejs
    [ -d "$here/node_modules/$1" ] && return
    [ "${CI:-}" = true ] && fail "$1 is not installed; .ci/run should have run npm ci --prefix tests/readers"
    echo "SKIP ($check): the npm package $1 is not installed here (npm ci --prefix tests/readers); CI installs it"
    exit 77
}

case $check in
convert)
    prints=
    for p in service.txt hymns.txt; do
        [ -f "$src/examples/$p" ] && prints="$prints $p"
    done
    for t in "$src"/examples/*.dat; do
        t=$(basename "$t")
        for p in $prints; do
            if grep -qi '^%!song-files' "$src/examples/$t"; then
                # A file a song, into a folder of them.
                rm -rf songs
                "$program" -c "$src/examples/$t" -o songs "$src/examples/$p" 2> convert.err ||
                    fail "lyrafold -c examples/$t ended with code $?: $(cat convert.err)"
                grep -q -e '^Warning' -e '^Fatal' convert.err && fail "lyrafold -c examples/$t $p warned: $(cat convert.err)"
                files=$(ls songs | wc -l)
                [ "$files" -gt 0 ] && [ "$(tail -n 1 convert.err | tr -d '\r')" = "Wrote $files songs to songs/" ] ||
                    fail "lyrafold -c examples/$t $p wrote $files files: $(cat convert.err)"
                echo "examples/$t converts examples/$p: $files song files, no warning"
                continue
            fi
            convert "$t" out "$src/examples/$p"
            songs=$(grep -vc -e '^$' -e '^Wrote ' convert.err)
            [ "$songs" -gt 0 ] && [ -s out ] || fail "lyrafold -c examples/$t examples/$p found no song"
            echo "examples/$t converts examples/$p: $songs titles, no warning"
        done
    done
    ;;
sheet)
    convert lyrafold.dat sheet.rtf
    to_pdf sheet.rtf sheet
    n=$(pages sheet)
    [ "$n" -ge 2 ] || fail "the sheet of the example print should take more than one page, it takes $n"
    # Each page ends with its number, centred; every page but the first
    # begins with the header text, small.
    awk -F '\t' -v header="$header" -v n="$n" '
        $2 == "P" { w[$1] = $3; next }
        { if (!($1 in first)) first[$1] = $6; last[$1] = $6; lx[$1] = $2; rx[$1] = $4
          if ($6 == header) { count[$1]++; if ($5 - $3 > 12) big[$1] = 1 } }
        END {
            for (p = 1; p <= n; p++) {
                if (last[p] != p) { printf "page %d ends with \"%s\", not its number\n", p, last[p]; bad = 1 }
                else if ((lx[p] + rx[p]) / 2 < w[p] * 0.4 || (lx[p] + rx[p]) / 2 > w[p] * 0.6) { printf "the number of page %d is not centred\n", p; bad = 1 }
                if (p == 1 && count[p] != 1) { printf "page 1 shows the header text %d times, not once\n", count[p]; bad = 1 }
                if (p > 1 && (first[p] != header || big[p])) { printf "page %d does not begin with the header text in small type\n", p; bad = 1 }
            }
            exit bad
        }' sheet.lines || fail "page numbers or running header missing"
    echo "$n pages, each numbered, the header text atop pages 2 to $n"
    # A Slide stanza goes on where the stanza before it stopped: the gap
    # from that stanza's last line to the slide's first line is the gap
    # between two lines of one stanza, and no "Slide" label shows.
    awk '/^GSlide/ { s = 1; next } s == 1 && /^Z/ { print b2; print b1; print substr($0, 2); s = 0 }
         /^Z/ { b2 = b1; b1 = substr($0, 2) }' expected.txt > slides.txt
    while read -r before && read -r last && read -r next; do
        ! grep -q '	Slide' sheet.lines || fail "a Slide label is shown"
        gaps=$(awk -F '\t' -v a="$before" -v b="$last" -v c="$next" '
            $6 == a { ya = $3; pa = $1 } $6 == b { yb = $3; pb = $1 } $6 == c { yc = $3; pc = $1 }
            END { if (pa == pb && pb == pc) printf "%.1f %.1f", yb - ya, yc - yb }' sheet.lines)
        set -- $gaps
        [ $# -eq 2 ] || fail "the lines around the Slide stanza (\"$last\", \"$next\") are not on one page"
        [ "$1" = "$2" ] || fail "the Slide stanza starting \"$next\" stands $2 pt below the line before, the lines of a stanza $1 pt"
        echo "Slide stanza \"$next\" goes on $2 pt below \"$last\", as the lines of a stanza do"
    done < slides.txt
    ;;
large)
    convert large.dat large.rtf
    to_pdf large.rtf large
    n=$(pages large)
    stanzas=$(awk '/^T/ { open = 0 } /^G/ || (/^Z/ && !open) { s++ } /^[GZ]/ { open = 1 } /^[ALc]/ { open = 0 } END { print s }' expected.txt)
    [ "$n" -eq $((stanzas + 1)) ] || fail "large.rtf takes $n pages; the header text and $stanzas stanzas should take $((stanzas + 1))"
    # A Slide stanza has a page of its own, but no label.
    sed 's/^GSlide/gSlide/' expected.txt > unlabelled.txt
    awk -f "$here/norm.awk" -f "$here/on_pages.awk" unlabelled.txt large.lines > pages.txt || fail "the stanza pages are cut badly: $(cat pages.txt)"
    # The words of a page are what stands between its small running title
    # and its credits: lines taller than 25 pt. Their block is centred
    # down the page, and the longest takes over half of its height.
    awk -F '\t' -v n="$n" '
        $2 == "P" { h[$1] = $4; next }
        $1 > 1 && $5 - $3 > 25 { if (!($1 in top) || $3 < top[$1]) top[$1] = $3; if ($5 > bottom[$1]) bottom[$1] = $5 }
        END {
            for (p = 2; p <= n; p++) {
                mid = (top[p] + bottom[p]) / 2
                if (mid < 0.45 * h[p] || mid > 0.55 * h[p]) { printf "the words of page %d stand from %d to %d pt, off the middle of %d pt\n", p, top[p], bottom[p], h[p]; bad = 1 }
                if (bottom[p] - top[p] > most) most = bottom[p] - top[p]
            }
            if (most < 0.5 * h[2]) { printf "the longest stanza takes only %d of %d pt\n", most, h[2]; bad = 1 }
            printf "the longest stanza takes %d%% of the page height\n", 100 * most / h[2]
            exit bad
        }' large.lines > centred.txt || fail "$(cat centred.txt)"
    # The song title runs atop every page of the song.
    awk -F '\t' 'FNR == NR { if (/^T/) t = substr($0, 2); else if (/^G/ || /^Z/) { if (!seen[t]++) order[++songs] = t }; next }
        $2 == "P" { page = $1; first = 1; next }
        first { head[page] = $6; first = 0 }
        END { for (p = 2; p in head; p++) if (!(head[p] in seen)) { printf "page %d begins with \"%s\", not a song title\n", p, head[p]; bad = 1 }; exit bad }' \
        expected.txt large.lines > titles.txt || fail "$(cat titles.txt)"
    echo "$n pages: the header text, then $stanzas stanzas a page, centred, under their song's title; $(cat centred.txt)"
    ;;
handout)
    convert lyrafold.dat sheet.rtf
    convert handout.dat handout.rtf
    to_pdf sheet.rtf sheet
    to_pdf handout.rtf handout
    n=$(pages handout)
    sheet=$(pages sheet)
    [ $((2 * n)) -le "$sheet" ] || fail "the handout takes $n pages, the default sheet $sheet: more than half"
    # The handout shows no labels; its stanzas must still not be split.
    # Its lines are read as people read them: down the left column of a
    # page, then down the right one.
    sed 's/^G/g/' expected.txt > unlabelled.txt
    awk -F '\t' '$2 == "P" { half = $3 / 2; print $1 "\t0\t-1\t" $0; next }
        { print $1 "\t" ($2 < half ? 1 : 2) "\t" $3 "\t" $0 }' handout.lines |
        sort -t '	' -k1,1n -k2,2n -k3,3n | cut -f4- > read.lines
    awk -f "$here/norm.awk" -f "$here/on_pages.awk" unlabelled.txt read.lines > pages.txt ||
        fail "the handout is cut badly: $(cat pages.txt)"
    # Two columns: on every page but the last, lines start in both halves.
    awk -F '\t' -v n="$n" '$2 == "P" { half[$1] = $3 / 2; next }
        { if ($4 <= half[$1]) left[$1] = 1; if ($2 >= half[$1]) right[$1] = 1 }
        END { for (p = 1; p <= n; p++) if (!left[p] || (!right[p] && (p < n || n == 1))) { printf "page %d is not set in two columns\n", p; bad = 1 }; exit bad }' \
        handout.lines > columns.txt || fail "$(cat columns.txt)"
    # A song's credit fields share one line, which only a long credit
    # wraps.
    awk -F '\t' 'FNR == NR { if (/^T/) { s++; a[s] = ""; c[s] = "" } else if (/^A/) a[s] = substr($0, 2); else if (/^c/) c[s] = substr($0, 2); next }
        { line[++n] = $6 }
        END { for (k = 1; k <= s; k++) if (a[k] != "" && c[k] != "") {
                  ok = 0
                  for (j = 1; j <= n && !ok; j++) ok = index(line[j], a[k]) && index(line[j] " " line[j + 1], c[k]) > length(a[k])
                  if (!ok) { printf "\"%s\" and \"%s\" are not on one line\n", a[k], c[k]; bad = 1 } }
              exit bad }' expected.txt handout.lines > credits.txt || fail "credits not in one line: $(cat credits.txt)"
    echo "the handout takes $n page(s) in two columns, the default sheet $sheet; every song whole, credits in one line"
    ;;
html)
    need chromium chromium
    need pdftotext poppler-utils
    need xmllint libxml2-utils
    need_npm puppeteer-core
    convert html.dat service.html
    # html.dat shows no label on a Slide stanza: it goes on from the one
    # before, and so belongs on its page.
    grep -v '^GSlide' expected.txt > unlabelled.txt
    for paper in A4 Letter; do
        node "$here/browser.js" print service.html "$paper.pdf" "$paper" 2> browser.err ||
            fail "Chromium could not print service.html: $(cat browser.err)"
        [ ! -s browser.err ] || fail "printing service.html: $(cat browser.err)"
        lines "$paper"
        awk -v fill=0.6 -f "$here/norm.awk" -f "$here/on_pages.awk" unlabelled.txt "$paper.lines" > pages.txt ||
            fail "the page printed on $paper is cut badly: $(cat pages.txt)"
        echo "$paper: $(cat pages.txt), each stanza whole on one, none with a credit alone"
    done
    # Read as text, each song's two credit fields stand apart: something
    # more than blanks comes between them.
    xmllint --html --xpath 'string(//body)' service.html 2>/dev/null | tr -d '\r' > text.txt
    awk 'FNR == NR { if (/^A/) a = substr($0, 2); else if (/^L/ && a != "") { want[++n] = a; then[n] = substr($0, 2) } ; if (/^T/) a = ""; next }
         { text = text $0 "\n" }
         END {
             for (k = 1; k <= n; k++) {
                 at = index(text, want[k])
                 rest = at ? substr(text, at + length(want[k])) : ""
                 gap = index(rest, then[k]) ? substr(rest, 1, index(rest, then[k]) - 1) : ""
                 if (!at || gap ~ /^[ \t\n]*$/) { printf "\"%s\" and \"%s\" run together\n", want[k], then[k]; bad = 1 }
             }
             exit bad
         }' expected.txt text.txt > apart.txt || fail "credit fields are not kept apart in the page's text: $(cat apart.txt)"
    echo "the credit fields of every song stand apart in the page's text"
    ;;
slides)
    need chromium chromium
    need_npm puppeteer-core
    convert slides.dat slides.html
    grep -v '^S' expected.txt > slides.txt
    node "$here/browser.js" slides slides.html slides.txt "$work" > shown.txt 2> browser.err
    rc=$?
    cat shown.txt
    [ $rc -eq 0 ] && [ ! -s browser.err ] || fail "the slides are not shown as they should be: $(cat browser.err)"
    ;;
chordpro)
    need_npm chordsheetjs
    convert chordpro.dat songbook.cho
    node "$here/chordpro.js" songbook.cho > read.txt 2> reader.err || fail "the ChordPro reader failed: $(cat reader.err)"
    [ ! -s reader.err ] || fail "the ChordPro reader found what a songbook should not hold: $(cat reader.err)"
    # What the print holds, labels marked with the kind of section they
    # should open: V, C, B for verses, choruses, bridges, - for a comment.
    awk '/^S/ { next }
         /^G/ { t = tolower($0); $0 = "G" (t ~ /^gverse/ ? "V" : t ~ /^gchorus/ ? "C" : t ~ /^gbridge/ ? "B" : "-") substr($0, 2) }
         { k = substr($0, 1, /^G/ ? 2 : 1); t = substr($0, length(k) + 1)
           gsub(/[ \t]+/, " ", t); sub(/^ /, "", t); sub(/ $/, "", t); print k t }' expected.txt > want.txt
    diff want.txt read.txt > diff.txt || fail "the songbook reads back otherwise than the print (< print, > reader): $(cat diff.txt)"
    echo "$(grep -c '^T' read.txt) songs, $(grep -c '^G' read.txt) labelled stanzas and $(grep -c '^Z' read.txt) lines read back as printed"
    ;;
*)
    fail "unknown check"
    ;;
esac
echo "PASS ($check)"
