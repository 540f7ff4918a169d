# Sourced by install.sh and deb.sh: uses an installed program as a new user
# would, from a folder of its own with the program's folder first on PATH.
#
#   use_installed BIN_DIR REFERENCE_PROGRAM SOURCE_DIR WORK_DIR
#
# The outputs are compared with those of the build's own program given the
# templates of the source tree by their paths. Calls fail() on a difference.
use_installed() {
    bin=$1
    reference=$2
    src=$3
    use=$4
    rm -rf "$use" && mkdir -p "$use/run" "$use/expected" "$use/links" || fail "cannot make $use"
    cp "$src/examples/service.txt" "$use/run/" || fail "cannot copy the example print"
    # Each bundled template and the name of its output beside the print.
    named="lyrafold:service.rtf html:service-html.html slides:service-slides.html handout:service-handout.rtf
        large:service-large.rtf plain:service-plain.txt chordpro:service-chordpro.cho"
    (cd "$use/expected" && cp "$src/examples/service.txt" . &&
        "$reference" -c "$src/examples/lyrafold.dat" -o default.rtf service.txt &&
        "$reference" -c "$src/examples/html.dat" -o html.rtf service.txt &&
        for pair in $named; do
            "$reference" -c "$src/examples/${pair%%:*}.dat" -o "${pair%%:*}.out" service.txt || exit 1
        done) > /dev/null 2>&1 ||
        fail "the build's program failed to make the expected outputs"
    cd "$use/run" || fail "cannot enter $use/run"

    # Found through PATH, its argv[0] holds no folder: the default template
    # must come from the install all the same.
    PATH="$bin:$PATH" lyrafold service.txt > out.log 2>&1 || fail "lyrafold service.txt failed: $(cat out.log)"
    cmp -s service.rtf "$use/expected/default.rtf" || fail "lyrafold service.txt did not use the installed lyrafold.dat"
    PATH="$bin:$PATH" lyrafold -c html -o html.rtf service.txt > out.log 2>&1 ||
        fail "lyrafold -c html service.txt failed: $(cat out.log)"
    cmp -s html.rtf "$use/expected/html.rtf" || fail "-c html did not use the installed html.dat"
    # One print through every template by its name, in one folder: each
    # output has a name of its own, and the run's last line names it.
    for pair in $named; do
        template=${pair%%:*} name=${pair#*:}
        PATH="$bin:$PATH" lyrafold -c "$template" service.txt > out.log 2> err.log ||
            fail "lyrafold -c $template service.txt failed: $(cat err.log)"
        [ "$(tail -n 1 err.log)" = "Wrote $name" ] ||
            fail "lyrafold -c $template service.txt should end with Wrote $name, it wrote: $(tail -n 1 err.log)"
    done
    for pair in $named; do
        template=${pair%%:*} name=${pair#*:}
        cmp -s "$name" "$use/expected/$template.out" || fail "$name is not what -c $template writes"
    done
    version=$(PATH="$bin:$PATH" lyrafold --version 2>&1) || fail "lyrafold --version failed: $version"
    [ "$version" = "lyrafold 1.2" ] || fail "lyrafold --version wrote: $version"

    # Through a link in another folder, under another name.
    ln -s "$bin/lyrafold" "$use/links/songsheet" || fail "cannot make a link to the program"
    rm -f service.rtf
    PATH="$use/links:$PATH" songsheet service.txt > out.log 2>&1 || fail "the program through a link failed: $(cat out.log)"
    cmp -s service.rtf "$use/expected/default.rtf" || fail "the program through a link did not use the installed lyrafold.dat"
    cd - > /dev/null || fail "cannot go back"
}
