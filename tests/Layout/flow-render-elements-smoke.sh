#!/bin/sh
# flow-render --elements through its front door: an element stream of two
# pages becomes a PDF that qpdf checks, with the pages' sizes as pdfinfo
# reads them and a path where mutool traces it (layout y runs down from the
# top of the page), the same bytes from another folder, and a one-line
# refusal of a damaged stream; a last page left open is kept.
#   flow-render-elements-smoke.sh TOP FLOW_RENDER
top=$1
tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf pdfinfo mutool
data=$top/tests/data/Layout/flow-render
cd "$work" || exit 1
mkdir a b
"$tool" --elements -o a/out.pdf "$data/elements.json" || { echo "render failed"; exit 1; }
(cd b && "$tool" --elements -o out.pdf "$data/elements.json") || exit 1
cmp a/out.pdf b/out.pdf || { echo "not the same bytes"; exit 1; }
qpdf --check a/out.pdf >/dev/null || { qpdf --check a/out.pdf; exit 1; }
pdfinfo -f 1 -l 2 a/out.pdf | grep -E '^(Pages|Page +[12] size)' | tr -s ' '
# The rectangle at (100, 100) pt from the top left of a 792 pt high page.
mutool trace a/out.pdf 1 | grep -m1 -A1 '<fill_path' | tail -1 | tr -s ' '
# A stream that leaves its last page open still gets that page.
"$tool" --elements -o open.pdf "$data/elements-open.json" && pdfinfo open.pdf | grep -E '^(Pages|Page size)' | tr -s ' '
"$tool" --elements -o bad.pdf "$data/elements-bad.json" 2>&1
echo "status $? $(test -e bad.pdf && echo written || echo absent)"
