#!/bin/sh
# install.sh CMAKE BUILD_DIR CONFIG SOURCE_DIR WORK_DIR
#
# Installs the build into a scratch prefix and checks what a user gets: the
# program in bin/, every bundled template and example print in
# share/lyrafold/, the manual page, the README and the template guide; then
# uses the installed program through PATH and through a link (use.sh).
set -u
cmake=$1
build=$2
config=$3
src=$4
work=$5
prefix=$work/prefix

fail() {
    echo "FAIL (install): $*"
    exit 1
}
. "$src/tests/install/use.sh"

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
"$cmake" --install "$build" --config "$config" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

[ -x "$prefix/bin/lyrafold" ] || fail "bin/lyrafold was not installed as a program"
[ "$(ls "$prefix/bin")" = lyrafold ] || fail "bin/ holds more than the program: $(ls "$prefix/bin")"
for file in "$src"/examples/*.dat "$src"/examples/*.txt; do
    name=$(basename "$file")
    cmp -s "$file" "$prefix/share/lyrafold/$name" || fail "share/lyrafold/$name is not examples/$name"
done
for file in README.md templates.md copyright; do
    [ -s "$prefix/share/doc/lyrafold/$file" ] || fail "share/doc/lyrafold/$file was not installed"
done

# The manual page, compressed where gzip is at hand, must format without
# warnings where groff is.
man=$prefix/share/man/man1/lyrafold.1
if [ -f "$man.gz" ]; then
    gzip -dc "$man.gz" > "$work/lyrafold.1" || fail "share/man/man1/lyrafold.1.gz does not unpack"
    man=$work/lyrafold.1
fi
[ -f "$man" ] || fail "the manual page was not installed"
cmp -s "$man" "$src/docs/lyrafold.1" || fail "the installed manual page is not docs/lyrafold.1"
if command -v groff >/dev/null 2>&1; then
    groff -man -ww -z "$man" > "$work/man.log" 2>&1 || fail "groff could not format the manual page: $(cat "$work/man.log")"
    [ ! -s "$work/man.log" ] || fail "groff warns about the manual page: $(cat "$work/man.log")"
fi

use_installed "$prefix/bin" "$build/lyrafold" "$src" "$work/use"
echo "PASS (install): the program in bin/, templates and prints in share/lyrafold/, manual page and documents;" \
    "found through PATH and a link, -c html, --version"
