#!/bin/sh
# scripts/xfdf-roundtrip over one small file written here: on page 1 a note
# with its popup, a square and the widgets of a text field and a check box;
# on page 2 an ink, a highlight and a line without a name. Every step
# completes, the copy keeps the widgets and nothing else and has no field
# values, all five annotations (not the popup nor the widgets) come back on
# their pages, and every entry of them is compared (how many are equal is
# what the script reports, not checked here); both field values and the
# check box's state come back equal. Skips (77) without qpdf; fails
# instead under CI=true.
#   xfdf-roundtrip-smoke.sh SOURCE_DIR XFDF_EXPORT XFDF_MERGE
top=$1 export=$2 merge=$3
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf
/usr/bin/python3 "$top/tests/Apps/smoke-pdf.py" "$work/annots.pdf" <<'PY' || exit 1
{
    1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R 13 0 R] >> >>",
    2: "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 13 0 R] >>",
    4: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 9 0 R >>",
    5: "<< /Type /Annot /Subtype /Text /NM (note-1) /Rect [50 700 70 720] /P 3 0 R /Contents (A \\(note\\) \\351t\\351)"
       " /T (Reviewer) /M (D:20240102030405Z) /C [1 1 0] /F 4 /Name /Comment /Open false /Popup 6 0 R >>",
    6: "<< /Type /Annot /Subtype /Popup /NM (popup-1) /Rect [80 600 280 700] /P 3 0 R /Parent 5 0 R /Open true >>",
    7: "<< /Type /Annot /Subtype /Square /NM (square-1) /Rect [100 500 200 560] /P 3 0 R /C [0 0 1] /IC [0.5 0.5 0.5]"
       " /BS << /W 2 /S /D /D [3 2] >> /CA 0.5 /Contents <FEFF004F006B00204E2D6587> >>",
    8: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Zo\\353 <&>) /Rect [50 400 300 420] /P 3 0 R >>",
    9: "[10 0 R 11 0 R 12 0 R]",
    10: "<< /Type /Annot /Subtype /Ink /NM (ink-1) /Rect [10 10 110 110] /P 4 0 R /C [1 0 0]"
        " /InkList [[10 10 50 60 110 110] [20 100 100 20]] /BS << /W 3 >> >>",
    11: "<< /Type /Annot /Subtype /Highlight /NM (hl-1) /Rect [70 730 190 745] /P 4 0 R /C [1 0.9 0]"
        " /QuadPoints [70 745 190 745 70 730 190 730] /T (Reviewer) /Subj (Highlight) >>",
    12: "<< /Type /Annot /Subtype /Line /Rect [300 300 400 400] /P 4 0 R /L [300 300 400 400] /LE [/OpenArrow /None]"
        " /C [0 0.5 0] /Contents (no name) >>",
    13: "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [50 360 70 380] /P 3 0 R"
        " /AP << /N << /Yes 14 0 R /Off 15 0 R >> >> >>",
    14: "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 15 >>\nstream\n0 0 m 20 20 l S\nendstream",
    15: "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
}
PY
qpdf --check "$work/annots.pdf" >/dev/null || { echo "the fixture fails qpdf --check"; exit 1; }
out=$("$top/scripts/xfdf-roundtrip" --export "$export" --merge "$merge" --pdfs "$work/annots.pdf" "$work/run" 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "xfdf-roundtrip exit $status"; exit 1; }
if echo "$out" | grep -q '^  note: '; then echo "a step failed or left annotations out"; exit 1; fi
echo "$out" | grep -q '^xfdf-roundtrip: 1 files (0 failed): 5 annotations, 5 restored; [1-9][0-9]* entries compared' ||
    { echo "not 5 annotations restored"; exit 1; }
echo "$out" | grep -q 'annotation not restored\|annotation added' && { echo "an annotation moved"; exit 1; }
echo "$out" | grep -q '; 2 field nodes, 3 field entries compared, 3 equal$' ||
    { echo "the field values are not restored"; exit 1; }
# The copy the merge went into holds the widgets and nothing else, and no
# field value.
annots=$(qpdf --json --json-key=pages --json-key=qpdf "$work/run/files/annots/bare.pdf" | /usr/bin/python3 -c '
import json, sys
data = json.load(sys.stdin)
objs = data["qpdf"][1]
get = lambda v: objs["obj:" + v]["value"] if isinstance(v, str) and v.endswith(" R") else v
print(" ".join(get(a)["/Subtype"] + ("/V" if "/V" in get(a) else "")
               for p in data["pages"] for a in get(get(p["object"]).get("/Annots", []))))')
[ "$annots" = "/Widget /Widget" ] || { echo "the copy holds \"$annots\", not the bare widgets alone"; exit 1; }
exit 0
