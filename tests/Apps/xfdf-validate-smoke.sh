#!/bin/sh
# scripts/xfdf-validate over two small files written here: one whose
# annotations (a note with markup characters, its popup, a square, an ink, a
# highlight; the widget is not exported) the XFDF binding's vocabulary names
# validates; one with a link, which only the export's vocabulary names,
# validates too. Skips (77)
# without xmllint; fails instead under CI=true.
#   xfdf-validate-smoke.sh SOURCE_DIR XFDF_EXPORT XFDF_SCHEMA
top=$1 export=$2 schema=$3
. "$top/tests/Apps/smoke-prelude.sh"
require_tools xmllint
for name in annots link; do
    /usr/bin/python3 "$top/tests/Apps/xfdf-smoke-fixtures.py" $name "$work/$name.pdf" || exit 1
done
out=$("$top/scripts/xfdf-validate" --export "$export" --schema-tool "$schema" \
      --pdfs "$work/annots.pdf,$work/link.pdf" "$work/run" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "xfdf-validate exit $status"; exit 1; }
echo "$out" | grep -q '^annots  *4  *0 ok$' || { echo "the annotated file does not validate"; exit 1; }
echo "$out" | grep -q '^link  *1  *0 ok$' || { echo "the link does not validate"; exit 1; }
echo "$out" | grep -q '^xfdf-validate: 2 files, 2 exported (5 annotations, 0 left out); 2 well-formed for xmllint, 2 read by xml.etree, 2 valid against the schema$' ||
    { echo "wrong totals"; exit 1; }
[ "$(echo "$out" | grep -c '^  *[0-9]*  schema: ')" -eq 0 ] || { echo "a reason is given"; exit 1; }
exit 0
