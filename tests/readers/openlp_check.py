#!/usr/bin/python3
"""OpenLyrics files of a print, imported by OpenLP, hold the print's songs.

    openlp_check.py PRINT FILE...   check FILE... against the songs of PRINT
                                    (a FOLDER: its files *.xml)
    openlp_check.py quirks          check what OpenLP does with the mistakes
                                    the files must never make
    openlp_check.py lyrafold PROGRAM SRC WORK
                                    the files PROGRAM writes with
                                    openlyrics.dat for both example prints
                                    and every encoding twin of hymns.txt,
                                    checked so (and by xmllint), into a ZIP
                                    too; the folder's other files left alone
    openlp_check.py chordpro PROGRAM SRC WORK
                                    chordpro.dat's songbook of hymns.txt
                                    through OpenLP's ChordPro importer

Each FILE is named by its song's number in the print ("02 Il est né, le
divin Enfant.xml"). All are imported through OpenLP's own OpenLyrics importer
(openlp_import.py), and for every song the check asks, after Unicode NFC on
both sides:
  - it is stored once, from its file, with no importer error or warning;
  - its title is the print's; its authors are the names of the print's
    author field (separated there by ";"; OpenLP gives a song without any
    "Author Unknown"); its copyright is the print's copyright field, and
    the licence after it in parentheses;
  - its verse order, each name replaced by that verse's lines, gives the
    print's stanzas in the print's order: every line of each (OpenLP drops
    the spaces around a line), a Slide as a further part of the stanza
    before it (OpenLP's "[---]" between the parts), stanzas without words
    left out;
  - every stored verse is named in the order, and no two verses share a name.
The print is read by multilingual.py's reader of prints.

Exits with 77 when OpenLP is not installed (openlp_import.py says how to
install it), except in CI (CI=true), where that is a failure.
"""
import os
import re
import sys
import tempfile
import unicodedata
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import openlp_import  # noqa: E402
from multilingual import decode, items_of  # noqa: E402

TAG = re.compile(r"(verse|chorus|bridge|intro|end|slide|tag)\b", re.I)
failures = []


def nfc(text):
    return unicodedata.normalize("NFC", text)


def fail(what):
    failures.append(what)


def print_songs(path):
    """The songs of a print: title, authors, copyright, and the stanzas as
    they must arrive, each a list of parts, each a list of lines."""
    songs = []
    for kind, text in items_of(decode(Path(path).read_bytes())):
        text = nfc(text)
        if kind == "T":
            songs.append({"title": text, "A": "", "L": "", "c": "", "stanzas": []})
            tag = None
            continue
        if not songs:
            continue  # the header
        song = songs[-1]
        stanzas = song["stanzas"]
        if kind == "G":
            # A tag line followed at once by another opens no stanza.
            tag = TAG.match(text).group(1).lower()
            if stanzas and stanzas[-1]["open"]:
                stanzas.pop()
            if tag == "slide" and stanzas:
                stanzas[-1]["parts"].append([])
                stanzas[-1]["open"] = True
            else:
                stanzas.append({"parts": [[]], "open": True})
        elif kind == "Z":
            if not stanzas:
                stanzas.append({"parts": [[]], "open": True})
            stanzas[-1]["parts"][-1].append(text.strip())
            stanzas[-1]["open"] = False
        else:
            song[kind] = text
    for song in songs:
        song["authors"] = [a.strip() for a in song["A"].split(";") if a.strip()] or ["Author Unknown"]
        song["copyright"] = song["c"] + (" ({})".format(song["L"]) if song["L"] else "")
        # Parts without words: a Slide's tag line with nothing after it.
        song["stanzas"] = [[p for p in s["parts"] if any(p)] for s in song["stanzas"]]
        song["stanzas"] = [s for s in song["stanzas"] if s]
    return songs


def as_parts(lines):
    parts = [[]]
    for line in lines:
        if line == "[---]":
            parts.append([])
        else:
            parts[-1].append(nfc(line))
    return parts


