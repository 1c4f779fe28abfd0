#!/bin/sh
# text-search with a regular expression that backtracks without end on the
# first page of a file written here (twelve lines of 60 "a" and a "b", as
# pdftotext reads them): the search stops there and says so, naming the
# page, in its X record and on standard error, with status 4; the second
# page is not searched. Skips (77) without pdftotext; fails instead under
# CI=true.
#   text-search-stopped-smoke.sh SOURCE_DIR TEXT_SEARCH
top=$1 search=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools pdftotext
run=$(printf 'a%.0s' $(seq 60))
content="BT /F1 8 Tf 10 TL 40 750 Td"
for i in $(seq 12); do content="$content ($run) '"; done
content="$content (b) ' ET"
/usr/bin/python3 "$top/tests/Apps/smoke-pdf.py" "$work/long.pdf" <<PY || exit 1
{
    1: "<< /Type /Catalog /Pages 2 0 R >>",
    2: "<< /Type /Pages /Count 2 /Kids [3 0 R 6 0 R] /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> >>",
    3: "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
    4: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    5: "<< /Length ${#content} >>\nstream\n$content\nendstream",
    6: "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
    7: "<< /Length 33 >>\nstream\nBT /F1 8 Tf 40 750 Td (aaa) Tj ET\nendstream",
}
PY
[ "$(pdftotext -f 1 -l 1 "$work/long.pdf" - | grep -c "^$run\$")" = 12 ] || { echo "fixture: not twelve runs"; exit 1; }
"$search" --mode 0x1 "$work/long.pdf" '(a+)+$' >"$work/out" 2>"$work/err"
status=$?
stopped="Regular expression too complex for page 1: the search stopped there"
fail=0
[ "$status" = 4 ] || { echo "status $status, expected 4"; fail=1; }
[ "$(head -1 "$work/out")" = "$(printf 'X\t%s' "$stopped")" ] || { echo "no X record: $(cat "$work/out")"; fail=1; }
grep -q "^M" "$work/out" && { echo "a match was reported"; fail=1; }
[ "$(cat "$work/err")" = "text-search: $work/long.pdf: $stopped" ] || { echo "standard error: $(cat "$work/err")"; fail=1; }
[ $fail = 0 ] && echo "search stopped at page 1 and said so"
exit $fail
