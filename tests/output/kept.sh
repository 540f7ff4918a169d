#!/usr/bin/env bash
# The old output stays until the new one is whole: a run that fails for any
# reason (a bad template, a print that fails to open or to be read, codes
# that multiply without end, an interrupt, a write that fails part way, a
# full disk, a folder where no file can be made) leaves the existing output
# byte for byte as it was and its folder holding nothing new. And what a
# successful run keeps: the output's permission bits, the links that lead to
# it, devices and FIFOs written directly.
#   kept.sh PROGRAM WORKDIR
set -u
prog=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
# Background jobs of their own process group, with SIGINT not ignored.
set -m

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A print of $1 songs, about 330 bytes each.
make_print() {
  awk -v n="$1" 'BEGIN {
    printf "Schedule Detail for the -- Evening.\r\n\r\n"
    for (i = 1; i <= n; i++) {
      printf "     Song %d\r\n     first line of song %d\r\n     Verse 1\r\n", i, i
      printf "     a line of the verse, long enough to fill the output soon %d\r\n", i
      printf "     another line of the verse, long enough as well\r\n\r\n"
      printf "     Author %d  Licence\r\n     Copyright 2026 by someone\r\n\r\n\r\n", i
    }
  }'
}

printf '%%Schedule\n%%C\n%%\\\n%%Song\n# %%T\n%%s\n%%\\\n%%Stanza\n%%z\n%%\\\n' >t.dat
make_print 3000 >big.txt
make_print 2 >small.txt
printf 'Schedule Detail a b c.\r\n' >header.txt
# The template of tests/cases/runaway.case: each section names the next one
# three times, twenty levels deep.
{
  printf '%%Schedule\nstart %%D\n%%\\\n'
  prev=D
  for s in E F G H I J K M N O P Q R U V W X Y Z; do
    printf '%%%s\n%%%s%%%s%%%s\n%%\\\n' "$prev" "$s" "$s" "$s"
    prev=$s
  done
  printf '%%Z\n\n%%\\\n'
} >runaway.dat
printf '%%PDF-1.7\n%%\xe2\xe3\xcf\xd3\n1 0 obj\n' >refused.pdf
printf 'a good sheet from an earlier run\r\n\x00\xff\r\n' >old.rtf

# A folder d holding the old output out.rtf (and the files the case names).
fresh() {
  rm -rf d
  mkdir d
  cp old.rtf d/out.rtf
  for f in "$@"; do cp "$f" d/; done
  before=$(ls -A d)
}

# The old output as it was, and nothing new beside it.
check_kept() {
  cmp -s d/out.rtf old.rtf || fail "$1: the old output changed"
  [ "$(ls -A d)" = "$before" ] || fail "$1: the folder now holds: $(ls -A d | tr '\n' ' ')"
}

# run NAME EXIT STDERR-PART ARGS...: one failing run, in d.
run() {
  name=$1 want=$2 says=$3
  shift 3
  (cd d && "$prog" "$@" >../stdout 2>../stderr)
  got=$?
  [ "$got" = "$want" ] || fail "$name: exit $got, expected $want"
  grep -qF -- "$says" stderr || fail "$name: the error stream lacks \"$says\": $(cat stderr)"
  check_kept "$name"
}

echo "== failures leave the old output as it was"
fresh t.dat small.txt
run "a template that fails to open" 12 "Configuration file none.dat failed to open" -c none.dat -o out.rtf small.txt
fresh t.dat
run "a print that fails to open" 12 "Input file none.txt failed to open" -c t.dat -o out.rtf none.txt
fresh t.dat
run "a print that cannot be read" 12 "Input file /proc/self/mem could not be read" -c t.dat -o out.rtf /proc/self/mem
fresh runaway.dat header.txt
run "codes that multiply without end" 12 "Template codes multiply without end" -c runaway.dat -o out.rtf header.txt
fresh t.dat refused.pdf
run "a refused print" 12 "refused.pdf is a PDF document, not a Schedule Detail print" -c t.dat -o out.rtf refused.pdf
fresh t.dat big.txt
# A file size limit far below the output (in blocks of 512 or 1024 bytes).
(cd d && ulimit -f 40 && exec "$prog" -c t.dat -o out.rtf big.txt >../stdout 2>../stderr)
got=$?
[ "$got" = 12 ] || fail "a write that fails part way: exit $got, expected 12"
grep -qF "File too large" stderr || fail "a write that fails part way: $(cat stderr)"
check_kept "a write that fails part way"

echo "== interrupted runs leave the old output as it was"
# The print comes through a FIFO that stays open: the run stops, its output
# written in part, until the signal comes.
for sig in INT TERM HUP; do
  fresh t.dat
  mkfifo d/print
  before=$(ls -A d)
  { cat big.txt; sleep 30; } >d/print &
  writer=$!
  (cd d && exec "$prog" -c t.dat -o out.rtf print >../stdout 2>../stderr) &
  pid=$!
  started=
  for _ in $(seq 400); do
    for t in d/.out.rtf.lyrafold-*; do [ -s "$t" ] && started=$t; done
    [ -n "$started" ] && break
    sleep 0.02
  done
  [ -n "$started" ] || fail "SIG$sig: no output written after 8 s"
  kill -s "$sig" "$pid"
  wait "$pid"
  got=$?
  kill -- -"$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  want=$((128 + $(kill -l "$sig")))
  [ "$got" = "$want" ] || fail "SIG$sig: exit $got, expected $want (ended by the signal)"
  check_kept "SIG$sig"
