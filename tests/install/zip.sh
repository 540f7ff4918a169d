#!/bin/sh
# zip.sh CPACK BUILD_DIR CONFIG SOURCE_DIR WORK_DIR LINUX_PROGRAM WINE...
#
# Builds the Windows zip of a Windows build with CPack, checks that it holds
# lyrafold.exe with every bundled template and example print beside it and
# the documents, unpacks it and runs lyrafold.exe from there under wine
# (WINE... is the command that runs a Windows program) with only the print's
# name, from the print's folder, as a print dropped on the program is run.
# The output must be what the program makes with the template named by -c,
# and, when LINUX_PROGRAM is not "-", what that Linux build makes, byte for
# byte. Skipped (77) where unzip is missing.
set -u
cpack=$1
build=$2
config=$3
src=$4
work=$5
linux=$6
shift 6

fail() {
    echo "FAIL (zip): $*"
    exit 1
}
command -v unzip >/dev/null 2>&1 || { echo "SKIP (zip): unzip is not installed"; exit 77; }

rm -rf "$work" && mkdir -p "$work/unpacked" "$work/prints" || fail "cannot make $work"
"$cpack" -G ZIP -C "$config" --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
    fail "cpack -G ZIP failed: $(cat "$work/cpack.log")"
zip=$(ls "$work"/package/lyrafold-*.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || fail "cpack made no zip: $(cat "$work/cpack.log")"
unzip -q "$zip" -d "$work/unpacked" || fail "the zip does not unpack"
top=$(ls "$work/unpacked")
dir=$work/unpacked/$top
[ -f "$dir/lyrafold.exe" ] || fail "the zip holds no $top/lyrafold.exe"
for file in "$src"/examples/*.dat "$src"/examples/*.txt "$src/README.md" "$src/docs/templates.md"; do
    name=$(basename "$file")
    cmp -s "$file" "$dir/$name" || fail "$top/$name in the zip is not $file"
done

cp "$src/examples/service.txt" "$work/prints/" || fail "cannot copy the example print"
cd "$work/prints" || fail "cannot enter $work/prints"
"$@" "$dir/lyrafold.exe" service.txt < /dev/null > out.log 2>&1 || fail "lyrafold.exe service.txt failed: $(cat out.log)"
"$@" "$dir/lyrafold.exe" -c "$src/examples/lyrafold.dat" -o expected.rtf service.txt < /dev/null > /dev/null 2>&1 ||
    fail "lyrafold.exe with -c failed"
cmp -s service.rtf expected.rtf || fail "lyrafold.exe service.txt did not use the lyrafold.dat beside it"
if [ "$linux" != - ]; then
    "$linux" -c "$src/examples/lyrafold.dat" -o linux.rtf service.txt > /dev/null 2>&1 || fail "$linux failed"
    cmp service.rtf linux.rtf || fail "the zip's program and the Linux program wrote different documents"
fi
echo "PASS (zip): $(basename "$zip") holds the program, $(ls "$dir" | grep -c '\.dat$') templates, the prints" \
    "and the documents; lyrafold.exe service.txt used the template beside it ($(wc -c < service.rtf) bytes)"