def check_song(name, want, got):
    for field in ("title", "authors", "copyright"):
        have = [nfc(a) for a in got[field]] if field == "authors" else nfc(got[field])
        if have != want[field]:
            fail("{}: {} is {!r}, the print has {!r}".format(name, field, have, want[field]))
    verses = {}
    for verse in got["verses"]:
        if verse["name"] in verses:
            fail("{}: two verses named {}".format(name, verse["name"]))
        verses[verse["name"]] = as_parts(verse["lines"])
    order = got["verse_order"].split()
    for verse in verses:
        if verse not in order:
            fail("{}: verse {} is not in the order {!r}".format(name, verse, got["verse_order"]))
    sung = []
    for entry in order:
        if entry not in verses:
            fail("{}: the order names {}, which it has no verse of".format(name, entry))
        sung.append(verses.get(entry))
    if sung != want["stanzas"]:
        at = next((i for i, (a, b) in enumerate(zip(sung, want["stanzas"])) if a != b),
                  min(len(sung), len(want["stanzas"])))
        fail("{}: the order {!r} sings {} stanzas, the print {}; stanza {} is\n  {!r}\nin the print\n  {!r}".format(
            name, got["verse_order"], len(sung), len(want["stanzas"]), at + 1,
            sung[at] if at < len(sung) else None,
            want["stanzas"][at] if at < len(want["stanzas"]) else None))


def check_print(print_path, files):
    songs = print_songs(print_path)
    result = openlp_import.import_files("openlyrics", files, Path(tempfile.mkdtemp(prefix="openlp-check-")))
    for message in result["errors"] + result["warnings"]:
        fail("OpenLP: " + message)
    for path in files:
        name = os.path.basename(path)
        number = re.match(r"\d+ ", name)
        if not number or not 1 <= int(number.group()) <= len(songs):
            fail("{}: the name has no song number of the print".format(name))
            continue
        stored = [s for s in result["songs"] if s["file"] == path]
        if len(stored) != 1:
            fail("{}: {} songs stored".format(name, len(stored)))
            continue
        check_song(name, songs[int(number.group()) - 1], stored[0])
    print("{} files of {}: {} songs checked".format(len(files), os.path.basename(print_path), len(files)))


HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<song xmlns="http://openlyrics.info/namespace/2009/song"'
        ' version="0.9" createdIn="lyrafold" modifiedDate="2027-01-03T09:30:00"><properties>')
# What OpenLP does with the mistakes a file must not make: (file, what it
# stores, whether it reports an error). A stored song is (title, authors,
# verse order, verses).
QUIRKS = [
    ("an unescaped & is a syntax error and stores nothing",
     HEAD + '<titles><title>A & B</title></titles></properties>'
     '<lyrics><verse name="v1"><lines>x</lines></verse></lyrics></song>', [], True),
    ("a song without a title throws",
     HEAD + '</properties><lyrics><verse name="v1"><lines>x</lines></verse></lyrics></song>', [], True),
    ("verses of one name are merged, their names lowercased, but not in the order; the spaces before a line"
     " and at the end of the last are dropped",
     HEAD + '<titles><title>T</title></titles><verseOrder>c C1 v1</verseOrder></properties><lyrics>'
     '<verse name="c"><lines>a</lines></verse><verse name="C1"><lines>b</lines></verse>'
     '<verse name="v1"><lines>  c  <br/>\n   d</lines></verse></lyrics></song>',
     [("T", ["Author Unknown"], "c1 C1 v1", [("c1", ["a", "b"]), ("v1", ["c  ", "d"])])], False),
    ("a part letter is dropped from the name but kept in the order, as is a name of no verse",
     HEAD + '<titles><title>T</title></titles><verseOrder>v1a v1b x9</verseOrder></properties><lyrics>'
     '<verse name="v1a"><lines>a</lines></verse><verse name="v1b"><lines>b</lines></verse></lyrics></song>',
     [("T", ["Author Unknown"], "v1a v1b x9", [("v1", ["a"]), ("v1", ["b"])])], False),
]


def check_quirks():
    folder = Path(tempfile.mkdtemp(prefix="openlp-quirks-"))
    for n, (what, text, stored, error) in enumerate(QUIRKS):
        path = folder / "{}.xml".format(n)
        path.write_text(text, encoding="utf-8")
        result = openlp_import.import_files("openlyrics", [str(path)], folder / str(n))
        got = [(s["title"], s["authors"], s["verse_order"], [(v["name"], v["lines"]) for v in s["verses"]])
               for s in result["songs"]]
        if got != stored or bool(result["errors"]) != error:
            fail("{}: OpenLP stored {!r}, errors {!r}".format(what, got, result["errors"]))
    print("{} quirks checked".format(len(QUIRKS)))


