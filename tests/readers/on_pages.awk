# awk -f on_pages.awk EXPECTED PDF_LINES
# Finds the items of EXPECTED (expected.awk) in the text lines of a PDF
# (pdf_lines.awk), in order, and checks how the pages cut the songs:
#   - every item is found: titles, tag lines and lyric lines as whole
#     lines (or wrapped over up to three), the header and the credit
#     fields inside a line (or wrapped on to the next);
#   - a stanza (its tag line and lyric lines) stands on one page;
#   - no page holds only credit fields, and none is empty;
#   - with -v fill=F, every page but the last is filled: its text reaches
#     down to F times the page's height.
# Prints each fault, then the number of pages, and ends with status 1 if
# there was a fault.

# norm() is in norm.awk, loaded first.

FNR == NR {
    kind[++items] = substr($0, 1, 1)
    want[items] = norm(substr($0, 2))
    next
}

{
    split($0, f, "\t")
    if (f[2] == "P") { pages = f[1]; height[pages] = f[4]; next }
    if (f[5] > bottom[f[1]]) bottom[f[1]] = f[5]
    page[++lines] = f[1]
    text[lines] = norm(f[6])
}

END {
    at = 1; col = 1; faults = 0
    for (k = 1; k <= items; k++) {
        found = 0
        if (kind[k] == "g") continue
        whole = index("TGZ", kind[k]) > 0
        for (j = at; j <= lines && !found; j++) {
            rest = j == at ? substr(text[j], col) : text[j]
            if (whole) {
                # A line too long for the page may be wrapped over the
                # next lines of the same page.
                joined = text[j]
                for (w = j; (j > at || col == 1) && w - j < 3 && w <= lines && page[w] == page[j]; w++) {
                    if (w > j) joined = joined " " text[w]
                    if (joined == want[k]) { found = 1; at = w + 1; col = 1; break }
                    if (index(want[k], joined " ") != 1) break
                }
            } else if ((p = index(rest, want[k])) > 0) {
                found = 1
                col = (j == at ? col : 1) + p - 1 + length(want[k])
                at = j
            } else if (j < lines && page[j + 1] == page[j] && (p = index(rest " " text[j + 1], want[k])) > 0 && p <= length(rest)) {
                # a field wrapped on to the next line
                found = 1
                col = p + length(want[k]) - length(rest) - 1
                at = j + 1
            }
            if (found) on[k] = page[j]
        }
        if (!found) { printf "not found, or out of order: %s %s\n", kind[k], want[k]; faults++ }
    }
    # A stanza opens at a tag line, or at a song's first lyric line when
    # that is not one; its lyric lines follow. (A tag line given as kind g
    # opens a stanza but is not looked for: the document shows no label.)
    for (k = 1; k <= items; k++) {
        if (kind[k] == "G" || kind[k] == "g" || (kind[k] == "Z" && kind[k - 1] !~ /[GgZ]/)) { first = k; at_page = 0 }
        else if (kind[k] != "Z") continue
        if (!on[k]) continue
        if (!at_page) at_page = on[k]
        else if (on[k] != at_page) {
            printf "the stanza beginning \"%s\" runs from page %d to page %d\n", want[first], at_page, on[k]
            faults++
            at_page = on[k]
        }
    }
    for (k = 1; k <= items; k++) if (on[k]) {
        shown[on[k]] = 1
        if (index("ALc", kind[k]) == 0) body[on[k]] = 1
    }
    for (p = 1; p <= pages; p++) {
        if (!shown[p]) { printf "page %d shows nothing of the print\n", p; faults++ }
        else if (!body[p]) { printf "page %d holds only a credit\n", p; faults++ }
        if (fill && p < pages && bottom[p] < fill * height[p]) {
            printf "page %d is filled only down to %d%% of its height\n", p, 100 * bottom[p] / height[p]
            faults++
        }
    }
    printf "%d pages\n", pages
    exit faults > 0
}
