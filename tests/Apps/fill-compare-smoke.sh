#!/bin/sh
# scripts/fill-compare over two of its cases with the annot-appearances
# given: every field of the fixture is scored against qpdf's and pdftk's
# appearances, our files pass qpdf --check and the tool runs clean. The
# scores themselves are what the script reports, not checked here.
# Skips (77) without its tools; fails instead under CI=true.
#   fill-compare-smoke.sh SOURCE_DIR ANNOT_APPEARANCES
top=$1 tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
/usr/bin/python3 -c 'import pikepdf, numpy, PIL' 2>/dev/null || missing "python3-pikepdf, python3-numpy or python3-pil"
corpus=${KZR_CORPUS_DIR:-$top/../shared/corpus}
[ -e "${KZR_FIDELITY:-$corpus/../tools/fidelity/fidelity}" ] || missing "the fidelity tool (KZR_FIDELITY)"
require_tools pdftoppm pdftotext qpdf pdftk
out=$("$top/scripts/fill-compare" --tool "$tool" --cases basic,states "$work/run" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "fill-compare exit $status"; exit 1; }
echo "$out" | grep -q '^fill-compare: 16 fields in 2 cases' || { echo "not 16 fields in 2 cases"; exit 1; }
if echo "$out" | grep -q '^  note: '; then echo "a tool failed or our file fails qpdf --check"; exit 1; fi
# Every row has both scores.
rows=$(awk -F'\t' 'NR > 1 && $3 != "" && $4 != ""' "$work/run/fill.tsv" | wc -l)
[ "$rows" -eq 16 ] || { echo "$rows of 16 rows scored"; exit 1; }
exit 0
