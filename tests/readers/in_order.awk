# awk -v kinds=TZ -v parts=ALc -f in_order.awk EXPECTED TEXT
# Checks that TEXT (what a reader extracted from a document) shows the items
# of EXPECTED (written by expected.awk) in their order. Items whose kind is in
# `kinds` must each be a whole line of TEXT; those whose kind is in `parts`
# may stand inside a line, as the credit fields do. Runs of blanks count as
# one space, and blanks at either end of a line do not count. Prints each
# item that is missing and ends with status 1 if there was one.

# norm() is in norm.awk, loaded first.

FNR == NR {
    kind = substr($0, 1, 1)
    if (index(kinds, kind)) whole[++items] = 1
    else if (index(parts, kind)) whole[++items] = 0
    else next
    want[items] = norm(substr($0, 2))
    what[items] = kind
    next
}

{ text[++lines] = norm($0) }

END {
    at = 1; col = 1; missing = 0
    for (k = 1; k <= items; k++) {
        found = 0
        for (j = at; j <= lines && !found; j++) {
            rest = j == at ? substr(text[j], col) : text[j]
            if (whole[k]) {
                if ((j > at || col == 1) && text[j] == want[k]) { found = 1; at = j + 1; col = 1 }
            } else if ((p = index(rest, want[k])) > 0) {
                found = 1
                col = (j == at ? col : 1) + p - 1 + length(want[k])
                at = j
            }
        }
        if (!found) {
            printf "missing, or out of order: %s %s\n", what[k], want[k]
            missing++
        }
    }
    printf "%d of %d items found in order\n", items - missing, items
    exit missing > 0
}
