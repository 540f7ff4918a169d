#!/bin/sh
# shipped.sh CPACK PAGE WORK_DIR LINUX_BUILD [WINDOWS_BUILD]
#
# The packages carry the single-file web page PAGE: the Debian package of
# the Linux build as /usr/share/lyrafold/lyrafold.html, still without lintian
# errors, and the zip of the Windows build as lyrafold.html beside
# lyrafold.exe, both the same bytes as PAGE. The builds must have been
# configured with -DLYRAFOLD_WEB_PAGE=PAGE.
set -u
cpack=$1
page=$2
work=$3
linux=$4
windows=${5:-}

fail() {
    echo "FAIL (shipped page): $*"
    exit 1
}

[ -f "$page" ] || fail "no page $page (build it first)"
rm -rf "$work" && mkdir -p "$work/root" "$work/unzipped" || fail "cannot make $work"

"$cpack" -G DEB --config "$linux/CPackConfig.cmake" -B "$work/deb" > "$work/deb.log" 2>&1 ||
    fail "cpack -G DEB failed: $(cat "$work/deb.log")"
deb=$(ls "$work"/deb/lyrafold_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb: $(cat "$work/deb.log")"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
cmp -s "$page" "$work/root/usr/share/lyrafold/lyrafold.html" ||
    fail "$(basename "$deb") holds no /usr/share/lyrafold/lyrafold.html the same as $page"
lintian --pedantic "$deb" > "$work/lintian.log" 2>&1
grep '^[EW]: ' "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian found errors in the package with the page"
echo "PASS (shipped page): $(basename "$deb") holds /usr/share/lyrafold/lyrafold.html"

if [ -n "$windows" ]; then
    "$cpack" -G ZIP --config "$windows/CPackConfig.cmake" -B "$work/zip" > "$work/zip.log" 2>&1 ||
        fail "cpack -G ZIP failed: $(cat "$work/zip.log")"
    zip=$(ls "$work"/zip/lyrafold-*.zip 2>/dev/null | head -n 1)
    [ -n "$zip" ] || fail "cpack made no zip: $(cat "$work/zip.log")"
    unzip -q "$zip" -d "$work/unzipped" || fail "the zip does not unpack"
    top=$(ls "$work/unzipped")
    [ -f "$work/unzipped/$top/lyrafold.exe" ] || fail "the zip holds no $top/lyrafold.exe"
    cmp -s "$page" "$work/unzipped/$top/lyrafold.html" || fail "the zip holds no $top/lyrafold.html the same as $page"
    echo "PASS (shipped page): $(basename "$zip") holds $top/lyrafold.html beside lyrafold.exe"
fi
