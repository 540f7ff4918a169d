#!/usr/bin/env python3
"""Every character of a multilingual print reaches the document intact.

    multilingual.py READER PROGRAM SOURCE_DIR WORK_DIR

Converts examples/hymns.txt and its twins (UTF-8 with a byte-order mark,
Windows-1252, UTF-16 LE and BE; tests/make_twins.py writes them) with every
bundled template whose text mode READER can read, reads each document back
with that reader, and checks, after Unicode NFC on both sides:
  - every title, lyric line and credit field of the print arrives whole and
    in the print's order (the header text too, where the template shows
    it), and
  - nothing else appears: whatever is left once they are taken out is
    either the template's own text, as the same reader shows it for the
    ASCII print examples/service.txt, a tag line of the print, or text the
    template file itself holds.
What the document must show is taken from the print itself, read the way
lyrafold reads a print in a text mode.

READER is one of
  soffice   LibreOffice headless, text export       (rtf templates)
  pandoc    pandoc's RTF reader                      (rtf templates)
  unrtf     unrtf --text                             (rtf templates)
  chromium  headless Chromium, the DOM after scripts (html templates)
  xmllint   libxml2's HTML parser                    (html templates)
  text      the document as it is                    (text templates)
  chordpro  chordsheetjs's ChordProParser (npm, in tests/readers; chordpro.js
            writes what it read)                     (chordpro templates)

A reader that is not installed skips the test (exit code 77) with a
message, except in CI (CI=true), where .ci/run installs the readers and a
missing one is a failure.
"""
import glob
import html.parser
import os
import re
import shutil
import subprocess
import sys
import unicodedata

READERS = {
    "soffice": ("rtf", "soffice", "libreoffice-writer-nogui"),
    "pandoc": ("rtf", "pandoc", "pandoc"),
    "unrtf": ("rtf", "unrtf", "unrtf"),
    "chromium": ("html", "chromium", "chromium"),
    "xmllint": ("html", "xmllint", "libxml2-utils"),
    "text": ("text", None, None),
    "chordpro": ("chordpro", "node", "nodejs"),
}
EXTENSION = {"rtf": "rtf", "html": "html", "text": "txt", "chordpro": "cho"}
HERE = os.path.dirname(os.path.abspath(__file__))

reader = ""


def fail(message):
    print("FAIL (%s): %s" % (reader, message))
    sys.exit(1)


# --- What the print holds ------------------------------------------------

def decode(data):
    """The print's text as lyrafold decodes it in a text mode."""
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    lines = []
    for line in data.split(b"\n"):
        try:
            lines.append(line.decode("utf-8"))
        except UnicodeDecodeError:
            lines.append(line.decode("cp1252", "replace"))
    return "\n".join(lines)


TAG = re.compile(r"(verse|chorus|bridge|intro|end|slide|tag)( [0-9(]|$)", re.I)


def items_of(text):
    """What a document made from the print must show, in the print's order,
    as (kind, text): S header, T title, G tag line, Z lyric line, A and L
    the credit line's fields, c the field of the line after it. Empty
    fields are left out. Widths and positions count characters."""
    text = text.replace("\r\n", "\n").replace("\f", "\n")
    raw = text.split("\n")
    out = []

    def item(kind, value):
        if value != "":
            out.append((kind, value))

    def trim(s):
        k = 0
        while k < 5 and s[k:k + 1] == " ":
            k += 1
        return s[k:]

    # The header: after four words, from the first character that is not a
    # space up to the last period of the line where the first period stands,
    # less its first three characters.
    words = re.match(r"\s*(\S+\s+){4} *", text)
    start = words.end() if words else len(text)
    first = text.find(".", start)
    if first < 0:
        header, i = text[start:], len(raw)
    else:
        line_end = text.find("\n", first)
        if line_end < 0:
            line_end = len(text)
        header = text[start:text.rfind(".", 0, line_end)]
        i = text.count("\n", 0, first) + 1  # the line after the header's
    item("S", header[3:])
    n = len(raw)

    def next_line():
        nonlocal i
        if i < n:
            i += 1
            return trim(raw[i - 1])
        return ""

    while True:
        title = ""
        while i < n and title == "":
            title = next_line()
        if title == "":
            break
        item("T", title)
        lyrics, footer = [], None
        cur = next_line()
        while cur != "":
            if len(cur) >= 20 and cur[:20].strip(" ") == "":
                i += 1  # the line after it
                while i < n and trim(raw[i]) == "":
                    i += 1
                i += 1  # the first line after the empty ones
                cur = next_line()
                continue
            if len(cur) >= 66 and cur[62:66] == "Page":
                footer = cur
                cur = lyrics.pop() if lyrics else ""
                break
            lyrics.append(cur)
            cur = next_line()
        if footer is None:
            while cur == "" and i < n:
                cur = next_line()
        for line in lyrics:
            item("G" if TAG.match(line) else "Z", line)
        if len(cur) <= 19:
            author, licence = "", cur.lstrip(" ")
        else:
            cut = cur.find("  ")
            author = cur if cut < 0 else cur[:cut]
            licence = cur[len(author):].lstrip(" ")
        f = footer if footer is not None else next_line()
        copyright = "" if len(f) <= 19 else (f if f.find("  ") < 0 else f[:f.find("  ")])
        if copyright == "":
            licence = ""
        item("A", author)
        item("L", licence)
        item("c", copyright)
    return out


