#!/usr/bin/env python3
"""Writes the twins of a UTF-8 print as other editors save it.

    tests/make_twins.py OUTDIR [PRINT]

PRINT (examples/hymns.txt by default) is written to OUTDIR as
NAME-utf8bom.txt (UTF-8 with a byte-order mark), NAME-utf16le.txt and
NAME-utf16be.txt (UTF-16 with its byte-order mark, as Notepad saves
"Unicode"; the line ends are UTF-16 too) and NAME-cp1252.txt (Windows-1252).

Windows-1252 cannot hold every character, so its twin holds the lines that
code page can: a song whose title it cannot hold goes whole (its lyrics and
its credit lines), any other line it cannot hold goes alone, and a tag line
whose stanza lost every line goes with it. The twin is still a well-formed
print, and what it holds is what a reader of its output must find.
"""
import os
import re
import sys

TAG = re.compile(r" {5}(verse|chorus|bridge|intro|end|slide|tag)( [0-9(].*)?$", re.I)


def fits(line):
    try:
        line.encode("cp1252")
        return True
    except UnicodeEncodeError:
        return False


def cp1252_lines(lines):
    """The lines of the Windows-1252 twin (each without its CR LF)."""
    # Blocks of non-empty lines, separated by empty ones; the first block
    # is the header.
    blocks, cur = [], []
    for line in lines:
        if line == "":
            blocks.append(cur)
            cur = []
        else:
            cur.append(line)
    blocks.append(cur)

    kept = []
    i = 0
    while i < len(blocks):
        block = blocks[i]
        if i > 0 and block and not fits(block[0]):
            # A song whose title does not fit. When its lyrics end at an
            # empty line, its credit lines are the next block.
            ends_at_footer = "\f" in block[-1] or block[-1][62 + 5:66 + 5] == "Page"
            i += 1 if ends_at_footer else 2
            continue
        kept.append([line for line in block if fits(line)])
        i += 1

    out = []
    for n, block in enumerate(kept):
        if n:
            out.append("")
        for k, line in enumerate(block):
            nxt = block[k + 1] if k + 1 < len(block) else None
            if TAG.match(line) and (nxt is None or TAG.match(nxt)):
                continue
            out.append(line)
    return out


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    outdir = sys.argv[1]
    src = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples", "hymns.txt")
    name = os.path.splitext(os.path.basename(src))[0]
    with open(src, "rb") as f:
        text = f.read().decode("utf-8")
    os.makedirs(outdir, exist_ok=True)

    def write(suffix, data):
        with open(os.path.join(outdir, "%s-%s.txt" % (name, suffix)), "wb") as f:
            f.write(data)

    write("utf8bom", b"\xef\xbb\xbf" + text.encode("utf-8"))
    write("utf16le", b"\xff\xfe" + text.encode("utf-16-le"))
    write("utf16be", b"\xfe\xff" + text.encode("utf-16-be"))
    lines = text.split("\r\n")
    last = lines.pop() if lines and lines[-1] == "" else None
    cp = "\r\n".join(cp1252_lines(lines)) + ("\r\n" if last is not None else "")
    write("cp1252", cp.encode("cp1252"))


if __name__ == "__main__":
    main()
