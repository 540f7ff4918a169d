# pdftotext -bbox-layout FILE.pdf - | awk -f pdf_lines.awk
# Writes one line of the PDF's text a line, with where it stands:
#   page <TAB> xMin <TAB> yMin <TAB> xMax <TAB> yMax <TAB> text
# (points from the page's top left corner) and, for every page, a line
#   page <TAB> P <TAB> width <TAB> height
# before the page's text lines.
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
/<page / { page++; printf "%d\tP\t%s\t%s\n", page, attr($0, "width"), attr($0, "height") }
/<line / { x0 = attr($0, "xMin"); y0 = attr($0, "yMin"); x1 = attr($0, "xMax"); y1 = attr($0, "yMax"); text = "" }
/<word / {
    w = $0
    sub(/^[^>]*>/, "", w); sub(/<\/word>.*$/, "", w)
    text = text == "" ? unescape(w) : text " " unescape(w)
}
/<\/line>/ { printf "%d\t%.1f\t%.1f\t%.1f\t%.1f\t%s\n", page, x0, y0, x1, y1, text }