# --- What a reader shows -------------------------------------------------

def as_read(value):
    """A text of the print as the reader can show it at best. pandoc's RTF
    reader takes each half of a UTF-16 surrogate pair, RTF's way of writing
    a character above U+FFFF, as a character of its own, and shows two
    replacement characters for it."""
    if reader == "pandoc":
        return re.sub("[\U00010000-\U0010FFFF]", "\ufffd\ufffd", value)
    return value


def norm(s):
    s = unicodedata.normalize("NFC", s)
    return re.sub(r"\s+", " ", s).strip()


class TextOfPage(html.parser.HTMLParser):
    """The text of an HTML page (its title and its body), a line for each
    block."""
    BLOCKS = {"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "section", "article",
              "header", "footer", "tr", "table", "ul", "ol", "dd", "dt", "blockquote", "main", "aside",
              "nav", "figure", "figcaption", "hr", "pre"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.skip, self.in_body = [], 0, False

    def handle_starttag(self, tag, attrs):
        if tag in ("body", "title"):
            self.in_body = True
        if tag == "title":
            self.parts.append("\n")
        if tag in ("script", "style", "template"):
            self.skip += 1
        if tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_body = False
            self.parts.append("\n")
        if tag in ("script", "style", "template") and self.skip:
            self.skip -= 1
        if tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_data(self, data):
        if self.in_body and not self.skip:
            self.parts.append(data)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, **kw)


def read_documents(paths, work):
    """The text the reader shows for each document, by path."""
    texts = {}
    if reader == "soffice":
        # One LibreOffice for all of them, with a profile of its own.
        outdir = os.path.join(work, "soffice")
        os.makedirs(outdir, exist_ok=True)
        profile = "file://" + os.path.join(work, "soffice-profile")
        r = run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                 "--convert-to", "txt:Text (encoded):UTF8", "--outdir", outdir] + paths, timeout=600)
        for p in paths:
            out = os.path.join(outdir, os.path.splitext(os.path.basename(p))[0] + ".txt")
            if not os.path.exists(out):
                texts[p] = None  # LibreOffice could not load it
                continue
            with open(out, "rb") as f:
                texts[p] = f.read().decode("utf-8").lstrip("\ufeff")
        return texts
    for p in paths:
        if reader == "pandoc":
            r = run(["pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", p])
        elif reader == "unrtf":
            # Its HTML, since its text output is in Latin-1 and drops the
            # characters that has not.
            r = run(["unrtf", "--html", p])
        elif reader == "chromium":
            profile = os.path.join(work, "chromium-profile")
            shutil.rmtree(profile, ignore_errors=True)
            args = ["chromium", "--headless", "--disable-gpu", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + profile, "--dump-dom", "file://" + os.path.abspath(p)]
            if os.geteuid() == 0:
                args.insert(1, "--no-sandbox")
            r = run(args, timeout=120)
        elif reader == "xmllint":
            # The page as libxml2 parses it, written out again in UTF-8.
            r = run(["xmllint", "--html", "--encode", "UTF-8", p])
        elif reader == "chordpro":
            # What the parser found, an item a line with its kind before
            # it; anything a songbook should not hold is on its error
            # stream, and counts as a failure to read.
            r = run(["node", os.path.join(HERE, "chordpro.js"), p])
            if r.returncode == 0 and r.stderr:
                r.returncode = 1
        else:
            with open(p, "rb") as f:
                texts[p] = f.read().decode("utf-8").replace("\r\n", "\n")
            continue
        if r.returncode != 0:
            print("%s could not read %s (code %d): %s" % (reader, p, r.returncode,
                                                           r.stderr.decode("utf-8", "replace").strip()))
            texts[p] = None
            continue
        out = r.stdout.decode("utf-8", "replace")
        if reader == "unrtf":
            # unrtf hands on each half of a UTF-16 surrogate pair (RTF's
            # way of writing a character above U+FFFF) as a reference of
            # its own: the two are one character.
            out = re.sub(r"&#(5[5-6]\d\d\d);&#(5[6-7]\d\d\d);",
                         lambda m: "&#%d;" % (0x10000 + ((int(m.group(1)) - 0xD800) << 10)
                                               + int(m.group(2)) - 0xDC00)
                         if 0xD800 <= int(m.group(1)) < 0xDC00 <= int(m.group(2)) < 0xE000 else m.group(0), out)
        if reader == "chordpro":
            out = re.sub(r"(?m)^(G[-VCB?]|[TZALc])", "", out)
        if reader == "pandoc":
            # A table of one cell a stanza is drawn as a grid: its lines
            # are the cell's lines.
            out = re.sub(r"(?m)^\+[-=+]*\+$", "", out)
            out = re.sub(r"(?m)^\| (.*) \|$", r"\1", out)
        if reader in ("chromium", "xmllint", "unrtf"):
            page = TextOfPage()
            page.feed(out)
            out = "".join(page.parts)
        texts[p] = out
    return texts


