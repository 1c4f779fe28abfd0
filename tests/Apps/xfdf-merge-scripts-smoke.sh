#!/bin/sh
# xfdf-merge --scripts over a small scripted form written here: a merged
# value feeds a calculated field, a validation refuses a value, and a
# refreshed appearance shows a format script's text. Without --scripts
# the same merge runs no script. pdftk reads the saved values, pdftotext
# the appearances, qpdf checks the file. Skips (77) without them; fails
# instead under CI=true.
#   xfdf-merge-scripts-smoke.sh SOURCE_DIR XFDF_MERGE
top=$1 merge=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf pdftk pdftotext
/usr/bin/python3 "$top/tests/Apps/smoke-pdf.py" "$work/in.pdf" <<'PY' || exit 1
{
    1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /CO [7 0 R] "
       "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 4 0 R >> >> >> >>",
    2: "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>",
    4: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    5: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [50 700 250 720] /P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
    6: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (2) /Rect [50 650 250 670] /P 3 0 R "
       "/DA (/Helv 12 Tf 0 g) >>",
    7: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (sum) /Rect [50 600 250 620] /P 3 0 R /DA (/Helv 12 Tf 0 g) "
       "/AA << /C << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", [\"a\", \"b\"]\\);) >> >> >>",
    8: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (v) /V (old) /Rect [50 550 250 570] /P 3 0 R "
       "/DA (/Helv 12 Tf 0 g) /AA << /V << /S /JavaScript "
       "/JS (if \\(Number\\(event.value\\) > 10\\) event.rc = false;) >> >> >>",
    9: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [50 500 250 520] /P 3 0 R /DA (/Helv 12 Tf 0 g) "
       "/AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"$\", true\\);) >> >> >>",
}
PY
cat > "$work/in.xfdf" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<xfdf xmlns="http://ns.adobe.com/xfdf/"><fields><field name="a"><value>4</value></field>
<field name="v"><value>99</value></field><field name="f"><value>1234.5</value></field></fields></xfdf>
XML
fail=0
values() {
    pdftk "$1" dump_data_fields_utf8 | awk '/^FieldName: /{n=substr($0,12)} /^FieldValue: /{print n "=" substr($0,13)}' |
        sort | tr '\n' ' '
}
for mode in scripts plain; do
    flag=
    [ $mode = scripts ] && flag=--scripts
    out="$work/$mode.pdf"
    "$merge" $flag --refresh "$work/in.pdf" "$work/in.xfdf" "$out" >"$work/$mode.txt" 2>&1 ||
        { echo "$mode: status $?"; cat "$work/$mode.txt"; fail=1; continue; }
    qpdf --check "$out" >/dev/null 2>&1 || { echo "$mode: qpdf --check fails"; fail=1; }
    got=$(values "$out")
    if [ $mode = scripts ]; then
        want="a=4 b=2 f=1234.5 sum=6 v=old "
    else
        want="a=4 b=2 f=1234.5 v=99 "
    fi
    [ "$got" = "$want" ] || { echo "$mode: values \"$got\", not \"$want\""; fail=1; }
    if [ $mode = scripts ]; then
        pdftotext "$out" - | grep -qF '$1,234.50' || { echo "scripts: no formatted text"; fail=1; }
        grep -qxF "fields changed 4, places changed 0, not applied 0" "$work/$mode.txt" ||
            { echo "scripts: summary"; cat "$work/$mode.txt"; fail=1; }
    fi
done
exit $fail
