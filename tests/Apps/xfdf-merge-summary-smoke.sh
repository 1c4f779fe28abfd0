#!/bin/sh
# xfdf-merge's summary over a small two-page file written here: an XFDF
# that replaces one annotation, adds two, deletes one, and names a page and
# a field the file does not have. The summary counts each annotation
# placed, replaced or deleted once, and what was not applied is counted
# and named on standard error; pikepdf sees the annotations where the
# summary says. Skips (77) without qpdf or pikepdf; fails instead under CI=true.
#   xfdf-merge-summary-smoke.sh SOURCE_DIR XFDF_MERGE
top=$1 merge=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf
/usr/bin/python3 -c 'import pikepdf' 2>/dev/null || missing pikepdf
/usr/bin/python3 "$top/tests/Apps/smoke-pdf.py" "$work/in.pdf" <<'PY' || exit 1
{
    1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>",
    2: "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 7 0 R] >>",
    4: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R] >>",
    5: "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [100 500 200 560] /P 3 0 R >>",
    6: "<< /Type /Annot /Subtype /Circle /NM (gone) /Rect [10 10 40 40] /P 4 0 R >>",
    7: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 400 300 420] /P 3 0 R >>",
}
PY
cat > "$work/in.xfdf" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<xfdf xmlns="http://ns.adobe.com/xfdf/"><fields><field name="name"><value>v</value></field>
<field name="no.such"><value>x</value></field></fields>
<annots><square page="0" name="sq" rect="1,1,2,2"/><circle page="0" name="c1" rect="1,1,2,2"/>
<circle page="1" name="c2" rect="1,1,2,2"/><circle page="4" name="far" rect="1,1,2,2"/></annots>
<delete><id>gone</id></delete></xfdf>
XML
"$merge" "$work/in.pdf" "$work/in.xfdf" "$work/out.pdf" >"$work/out.txt" 2>"$work/err.txt"
status=$?
fail=0
[ $status -eq 0 ] || { echo "status $status"; fail=1; }
expect() {
    grep -qxF "$2" "$work/$1" || { echo "no line \"$2\" in:"; cat "$work/$1"; fail=1; }
}
expect out.txt "fields changed 1, places changed 4, not applied 2"
expect err.txt "xfdf-merge: $work/in.xfdf: no field \"no.such\" in the document; its value is not applied"
expect err.txt "xfdf-merge: $work/in.xfdf: annotation \"far\" is for page 5, the document has 2; it is not placed"
# Page 1: the square (replaced), the widget and c1; page 2: c2 alone.
counts=$(/usr/bin/python3 -c '
import sys, pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    print(" ".join(str(len(p.obj.get("/Annots", []))) for p in pdf.pages))' "$work/out.pdf")
[ "$counts" = "3 1" ] || { echo "annotations per page: $counts"; fail=1; }
exit $fail
