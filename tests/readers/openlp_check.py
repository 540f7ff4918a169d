#!/usr/bin/python3
"""OpenLyrics files of a print, imported by OpenLP, hold the print's songs.

    openlp_check.py PRINT FILE...   check FILE... against the songs of PRINT
                                    (a FOLDER: its files *.xml)
    openlp_check.py quirks          check what OpenLP does with the mistakes
                                    the files must never make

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


def main(argv):
    try:
        import openlp.plugins.songs.lib.importers.openlyrics  # noqa: F401
    except ImportError:
        in_ci = os.environ.get("CI") == "true"
        print(("FAIL" if in_ci else "SKIP") + ": OpenLP is not installed here (" + openlp_import.INSTALL + ")")
        return 1 if in_ci else 77
    if argv[1:] == ["quirks"]:
        check_quirks()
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