done

echo "== what a run keeps"
fresh t.dat small.txt
chmod 640 d/out.rtf
(cd d && "$prog" -c t.dat -o out.rtf small.txt 2>/dev/null) || fail "mode: the run failed"
[ "$(stat -c %a d/out.rtf)" = 640 ] || fail "mode: an existing output's bits became $(stat -c %a d/out.rtf)"
grep -q "# Song 2" d/out.rtf || fail "mode: the output was not written"
rm d/out.rtf
(cd d && umask 027 && "$prog" -c t.dat -o out.rtf small.txt 2>/dev/null) || fail "umask: the run failed"
[ "$(stat -c %a d/out.rtf)" = 640 ] || fail "umask: a new output's bits are $(stat -c %a d/out.rtf), not 640"

# A link to a link to the file in another folder: the links stay, the file
# is replaced, no new file is left in either folder.
fresh t.dat small.txt
mkdir d/real
mv d/out.rtf d/real/sheet.rtf
ln -s real/sheet.rtf d/middle.rtf
ln -s middle.rtf d/out.rtf
(cd d && "$prog" -c t.dat -o out.rtf small.txt 2>/dev/null) || fail "link: the run failed"
[ -L d/out.rtf ] && [ -L d/middle.rtf ] || fail "link: a link was replaced"
grep -q "# Song 2" d/real/sheet.rtf || fail "link: the file linked to was not written"
[ "$(ls -A d/real)" = sheet.rtf ] || fail "link: the file's folder holds: $(ls -A d/real | tr '\n' ' ')"
[ "$(ls -A d | tr '\n' ' ')" = "middle.rtf out.rtf real small.txt t.dat " ] || fail "link: the folder holds: $(ls -A d | tr '\n' ' ')"
# A failing run through the same links leaves the file linked to alone.
cp d/real/sheet.rtf linked.rtf
(cd d && "$prog" -c t.dat -o out.rtf none.txt 2>/dev/null)
cmp -s d/real/sheet.rtf linked.rtf || fail "link: a failing run changed the file linked to"

# Outputs that are not regular files are written directly, as they were.
(cd d && "$prog" -c t.dat -o /dev/null small.txt 2>/dev/null) || fail "/dev/null: the run failed"
mkfifo d/out.fifo
cat d/out.fifo >fifo.out &
reader=$!
(cd d && "$prog" -c t.dat -o out.fifo small.txt 2>/dev/null) || fail "FIFO: the run failed"
wait "$reader"
grep -q "# Song 2" fifo.out || fail "FIFO: the reader did not get the output"
[ -p d/out.fifo ] || fail "FIFO: it is no longer a FIFO"

echo "== a read-only folder and a full disk"
# Root may write in a folder it cannot write by its bits: a read-only mount
# (in a mount namespace of the test's own) is what refuses everyone.
cat >inside.sh <<'INNER'
set -u
prog=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir -p ro full
mount -t tmpfs -o size=1m tmpfs ro || exit 3
cp old.rtf ro/out.rtf
cp t.dat small.txt ro/
mount -o remount,ro ro || exit 3
(cd ro && "$prog" -c t.dat -o out.rtf small.txt >../stdout 2>../stderr)
got=$?
[ "$got" = 12 ] || fail "read-only folder: exit $got, expected 12"
full_path=$(cd ro && pwd -P)
printf 'Fatal: Output file out.rtf failed to open\nFatal: no new file can be made in the folder %s: Read-only file system\n' \
  "$full_path" | cmp -s - stderr || fail "read-only folder: the error stream is: $(cat stderr)"
cmp -s ro/out.rtf old.rtf || fail "read-only folder: the old output changed"
[ "$(ls -A ro | tr '\n' ' ')" = "out.rtf small.txt t.dat " ] || fail "read-only folder holds: $(ls -A ro)"
# A disk of 64 kB, the old output on it and room for less than the new one.
mount -t tmpfs -o size=64k tmpfs full || exit 3
cp old.rtf full/out.rtf
"$prog" -c t.dat -o full/out.rtf big.txt >stdout 2>stderr
got=$?
[ "$got" = 12 ] || fail "full disk: exit $got, expected 12"
grep -qF "No space left on device" stderr || fail "full disk: the error stream is: $(cat stderr)"
cmp -s full/out.rtf old.rtf || fail "full disk: the old output changed"
[ "$(ls -A full)" = out.rtf ] || fail "full disk: the disk holds: $(ls -A full)"
exit "$failures"
INNER
ns=
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then ns="unshare -m"
elif unshare -rm true 2>/dev/null; then ns="unshare -rm"
fi
if [ -z "$ns" ]; then
  echo "SKIP: no mount namespace can be made here (unshare): the read-only folder and the full disk are not tried"
else
  $ns bash inside.sh "$prog"
  got=$?
  if [ "$got" = 3 ]; then
    echo "SKIP: no tmpfs can be mounted here: the read-only folder and the full disk are not tried"
  else
    failures=$((failures + got))
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
