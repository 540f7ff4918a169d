#!/bin/sh
# deb.sh CPACK BUILD_DIR CONFIG SOURCE_DIR WORK_DIR
#
# Builds the Debian package of the build with CPack, has lintian check it
# (an error fails; warnings are shown), unpacks it into a scratch root with
# dpkg-deb and uses the program from there through PATH and a link
# (use.sh). Skipped (77) where dpkg-deb, dpkg-shlibdeps or lintian is missing.
set -u
cpack=$1
build=$2
config=$3
src=$4
work=$5

fail() {
    echo "FAIL (deb): $*"
    exit 1
}
. "$src/tests/install/use.sh"

for tool in dpkg-deb dpkg-shlibdeps lintian file; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP (deb): $tool is not installed"; exit 77; }
done

rm -rf "$work" && mkdir -p "$work/root" || fail "cannot make $work"
"$cpack" -G DEB -C "$config" --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
    fail "cpack -G DEB failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/lyrafold_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb: $(cat "$work/cpack.log")"

# lintian refuses to judge a package as root only when told to; its tags of
# level error fail the test.
lintian --pedantic --display-info "$deb" > "$work/lintian.log" 2>&1
status=$?
grep -v '^running with root privileges' "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian found errors"
[ $status -le 1 ] || fail "lintian could not run (status $status)"

depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
*libc6*) ;;
*) fail "the package depends on \"$depends\", not on the C library found by dpkg-shlibdeps" ;;
esac
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
for file in usr/bin/lyrafold usr/share/lyrafold/lyrafold.dat usr/share/lyrafold/html.dat \
    usr/share/man/man1/lyrafold.1.gz usr/share/doc/lyrafold/copyright; do
    [ -f "$work/root/$file" ] || fail "the package holds no /$file"
done

use_installed "$work/root/usr/bin" "$build/lyrafold" "$src" "$work/use"
echo "PASS (deb): $(basename "$deb") ($(wc -c < "$deb") bytes, Depends: $depends) without lintian errors;" \
    "unpacked, found through PATH and a link, -c html, --version"
