#!/bin/sh
# scripts/xfdf-merge-render over two small files written here (those of
# xfdf-validate-smoke.sh): every step completes, all three pages are
# rendered and show annotations, and on the annotated file most of what the
# annotations draw comes back (a merge that placed nothing restores none);
# the figures themselves are what the script reports, not checked here.
# Skips (77) without qpdf or pdftoppm; fails instead under CI=true.
#   xfdf-merge-render-smoke.sh SOURCE_DIR XFDF_EXPORT XFDF_MERGE
top=$1 export=$2 merge=$3
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf pdftoppm
for name in annots link; do
    /usr/bin/python3 "$top/tests/Apps/xfdf-smoke-fixtures.py" $name "$work/$name.pdf" || exit 1
done
out=$("$top/scripts/xfdf-merge-render" --export "$export" --merge "$merge" \
      --pdfs "$work/annots.pdf,$work/link.pdf" "$work/run" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "xfdf-merge-render exit $status"; exit 1; }
if echo "$out" | grep -q '^  note: '; then echo "a step failed or left annotations out"; exit 1; fi
echo "$out" | grep -q '^xfdf-merge-render: 2 files (0 failed): 3 pages, 3 with annotations drawn, ' ||
    { echo "not 3 pages with annotations"; exit 1; }
echo "$out" | awk '$1 == "annots" { found = 1; if ($2 != 2 || $8 < 0.5) bad = 1 } END { exit !found || bad }' ||
    { echo "the annotated file's annotations did not come back"; exit 1; }
exit 0