# --- The comparison ------------------------------------------------------

def core(token):
    return token.strip(".,;:!?()[]{}<>\"'|/=*+-_#&")


def check(items, text):
    """Finds the items in text; returns the problems and the tokens left
    over. Titles and lyric lines must stand in the print's order, the lyric
    lines as whole lines; a song's credit fields anywhere between its title
    and the next song's, the header anywhere. Tag lines may stand anywhere,
    or nowhere."""
    if text is None:
        return ["the reader could not read the document"], []
    lines = [norm(line) for line in text.split("\n")]
    lines = [line for line in lines if line]
    taken = [[False] * len(line) for line in lines]
    problems = []

    def take(j, p, n):
        for k in range(p, p + n):
            taken[j][k] = True

    def find(want, lo, hi):
        """The first place of want in lines lo to hi - 1 not taken yet."""
        for j in range(lo, hi):
            p = lines[j].find(want)
            while p >= 0:
                if not any(taken[j][p:p + len(want)]):
                    return j, p
                p = lines[j].find(want, p + 1)
        return None

    # Titles and lyric lines, in order; where each song starts.
    starts = []
    at, col = 0, 0
    for kind, value in items:
        if kind not in "TZ":
            continue
        want = norm(value)
        found = False
        for j in range(at, len(lines)):
            if kind == "Z":
                if (j > at or col == 0) and lines[j] == want and not any(taken[j]):
                    found, at, col = True, j + 1, 0
                    take(j, 0, len(want))
                    break
            else:
                p = lines[j].find(want, col if j == at else 0)
                if p >= 0:
                    found, at, col = True, j, p + len(want)
                    take(j, p, len(want))
                    starts.append(j)
                    break
        if not found:
            problems.append("missing, or out of order: %s %s" % (kind, want))
            if kind == "T":
                starts.append(at)
    # The credit fields of each song, within the song; the header anywhere.
    song = -1
    for kind, value in items:
        if kind == "T":
            song += 1
        if kind not in "SALc":
            continue
        lo, hi = 0, len(lines)
        if kind != "S" and song >= 0:
            lo = starts[song]
            hi = starts[song + 1] + 1 if song + 1 < len(starts) else len(lines)
        want = norm(value)
        place = find(want, lo, hi)
        if place is None:
            problems.append("missing: %s %s" % (kind, want))
        else:
            take(place[0], place[1], len(want))
    leftover = []
    for line, mask in zip(lines, taken):
        rest = "".join(" " if t else c for c, t in zip(line, mask))
        leftover += rest.split()
    return problems, leftover


