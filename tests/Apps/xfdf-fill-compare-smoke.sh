#!/bin/sh
# scripts/xfdf-fill-compare over one small form written here: a text field,
# a nested one, a check box, a radio group of three, a combo box with
# export values, a multi-select list box and a push button. Every run of
# both importers completes, our files pass qpdf --check, and every field
# is compared in every XFDF file; the counts of equal fields are what the
# script reports, not checked here. Skips (77) without qpdf or pdftk; fails
# instead under CI=true.
#   xfdf-fill-compare-smoke.sh SOURCE_DIR XFDF_MERGE
top=$1 tool=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf pdftk
/usr/bin/python3 - "$work/form.pdf" <<'PY' || exit 1
import sys
objs = {
    1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 10 0 R 11 0 R 12 0 R 14 0 R] "
       "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 20 0 R /ZaDb 21 0 R >> >> >> >>",
    2: "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
       "/Annots [4 0 R 5 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 13 0 R 14 0 R] >>",
    4: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 700 300 720] /P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
    5: "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [50 660 70 680] /P 3 0 R /V /Off /AS /Off "
       "/AP << /N << /Yes 22 0 R /Off 23 0 R >> >> /DA (/ZaDb 0 Tf 0 g) >>",
    6: "<< /FT /Btn /Ff 49152 /T (size) /V /Off /Kids [7 0 R 8 0 R 9 0 R] >>",
    7: "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 620 66 636] /P 3 0 R /AS /Off "
       "/AP << /N << /s 22 0 R /Off 23 0 R >> >> >>",
    8: "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [90 620 106 636] /P 3 0 R /AS /Off "
       "/AP << /N << /m 22 0 R /Off 23 0 R >> >> >>",
    9: "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [130 620 146 636] /P 3 0 R /AS /Off "
       "/AP << /N << /l 22 0 R /Off 23 0 R >> >> >>",
    10: "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (fruit) /Rect [50 580 250 600] /P 3 0 R "
        "/Opt [[(a) (Apple)] [(b) (Banana)] [(c) (Cherry)]] /DA (/Helv 12 Tf 0 g) >>",
    11: "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (colours) /Rect [50 480 250 570] /P 3 0 R "
        "/Opt [(red) (green) (blue)] /DA (/Helv 10 Tf 0 g) >>",
    12: "<< /T (address) /Kids [13 0 R] >>",
    13: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /Parent 12 0 R /MaxLen 12 /Rect [50 440 300 460] "
        "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
    14: "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (send) /Rect [50 400 120 420] /P 3 0 R >>",
    20: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    21: "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    22: "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length 15 >>\nstream\n0 0 m 16 16 l S\nendstream",
    23: "<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Length 0 >>\nstream\n\nendstream",
}
out = bytearray(b"%PDF-1.7\n")
size = max(objs) + 1
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += f"{n} 0 obj\n{objs[n]}\nendobj\n".encode()
xref = len(out)
out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
for n in range(1, size):
    out += (f"{offsets[n]:010d} 00000 n \n" if n in offsets else "0000000000 00000 f \n").encode()
out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(sys.argv[1], "wb").write(out)
PY
qpdf --check "$work/form.pdf" >/dev/null || { echo "the form fails qpdf --check"; exit 1; }
out=$("$top/scripts/xfdf-fill-compare" --tool "$tool" --forms "$work/form.pdf" "$work/run" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "xfdf-fill-compare exit $status"; exit 1; }
# Six fields take values (not the push button), in four files (the radio
# group's three states and Off).
echo "$out" | grep -q '^xfdf-fill-compare: 24 fields in 4 XFDF files of 1 forms (1 with fields to fill): .*; 1 fields take no value' ||
    { echo "not 24 fields in 4 files"; exit 1; }
if echo "$out" | grep -q '^  note: '; then echo "a tool failed or our file fails qpdf --check"; exit 1; fi
rows=$(awk -F'\t' 'NR > 1 && $6 != "" && $7 != ""' "$work/run/fields.tsv" | wc -l)
[ "$rows" -eq 24 ] || { echo "$rows of 24 rows compared"; exit 1; }
exit 0
