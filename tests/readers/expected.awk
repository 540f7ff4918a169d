# Reads a Schedule Detail print (carriage returns before line feeds and form
# feeds already turned into plain line ends) and writes what a document made
# from it has to show, one item a line, in the order of the print:
#   S header text   T title   G tag line   Z lyric line
#   A first credit field   L second credit field   c field of the line below
# Empty fields are left out. It follows the print's own rules: up to five
# spaces of indentation are dropped, songs are separated by empty lines, a
# line whose first 20 characters (after that) are spaces opens a page-break
# block, and a line with "Page" at offset 62 is a page footer that takes the
# last lyric line back as the credit line and serves as the field line.

# Widths and places count characters: in a print in UTF-8 a character may
# take several bytes, of which all but the first are 0x80 to 0xBF.
function chars(s) { return length(s) - gsub(/[\200-\277]/, "", s) }
function char_substr(s, from, n,    i, c, start) {
    for (i = 1; i <= length(s); i++) {
        if (substr(s, i, 1) ~ /[\200-\277]/) continue
        if (++c == from) start = i
        if (c == from + n) return substr(s, start, i - start)
    }
    return start ? substr(s, start) : ""
}
function trim(s,    k) {
    for (k = 0; k < 5 && substr(s, 1, 1) == " "; k++) s = substr(s, 2)
    return s
}
function next_line() { return i <= n ? trim(line[i++]) : "" }
function is_tag(s) {
    return tolower(s) ~ /^(verse|chorus|bridge|intro|end|slide|tag)($| [0-9(])/
}
function item(kind, text) { if (text != "") print kind text }
# A field ends at its first run of two spaces.
function field(s,    cut) {
    cut = index(s, "  ")
    return cut ? substr(s, 1, cut - 1) : s
}

{ line[++n] = $0 }

END {
    # The header: the words after "Schedule Detail for Service", up to the
    # line's last period (a template in a text mode keeps the periods
    # inside the header text), less their first three characters.
    h = line[1]
    sub(/^ *[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", h)
    sub(/\.[^.]*$/, "", h)
    item("S", substr(h, 4))

    i = 2
    for (;;) {
        title = ""
        while (i <= n && title == "") title = next_line()
        if (title == "") break
        item("T", title)

        lyrics = 0
        footer = ""
        cur = next_line()
        while (cur != "") {
            if (substr(cur, 1, 20) ~ /^ +$/ && length(cur) >= 20) {
                i++                                   # the line after it
                while (i <= n && trim(line[i]) == "") i++
                i++                                   # the first line after the empty ones
                cur = next_line()
                continue
            }
            if (chars(cur) >= 66 && char_substr(cur, 63, 4) == "Page") {
                footer = cur
                cur = lyrics ? lyric[lyrics--] : ""
                break
            }
            lyric[++lyrics] = cur
            cur = next_line()
        }
        if (footer == "") while (cur == "" && i <= n) cur = next_line()

        for (k = 1; k <= lyrics; k++) item(is_tag(lyric[k]) ? "G" : "Z", lyric[k])

        a = ""; l = ""
        if (chars(cur) <= 19) { l = cur; sub(/^ +/, "", l) }
        else {
            a = field(cur)
            l = substr(cur, length(a) + 1); sub(/^ +/, "", l)
        }
        f = footer != "" ? footer : next_line()
        c = chars(f) <= 19 ? "" : field(f)
        if (c == "") l = ""
        item("A", a); item("L", l); item("c", c)
    }
}
