#!/bin/sh
# Makes the pictures of the README's gallery, docs/gallery/NAME.png: the
# multilingual example print converted with every bundled template
# examples/NAME.dat and shown as people see it. Run it by hand after
# changing a template or the example print; CI does not.
#
#   sh docs/make-picture.sh [path/to/lyrafold]     (default: build/lyrafold)
#   PRINT=examples/service.txt sh docs/make-picture.sh     (another print)
#   ONLY=openlyrics sh docs/make-picture.sh       (one template's picture)
#
# A template that writes a file a song is shown by one of its files, as
# text (FILE, the song's number: 06 unless given).
#
# RTF documents are laid out by LibreOffice and their first page drawn by
# pdftoppm (large.dat: its first stanza page, the second); HTML pages and
# slides are shown by Chromium (the slides at 1920x1080, drawn at half
# size); text and ChordPro files are shown as they are, in a monospaced
# font. Needs LibreOffice Writer, pdftoppm and Chromium, with the fonts that
# stand in for Times New Roman and Arial and a font for Korean (Debian:
# apt-get install libreoffice-writer-nogui poppler-utils chromium
# fonts-liberation fonts-noto-cjk).
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/lyrafold}
print=${PRINT:-examples/hymns.txt}
[ -f "$print" ] || print=examples/service.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs/gallery

shoot() { # url, width, height, scale, picture
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor="$4" \
        --window-size="$2,$3" --screenshot="$5" "$1" >/dev/null 2>&1
}

for template in examples/*.dat; do
    name=$(basename "$template" .dat)
    [ -n "${ONLY:-}" ] && [ "$name" != "$ONLY" ] && continue
    mode=$(sed -n 's/^%!text \([a-z]*\).*/\1/p' "$template" | head -n 1)
    out=$work/$name
    picture=docs/gallery/$name.png
    case $mode in
    html) out=$out.html ;;
    text) out=$out.txt ;;
    chordpro) out=$out.cho ;;
    *) out=$out.rtf ;;
    esac
    size="700 900"
    if grep -qi '^%!song-files' "$template"; then
        mode=text
        size="1200 680"
        "$program" -c "$template" -o "$work/songs" "$print" 2>/dev/null
        cp "$(ls "$work"/songs/"${FILE:-06}"\ * | head -n 1)" "$out"
    else
        "$program" -c "$template" -o "$out" "$print" 2>/dev/null
    fi
    case $name:$mode in
    slides:*)
        shoot "file://$out#s1" 1920 1080 0.5 "$picture" ;;
    *:html)
        shoot "file://$out" 800 1000 1 "$picture" ;;
    *:text | *:chordpro)
        # A page that shows the text as it is, in UTF-8.
        { printf '<!DOCTYPE html><meta charset="utf-8"><pre style="margin:16px;font:14px/1.35 monospace;white-space:pre-wrap">'
          tr -d '\r' < "$out" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g'
          printf '</pre>\n'; } > "$out.html"
        # shellcheck disable=SC2086
        shoot "file://$out.html" ${size% *} ${size#* } 1 "$picture" ;;
    *)
        # LibreOffice keeps its profile in HOME: a scratch one leaves yours alone.
        HOME=$work soffice --headless --convert-to pdf --outdir "$work" "$out" >/dev/null 2>&1
        page=1
        [ "$name" = large ] && page=2
        pdftoppm -png -r 64 -f $page -l $page -singlefile "$work/$name.pdf" "docs/gallery/$name" ;;
    esac
    echo "wrote $picture"
done
