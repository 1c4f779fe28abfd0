#!/bin/sh
# flow-render --paginate of a document whose header shows "Page N of T" by
# two fields: each page's first line as pdftotext reads it, the page count,
# a reference without its target showing its own text, and the field in the
# structure dump.
#   flow-render-fields-smoke.sh TOP FLOW_RENDER
top=$1
tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools pdfinfo pdftotext
cd "$work" || exit 1
"$tool" --paginate --page-size 300 200 --margins 20 40 20 20 -o fields.pdf \
    "$top/tests/data/Layout/flow-render/fields.json" || { echo "render failed"; exit 1; }
pages=$(pdfinfo fields.pdf | sed -n 's/^Pages: *//p')
echo "pages $pages"
n=1
while [ "$n" -le "$pages" ]; do
    pdftotext -f "$n" -l "$n" fields.pdf - | grep -m 1 .
    n=$((n + 1))
done
pdftotext -f 1 -l 1 fields.pdf - | grep -c 'see section two first'
"$tool" --dump-tree "$top/tests/data/Layout/flow-render/fields.json" | grep -A 2 '"Type": "Field"' | tr -s ' '
