#!/bin/sh
# install.sh CMAKE BUILD_DIR CONFIG SOURCE_DIR WORK_DIR
#
# Installs the build into a scratch prefix and checks what a user gets: the
# program, its default template beside it and the manual page; then runs the
# installed program by its full path from a folder without any template, where
# it must find the lyrafold.dat beside itself.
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

rm -rf "$work" && mkdir -p "$work/run" || fail "cannot make $work"
"$cmake" --install "$build" --config "$config" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

for file in bin/lyrafold bin/lyrafold.dat share/man/man1/lyrafold.1; do
    [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ -x "$prefix/bin/lyrafold" ] || fail "bin/lyrafold is not executable"
cmp -s "$prefix/bin/lyrafold.dat" "$src/examples/lyrafold.dat" || fail "bin/lyrafold.dat is not examples/lyrafold.dat"

# The manual page must format without warnings where groff is at hand.
if command -v groff >/dev/null 2>&1; then
    groff -man -ww -z "$prefix/share/man/man1/lyrafold.1" > "$work/man.log" 2>&1 ||
        fail "groff could not format the manual page: $(cat "$work/man.log")"
    [ ! -s "$work/man.log" ] || fail "groff warns about the manual page: $(cat "$work/man.log")"
fi

cd "$work/run" || fail "cannot enter $work/run"
cp "$src/examples/service.txt" . || fail "cannot copy the example print"
"$prefix/bin/lyrafold" service.txt > out.log 2>&1 || fail "the installed program failed: $(cat out.log)"
[ -s service.rtf ] || fail "the installed program wrote no service.rtf"
"$prefix/bin/lyrafold" -c "$prefix/bin/lyrafold.dat" -o expected.rtf service.txt > /dev/null 2>&1 ||
    fail "the installed program failed with -c"
cmp -s service.rtf expected.rtf || fail "service.rtf was not made with the installed lyrafold.dat"
echo "PASS (install): bin/lyrafold, bin/lyrafold.dat and share/man/man1/lyrafold.1 installed; the program finds its template"
