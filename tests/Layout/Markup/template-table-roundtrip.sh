#!/bin/sh
# A table filled by insert_rows, written with -o and paginated again, shows
# the pages the fill showed (pdftotext of both): the hidden template row
# stays hidden, and so does one that an empty insert_rows hid.
#   template-table-roundtrip.sh TOP FLOW_RENDER
top=$1
tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools pdftotext
cd "$work" || exit 1
cat >table.json <<'JSON'
{"1": 8, "5": [{"1": 23, "5": [{"1": 16, "143": 2, "145": [4000, 4000], "5": [
  {"1": 17, "5": [{"1": 15, "5": [{"1": 14, "5": [{"1": 7, "4": "Head1"}]}]},
                  {"1": 15, "5": [{"1": 14, "5": [{"1": 7, "4": "Head2"}]}]}]},
  {"1": 17, "5": [{"1": 15, "5": [{"1": 14, "5": [{"1": 33, "Tag": "rows", "5": [{"1": 7, "4": "TemplateA"}]}]}]},
                  {"1": 15, "5": [{"1": 14, "5": [{"1": 7, "4": "TemplateB"}]}]}]},
  {"1": 17, "5": [{"1": 15, "5": [{"1": 14, "5": [{"1": 7, "4": "Foot1"}]}]},
                  {"1": 15, "5": [{"1": 14, "5": [{"1": 7, "4": "Foot2"}]}]}]}
]}]}]}
JSON
echo '{"rows": {"insert_rows": [["a1", "b1"], [{"text": "wide2", "col_span": 2}], ["a3", "b3"]]}}' >rows.json
echo '{"rows": {"insert_rows": []}}' >none.json
for data in rows none; do
    "$tool" --template table.json --data $data.json --paginate -o filled.pdf || exit 1
    "$tool" --template table.json --data $data.json -o filled.json || exit 1
    "$tool" --paginate -o again.pdf filled.json || exit 1
    pdftotext -layout filled.pdf filled.txt && pdftotext -layout again.pdf again.txt || exit 1
    if cmp -s filled.txt again.txt; then
        echo "$data: same pages"
    else
        echo "$data: pages differ"
        diff filled.txt again.txt
    fi
    grep -c Template again.txt
done