def mode_of(template_path):
    with open(template_path, "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            m = re.match(r"%!text\s+(\S+)", line)
            if m:
                return m.group(1).lower()
    return "raw"


def main():
    global reader
    if len(sys.argv) != 5 or sys.argv[1] not in READERS:
        sys.exit(__doc__)
    reader, program, src, work = sys.argv[1:5]
    work = os.path.join(os.path.abspath(work), reader)
    fmt, tool, package = READERS[reader]
    if tool and not shutil.which(tool):
        if os.environ.get("CI") == "true":
            fail("%s is not installed; .ci/run should have installed %s" % (tool, package))
        print("SKIP (%s): %s is not installed here (Debian: apt-get install %s); CI installs it" % (reader, tool, package))
        sys.exit(77)
    if reader == "chordpro" and not os.path.isdir(os.path.join(HERE, "node_modules", "chordsheetjs")):
        if os.environ.get("CI") == "true":
            fail("chordsheetjs is not installed; .ci/run should have installed it")
        print("SKIP (chordpro): chordsheetjs is not installed here (npm ci --prefix tests/readers); CI installs it")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    templates = [t for t in sorted(glob.glob(os.path.join(src, "examples", "*.dat"))) if mode_of(t) == fmt]
    if not templates:
        fail("no bundled template in %s mode" % fmt)

    prints = os.path.join(work, "prints")
    r = run([sys.executable, os.path.join(src, "tests", "make_twins.py"), prints])
    if r.returncode != 0:
        fail("make_twins.py: %s" % r.stderr.decode("utf-8", "replace"))
    hymns = [os.path.join(src, "examples", "hymns.txt")] + sorted(glob.glob(os.path.join(prints, "*.txt")))
    service = os.path.join(src, "examples", "service.txt")

    # Every template converts every print; the error stream holds the
    # titles, decoded, then the line that names the output, and nothing else.
    docs = {}
    for t in templates:
        tname = os.path.splitext(os.path.basename(t))[0]
        for p in [service] + hymns:
            pname = os.path.splitext(os.path.basename(p))[0]
            out = os.path.join(work, "%s-%s.%s" % (tname, pname, EXTENSION[fmt]))
            r = run([program, "-c", t, "-o", out, p])
            with open(p, "rb") as f:
                items = items_of(decode(f.read()))
            titles = "".join(v + "\n" for k, v in items if k == "T") + "Wrote " + out + "\n"
            err = r.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
            problems = []
            if r.returncode != 0:
                problems.append("lyrafold ended with code %d" % r.returncode)
            if err != titles:
                problems.append("the error stream should hold the titles and the Wrote line only, it holds: %s" % err.replace("\n", " | "))
            docs[out] = (t, p, items, problems)

    texts = read_documents(sorted(docs), work)

    failed = 0
    for t in templates:
        with open(t, "rb") as f:
            template_text = unicodedata.normalize("NFC", f.read().decode("utf-8", "replace"))
        bodies = re.sub(r"(?m)^%(Schedule|Song|Line|Stanza|Verse|Chorus|Bridge|Intro|End|Slide|Tag|!.*)[ \t]*$",
                        "", template_text)
        if fmt == "chordpro":
            # A comment line is for whoever opens the file, not for readers.
            bodies = re.sub(r"(?m)^#.*$", "", bodies)
        uses = set(re.findall(r"%([SALc])", bodies))
        tname = os.path.splitext(os.path.basename(t))[0]

        def wanted(items):
            return [(k, as_read(v)) for k, v in items if k in "TZG" or k in uses]

        base = os.path.join(work, "%s-service.%s" % (tname, EXTENSION[fmt]))
        # The template's own text as this reader shows it: what is left of
        # the ASCII print's document once the print's items are taken out.
        problems, furniture = check(wanted(docs[base][2]), texts[base])
        problems = docs[base][3] + problems
        if problems:
            failed += 1
            print("%s on service.txt:" % os.path.basename(t))
            for problem in problems:
                print("  " + problem)
        furniture = set(furniture) | set(core(token) for token in furniture)
        for p in hymns:
            doc = os.path.join(work, "%s-%s.%s" % (tname, os.path.splitext(os.path.basename(p))[0],
                                                   EXTENSION[fmt]))
            want = wanted(docs[doc][2])
            problems, leftover = check(want, texts[doc])
            problems = docs[doc][3] + problems
            # The print's own words may come again (a title atop every
            # page, a tag line); anything else must be the template's.
            words = set(core(w) for _, v in want for w in norm(v).split(" "))
            strange = [token for token in leftover
                       if not (token in furniture or token in template_text or core(token) in words
                               or core(token) in furniture or core(token).isdigit() or core(token) == "")]
            if strange:
                problems.append("text that is neither the print's nor the template's: %s" % " ".join(strange[:20]))
            name = "%s on %s" % (os.path.basename(t), os.path.basename(p))
            if problems:
                failed += 1
                print("%s:" % name)
                for problem in problems:
                    print("  " + problem)
            else:
                print("%s: %d items intact" % (name, sum(1 for k, _ in want if k != "G")))
    if failed:
        fail("%d documents do not show the print as it is" % failed)
    print("PASS (%s)" % reader)


if __name__ == "__main__":
    main()
