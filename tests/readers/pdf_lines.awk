# pdftotext -bbox-layout FILE.pdf - | awk -f pdf_lines.awk
# Writes one line of the PDF's text a line, with where it stands:
#   page <TAB> xMin <TAB> yMin <TAB> xMax <TAB> yMax <TAB> text
# (points from the page's top left corner) and, for every page, a line
#   page <TAB> P <TAB> width <TAB> height
# before the page's text lines. pdftotext makes a line of its own of words
# set in another font (a Korean word in a Latin line): a line that goes on
# right after another, at the same height, is joined to it.
function attr(s, name,    m) {
    if (match(s, name "=\"[^\"]*\"")) {
        m = substr(s, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
        return m + 0
    }
    return 0
}
function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "'", s); gsub(/&#39;/, "'", s); gsub(/&amp;/, "\\&", s)
    return s
}
/<page / { page++; n++; pg[n] = page; kind[n] = "P"; width[n] = attr($0, "width"); height[n] = attr($0, "height") }
/<line / { n++; pg[n] = page; x0[n] = attr($0, "xMin"); y0[n] = attr($0, "yMin"); x1[n] = attr($0, "xMax"); y1[n] = attr($0, "yMax"); text[n] = "" }
/<word / {
    w = $0
    sub(/^[^>]*>/, "", w); sub(/<\/word>.*$/, "", w)
    text[n] = text[n] == "" ? unescape(w) : text[n] " " unescape(w)
}
END {
    for (a = 1; a <= n; a++) {
        if (kind[a] == "P" || gone[a]) continue
        for (joined = 1; joined; ) {
            joined = 0
            for (b = 1; b <= n; b++) {
                if (b == a || kind[b] == "P" || gone[b] || pg[b] != pg[a]) continue
                gap = x0[b] - x1[a]
                mid = (y0[b] + y1[b] - y0[a] - y1[a]) / 2
                if (gap < -1 || gap > 12 || mid < -4 || mid > 4) continue
                text[a] = text[a] (gap > 1 ? " " : "") text[b]
                x1[a] = x1[b]
                if (y0[b] < y0[a]) y0[a] = y0[b]
                if (y1[b] > y1[a]) y1[a] = y1[b]
                gone[b] = joined = 1
            }
        }
    }
    for (a = 1; a <= n; a++) {
        if (kind[a] == "P") printf "%d\tP\t%s\t%s\n", pg[a], width[a], height[a]
        else if (!gone[a]) printf "%d\t%.1f\t%.1f\t%.1f\t%.1f\t%s\n", pg[a], x0[a], y0[a], x1[a], y1[a], text[a]
    }
}
