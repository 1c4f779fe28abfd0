# Sourced by the smoke scripts of tests/Apps after they set top:
#   missing WHAT           skips (77) naming what is missing; fails under CI=true
#   require_tools TOOL...  missing for the first tool not on the path
#   work                   a scratch folder, removed when the script exits
missing() {
    echo "missing: $1" >&2
    [ "$CI" = true ] && exit 1
    exit 77
}
require_tools() {
    for t in "$@"; do
        command -v "$t" >/dev/null 2>&1 || missing "$t"
    done
}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
