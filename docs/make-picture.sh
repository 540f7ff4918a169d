#!/bin/sh
# Makes docs/service-sheet.png, the picture in the README: the example print
# converted with the default template, first page, as a word processor shows
# it. Run it by hand after changing examples/lyrafold.dat or
# examples/service.txt; CI does not.
#
#   sh docs/make-picture.sh [path/to/lyrafold]     (default: build/lyrafold)
#
# Needs LibreOffice Writer and pdftoppm, with the fonts that stand in for
# Times New Roman and Arial (Debian: apt-get install libreoffice-writer-nogui
# poppler-utils fonts-liberation).
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/lyrafold}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" -c examples/lyrafold.dat -o "$work/service.rtf" examples/service.txt 2>/dev/null
# LibreOffice keeps its profile in HOME: a scratch one leaves yours alone.
HOME=$work soffice --headless --convert-to pdf --outdir "$work" "$work/service.rtf" >/dev/null 2>&1
pdftoppm -png -r 64 -f 1 -l 1 -singlefile "$work/service.pdf" docs/service-sheet
echo "wrote docs/service-sheet.png"
