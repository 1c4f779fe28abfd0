#!/bin/sh
# flow-render --paginate through its front door: plain text of 40
# paragraphs on a small page becomes several pages that qpdf checks, of the
# size asked for, with every word read back by pdftotext in order; the same
# bytes from another folder; the properties form on pages; one-line refusals.
#   flow-render-paginate-smoke.sh TOP FLOW_RENDER
top=$1
tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf pdfinfo pdftotext
data=$top/tests/data/Layout/flow-render
cd "$work" || exit 1
mkdir a b
i=0
while [ $i -lt 40 ]; do
    echo "paragraph $i of plain text that runs over more than one line on the narrow page"
    i=$((i + 1))
done >plain.txt
style='font-family: Liberation Serif; font-size: 11pt'
"$tool" --paginate --rich-text --default-style "$style" --page-size 300 200 --margins 20 20 20 20 \
    -o a/out.pdf plain.txt || { echo "render failed"; exit 1; }
(cd b && "$tool" --paginate --rich-text --default-style "$style" --page-size 300 200 --margins 20 20 20 20 \
    -o out.pdf ../plain.txt) || exit 1
cmp a/out.pdf b/out.pdf || { echo "not the same bytes"; exit 1; }
qpdf --check a/out.pdf >/dev/null || { qpdf --check a/out.pdf; exit 1; }
pages=$(pdfinfo a/out.pdf | sed -n 's/^Pages: *//p')
[ "$pages" -gt 5 ] && echo "pages more than 5"
pdfinfo a/out.pdf | grep -E '^Page size' | tr -s ' '
pdftotext a/out.pdf - | tr -s ' \n\f' '\n\n\n' | grep . >read.txt
tr ' ' '\n' <plain.txt | cmp - read.txt && echo "words in order"
"$tool" --paginate --page-size 200 100 -o json.pdf "$data/kinds.json" && pdfinfo json.pdf | grep -E '^Page size' | tr -s ' '
"$tool" --paginate --page-size 200 100 --margins 100 0 100 0 -o none.pdf "$data/kinds.json" 2>&1
echo "status $? $(test -e none.pdf && echo written || echo absent)"
"$tool" --paginate --page-size 0 100 -o none.pdf "$data/kinds.json" 2>&1 | head -1
"$tool" --paginate -o none.pdf "$data/malformed.json" 2>&1 | sed 's/ at byte.*//'
