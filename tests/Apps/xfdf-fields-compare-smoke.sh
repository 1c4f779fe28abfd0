#!/bin/sh
# scripts/xfdf-fields-compare over one small form written here: a text
# field with markup characters, a nested one and one without value beside
# it (left out of our export), a check box, a radio group, a combo box with
# export values, a multi-select list box with two values, a push button and
# a signature field. The export and both pdftk runs complete, seven fields
# are compared and the two that hold no value are set
# aside, and every difference has a known cause (generate_fdf writes an
# empty /V for the list box's array). Skips (77) without qpdf or pdftk;
# fails instead under CI=true.
#   xfdf-fields-compare-smoke.sh SOURCE_DIR XFDF_EXPORT
top=$1 export=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf pdftk
/usr/bin/python3 "$top/tests/Apps/smoke-pdf.py" "$work/form.pdf" <<'PY' || exit 1
{
    1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 9 0 R 10 0 R 11 0 R 13 0 R 14 0 R] "
       "/DA (/Helv 0 Tf 0 g) >> >>",
    2: "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
       "/Annots [4 0 R 5 0 R 7 0 R 8 0 R 9 0 R 10 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>",
    4: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Zo\\353 <&> \"q\") /Rect [50 700 300 720] /P 3 0 R >>",
    5: "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [50 660 70 680] /P 3 0 R "
       "/AP << /N << /Yes 20 0 R /Off 21 0 R >> >> >>",
    6: "<< /FT /Btn /Ff 49152 /T (size) /V /m /Kids [7 0 R 8 0 R] >>",
    7: "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 620 66 636] /P 3 0 R /AS /Off "
       "/AP << /N << /s 20 0 R /Off 21 0 R >> >> >>",
    8: "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [90 620 106 636] /P 3 0 R /AS /m "
       "/AP << /N << /m 20 0 R /Off 21 0 R >> >> >>",
    9: "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (colours) /Opt [(red) (green) (blue)] "
       "/V [(red) (blue)] /I [0 2] /Rect [50 480 250 570] /P 3 0 R >>",
    10: "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (fruit) /Opt [[(a) (Apple)] [(b) (Banana)]] "
        "/V (b) /Rect [50 580 250 600] /P 3 0 R >>",
    11: "<< /T (address) /Kids [12 0 R 15 0 R] >>",
    12: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /Parent 11 0 R /V (Paris) /Rect [50 440 300 460] "
        "/P 3 0 R >>",
    13: "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (send) /Rect [50 380 120 400] /P 3 0 R >>",
    14: "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 0 0] /P 3 0 R >>",
    15: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (zip) /Parent 11 0 R /Rect [50 410 300 430] /P 3 0 R >>",
    20: "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length 15 >>\nstream\n0 0 m 16 16 l S\nendstream",
    21: "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length 0 >>\nstream\n\nendstream",
}
PY
qpdf --check "$work/form.pdf" >/dev/null || { echo "the form fails qpdf --check"; exit 1; }
out=$("$top/scripts/xfdf-fields-compare" --export "$export" --forms "$work/form.pdf" "$work/run" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "xfdf-fields-compare exit $status"; exit 1; }
if echo "$out" | grep -q '^  note: '; then echo "a tool failed or left something out"; exit 1; fi
echo "$out" | grep -q '^xfdf-fields-compare: 1 forms (0 failed, 1 with fields compared): 7 fields, [0-9]* equal, [0-9]* differing; 2 push buttons and signatures set aside$' ||
    { echo "not 7 fields compared and 2 set aside"; exit 1; }
echo "$out" | grep -q 'value differs\|not in ' && { echo "a difference without a known cause"; exit 1; }
echo "$out" | grep -q '^  colours: .*generate_fdf: an empty /V for a multi-item array value$' ||
    { echo "the list box's difference is not the known one"; exit 1; }
grep -q 'name="zip"' "$work/run/files/form/ours.xfdf" && { echo "the field without value was exported"; exit 1; }
exit 0
