# norm(s): s with every run of blanks as one space and none at either end,
# as the reader checks compare lines. Loaded before the check that uses it:
#   awk -f norm.awk -f CHECK.awk ...

function norm(s) {
    gsub(/[ \t\r]+/, " ", s)
    sub(/^ /, "", s)
    sub(/ $/, "", s)
    return s
}
