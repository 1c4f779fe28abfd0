#!/bin/sh
# text-dump over tests/data/Apps/flipped-pages.pdf: ten pages of plain text
# with 0.02 % of the file's bits flipped (a fixed seed), so that some page
# objects, content streams and strings are damaged. Every page on which
# pdftotext reads text either has text of ours or is reported: an X record
# and one line "text-dump: page N: ..." on standard error, and the status
# is 3. text-search over the same file names the same pages on standard
# error, with status 3. Skips (77) without pdftotext; fails instead under
# CI=true.
#   text-dump-damaged-smoke.sh SOURCE_DIR TEXT_DUMP TEXT_SEARCH
top=$1 dump=$2 search=$3
. "$top/tests/Apps/smoke-prelude.sh"
require_tools pdftotext
pdf="$top/tests/data/Apps/flipped-pages.pdf"
"$dump" "$pdf" >"$work/out" 2>"$work/err"
status=$?
pages=$(awk -F '\t' '$1 == "F" { print $3 }' "$work/out")
[ -n "$pages" ] || { echo "no F record (status $status)"; cat "$work/err"; exit 1; }
failed=0
n=1
while [ "$n" -le "$pages" ]; do
    if [ -n "$(pdftotext -q -f "$n" -l "$n" "$pdf" - | tr -d ' \n\f')" ]; then
        words=$(awk -F '\t' -v n="$n" '$1 == "P" { p = $2 } $1 == "W" && p == n { c++ } END { print c + 0 }' "$work/out")
        told=$(awk -F '\t' -v n="$n" '$1 == "P" { p = $2 } $1 == "X" && p == n { c++ } END { print c + 0 }' "$work/out")
        if [ "$words" -eq 0 ] && { [ "$told" -eq 0 ] || ! grep -q "^text-dump: page $n: " "$work/err"; }; then
            echo "page $n: pdftotext reads text, ours has none and says nothing"
            failed=1
        fi
    fi
    n=$((n + 1))
done
if grep -q '^X' "$work/out"; then
    [ "$status" -eq 3 ] || { echo "pages reported, yet status $status"; failed=1; }
fi
[ "$(grep -c '' "$work/err")" -eq "$(grep -c '^X' "$work/out")" ] || {
    echo "stderr lines and X records differ:"; cat "$work/err"; failed=1; }
"$search" "$pdf" the >/dev/null 2>"$work/search-err"
search_status=$?
sed -n 's/^text-dump: \(page [0-9]*\):.*/\1/p' "$work/err" >"$work/dump-pages"
sed -n 's/^text-search: \(page [0-9]*\):.*/\1/p' "$work/search-err" >"$work/search-pages"
cmp -s "$work/dump-pages" "$work/search-pages" || {
    echo "text-search names other pages:"; cat "$work/search-err"; failed=1; }
if [ -s "$work/dump-pages" ]; then
    [ "$search_status" -eq 3 ] || { echo "text-search: pages reported, yet status $search_status"; failed=1; }
fi
[ "$failed" -eq 0 ] && echo "text-dump and text-search tell every page they cannot read"
exit "$failed"
