#!/bin/sh
# flow-render --template through its front door: a letter whose name and
# lines and a Markdown note come from the data, read back by pdftotext; the filled document
# keeps its tags; bad data and malformed JSON are one line each.
#   template-smoke.sh TOP FLOW_RENDER
top=$1
tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools pdftotext
cd "$work" || exit 1
cat >letter.json <<'JSON'
{"1": 8, "5": [{"1": 23, "5": [
  {"1": 14, "5": [{"1": 7, "4": "Dear "}, {"1": 33, "Tag": "name", "5": [{"1": 7, "4": "NAME"}]}, {"1": 7, "4": ","}]},
  {"1": 14, "5": [{"1": 33, "Tag": "lines", "5": [{"1": 7, "4": "LINES"}]}]},
  {"1": 14, "5": [{"1": 33, "Tag": "note", "5": [{"1": 7, "4": "NOTE"}]}]},
  {"1": 14, "5": [{"1": 33, "Tag": "absent", "5": [{"1": 7, "4": ""}]}]}
]}]}
JSON
echo '{"name": "Ada Lovelace", "lines": {"text_lines": ["the second line", "and the third"]},
      "note": {"markdown": "written *in* **Markdown**"}}' >data.json
echo '{"name": 12}' >bad-data.json
echo '{"name": ' >malformed-data.json
"$tool" --template letter.json --data data.json --paginate -o letter.pdf || exit 1
pdftotext letter.pdf - | tr -d "\f" | grep .
"$tool" --template letter.json --data data.json -o filled.json && grep -o '"Tag": "name"' filled.json
"$tool" --template letter.json --data bad-data.json --dump-tree 2>&1
echo "status $?"
"$tool" --template letter.json --data malformed-data.json --dump-tree 2>&1
echo "status $?"
"$tool" --template letter.json --dump-tree 2>&1
echo "status $?"