def run(argv, **kw):
    import subprocess
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def song_files(program, template, print_path, out):
    """Runs PROGRAM; the files it wrote, after checking its messages."""
    r = run([program, "-c", template, "-o", out, print_path])
    err = r.stderr.decode("utf-8", "replace").replace("\r", "")
    if r.returncode != 0 or "Warning" in err or "Fatal" in err:
        fail("lyrafold -c {} {}: code {}: {}".format(template, print_path, r.returncode, err))
        return []
    files = sorted(str(p) for p in Path(out).glob("*.xml")) if os.path.isdir(out) else []
    last = err.rstrip("\n").split("\n")[-1]
    if last != "Wrote {} songs to {}/".format(len(files), out):
        fail("{}: the last line is {!r}, with {} files".format(print_path, last, len(files)))
    return files


def check_lyrafold(program, src, work):
    import shutil
    import zipfile
    work = Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    template = os.path.join(src, "examples", "openlyrics.dat")
    r = run([sys.executable, os.path.join(src, "tests", "make_twins.py"), str(work / "twins")])
    if r.returncode != 0:
        fail("make_twins.py: " + r.stderr.decode("utf-8", "replace"))
    prints = [os.path.join(src, "examples", p) for p in ("service.txt", "hymns.txt")]
    prints += sorted(str(p) for p in (work / "twins").glob("*.txt"))
    xmllint = shutil.which("xmllint")
    if not xmllint:
        fail("xmllint is not installed here (apt-get install libxml2-utils)")
    for print_path in prints:
        out = str(work / (Path(print_path).stem + "-openlyrics"))
        files = song_files(program, template, print_path, out)
        if not files:
            fail("{}: no file written".format(print_path))
            continue
        if xmllint:
            r = run([xmllint, "--noout"] + files)
            if r.returncode != 0:
                fail("xmllint: " + r.stderr.decode("utf-8", "replace"))
        check_print(print_path, files)

    # The folder named by default, beside the print; a file of it that the
    # run does not write stays, the songs' files are written again whole.
    shutil.copy(os.path.join(src, "examples", "hymns.txt"), work / "hymns.txt")
    folder = work / "hymns-openlyrics"
    (folder / "notes.txt").write_text("kept")
    first = sorted(folder.glob("*.xml"))[0]
    first.write_text("last week")
    r = run([program, "-c", template, "hymns.txt"], cwd=str(work))
    if r.returncode != 0 or (folder / "notes.txt").read_text() != "kept" or first.read_text().startswith("last"):
        fail("a second run into hymns-openlyrics/: code {}, {}".format(r.returncode, r.stderr))
    if len(list(folder.glob("*.xml"))) != 8:
        fail("hymns-openlyrics/ holds {} songs, not 8".format(len(list(folder.glob("*.xml")))))
    # A run that fails writes none of its files: a template whose codes
    # multiply without end.
    endless = work / "endless.dat"
    names = "BDEFGHIJKMOPQRUVWXYZ"
    levels = "".join("%{0}\n%{1}%{1}\n%\\\n".format(a, b) for a, b in zip(names, names[1:]))
    endless.write_text("%!text xml\n%!song-files xml\n%Schedule\n%C\n%\\\n%Song\n%B\n%\\\n" + levels)
    before = {p.name: p.read_bytes() for p in folder.iterdir()}
    r = run([program, "-c", str(endless), "-o", str(folder), "hymns.txt"], cwd=str(work))
    after = {p.name: p.read_bytes() for p in folder.iterdir()}
    if r.returncode == 0 or before != after:
        fail("a run that fails changed hymns-openlyrics/ (code {})".format(r.returncode))
    # Nor does one whose third file cannot be written (a folder holds its
    # name): the two before it, written already, are not put in place, and
    # no new file is left behind.
    third = sorted(p.name for p in folder.glob("*.xml"))[2]
    (folder / third).unlink()
    (folder / third).mkdir()
    (folder / sorted(before)[0]).write_text("last week")
    before = {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}
    r = run([program, "-c", template, "-o", str(folder), "hymns.txt"], cwd=str(work))
    after = {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}
    if r.returncode == 0 or before != after or b"Fatal: Output file" not in r.stderr:
        fail("a run that cannot write its third file changed hymns-openlyrics/ (code {}, {!r})".format(
            r.returncode, r.stderr[-200:]))
    (folder / third).rmdir()

    # The same files in one ZIP.
    zipped = work / "hymns.zip"
    r = run([program, "-c", template, "-o", str(zipped), "hymns.txt"], cwd=str(work),
            env=dict(os.environ, SOURCE_DATE_EPOCH="1798968600"))
    again = run([program, "-c", template, "-o", str(work / "again"), "hymns.txt"], cwd=str(work),
                env=dict(os.environ, SOURCE_DATE_EPOCH="1798968600"))
    if r.returncode != 0 or again.returncode != 0:
        fail("the ZIP: code {}, {}".format(r.returncode, r.stderr))
    else:
        with zipfile.ZipFile(str(zipped)) as z:
            if z.testzip() is not None:
                fail("hymns.zip: a file is damaged")
            got = {i.filename: z.read(i) for i in z.infolist()}
        want = {p.name: p.read_bytes() for p in (work / "again").iterdir()}
        if got != want:
            fail("hymns.zip holds {}, the folder {}".format(sorted(got), sorted(want)))
    print("openlyrics.dat: {} prints checked, the folder kept, the ZIP the folder's".format(len(prints)))


