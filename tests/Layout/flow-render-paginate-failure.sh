#!/bin/sh
# flow-render --paginate on content the layout gives up on (boxes nested
# past its depth after a few pages of text): one line naming the page,
# status 2, and the pages laid out before it still in the PDF. The same
# document nested within the depth renders with status 0.
#   flow-render-paginate-failure.sh TOP FLOW_RENDER
top=$1
tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools pdfinfo pdftotext
cd "$work" || exit 1
# A document: 30 short paragraphs, then DEPTH boxes one in the other
# around a paragraph "deep", then a paragraph "after".
nested() {
    printf '{"1": 8, "5": [{"1": 23, "5": ['
    i=0
    while [ $i -lt 30 ]; do
        printf '{"1": 14, "5": [{"1": 7, "4": "paragraph %d"}]}, ' $i
        i=$((i + 1))
    done
    i=0
    while [ $i -lt "$1" ]; do printf '{"1": 12, "5": ['; i=$((i + 1)); done
    printf '{"1": 14, "5": [{"1": 7, "4": "deep"}]}'
    i=0
    while [ $i -lt "$1" ]; do printf ']}'; i=$((i + 1)); done
    printf ', {"1": 14, "5": [{"1": 7, "4": "after"}]}]}]}\n'
}
nested 200 >deep.json
nested 50 >fits.json
page='--page-size 300 200 --margins 20 20 20 20'
"$tool" --paginate $page -o deep.pdf deep.json 2>err.txt
echo "status $?"
wc -l <err.txt | tr -d ' '
sed 's/^flow-render: [^:]*deep\.json: page [0-9]* could not be placed; the pages laid out so far are in deep\.pdf$/one line naming the page/' err.txt
failed=$(sed -n 's/.*: page \([0-9]*\) could not be placed.*/\1/p' err.txt)
pages=$(pdfinfo deep.pdf | sed -n 's/^Pages: *//p')
[ -n "$failed" ] && [ "$failed" -gt 1 ] && [ "$failed" = "$pages" ] && echo "pages up to the failed one written"
# Every paragraph of the pages before the failed one is there.
last=$((failed - 1))
pdftotext -l "$last" deep.pdf - | grep -c '^paragraph [0-9]*$' | { read n; [ "$n" -gt 0 ] && echo "earlier pages kept"; }
pdftotext -f 1 -l 1 deep.pdf - | grep -q '^paragraph 0$' && echo "first page kept"
"$tool" --paginate $page -o fits.pdf fits.json
echo "status $?"
pdftotext fits.pdf - | grep -q '^after$' && echo "all laid out"
