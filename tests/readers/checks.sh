# Sourced by the reader scripts: how a check fails, and how it skips when a
# reader is not installed here (code 77, which CTest counts as skipped). On
# CI a missing reader is a failure, since .ci/run installs them all. Uses
# $check, the name of the check being run.

fail() {
    echo "FAIL ($check): $*"
    exit 1
}
need() { # tool, Debian package
    command -v "$1" >/dev/null 2>&1 && return
    [ "${CI:-}" = true ] && fail "$1 is not installed; .ci/run should have installed $2"
    echo "SKIP ($check): $1 is not installed here (Debian: apt-get install $2); CI installs it"
    exit 77
}