def check_chordpro(program, src, work):
    """chordpro.dat's songbook of hymns.txt, through ChordProImport: every
    song arrives, with its title and every lyric line of the print."""
    work = Path(work)
    work.mkdir(parents=True, exist_ok=True)
    print_path = os.path.join(src, "examples", "hymns.txt")
    book = work / "hymns.cho"
    r = run([program, "-c", os.path.join(src, "examples", "chordpro.dat"), "-o", str(book), print_path])
    if r.returncode != 0:
        fail("chordpro.dat: code {}: {}".format(r.returncode, r.stderr))
        return
    result = openlp_import.import_files("chordpro", [str(book)], Path(tempfile.mkdtemp(prefix="openlp-chordpro-")))
    for message in result["errors"] + result["warnings"]:
        fail("OpenLP: " + message)
    songs = print_songs(print_path)
    stored = result["songs"]

    def plain(text):
        # What OpenLP's reader changes: the template's escapes stay, curly
        # quotes become straight ones.
        for a, b in (("\\{", "{"), ("\\}", "}"), ("\\\\", "\\"), ("’", "'"), ("‘", "'"), ("“", '"'), ("”", '"')):
            text = text.replace(a, b)
        return nfc(text).strip()

    if [plain(s["title"]) for s in stored] != [plain(s["title"]) for s in songs]:
        fail("the titles stored are {!r}".format([s["title"] for s in stored]))
    for want, got in zip(songs, stored):
        lines = [plain(line) for v in got["verses"] for line in v["lines"]]
        missing = [line for stanza in want["stanzas"] for part in stanza for line in part if plain(line) not in lines]
        if missing:
            fail("{}: the lines {!r} did not arrive".format(want["title"], missing))
    print("chordpro.dat: {} songs of hymns.txt arrived in OpenLP".format(len(stored)))


def main(argv):
    try:
        import openlp.plugins.songs.lib.importers.openlyrics  # noqa: F401
    except ImportError:
        in_ci = os.environ.get("CI") == "true"
        print(("FAIL" if in_ci else "SKIP") + ": OpenLP is not installed here (" + openlp_import.INSTALL + ")")
        return 1 if in_ci else 77
    if argv[1:] == ["quirks"]:
        check_quirks()
    elif len(argv) == 5 and argv[1] in ("lyrafold", "chordpro"):
        (check_lyrafold if argv[1] == "lyrafold" else check_chordpro)(*argv[2:])
    elif len(argv) >= 3:
        files = argv[2:]
        if len(files) == 1 and os.path.isdir(files[0]):
            files = sorted(str(p) for p in Path(files[0]).glob("*.xml"))
        check_print(argv[1], files)
    else:
        sys.stderr.write(__doc__)
        return 2
    for what in failures:
        print("FAIL: " + what)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
