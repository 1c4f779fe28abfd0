"""Small annotated PDF files for the smoke runs of scripts/xfdf-validate
and scripts/xfdf-merge-render, written with their cross-reference tables.
  xfdf-smoke-fixtures.py NAME OUT.pdf
NAME "annots": on page 1 a note (contents with markup characters) with its
popup, a square with an appearance stream of its own and a form field's
widget; on page 2 an ink and a highlight. NAME "link": one page with a
link, which the XFDF binding's vocabulary does not name (the export's does)."""
import sys

# A square's appearance: a blue frame 2 wide, as its entries say.
SQUARE_AP = b"0 0 1 RG 2 w 1 1 98 58 re S"

FIXTURES = {
    "annots": {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] >> >>",
        2: "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>",
        4: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R] >>",
        5: "<< /Type /Annot /Subtype /Text /NM (note-1) /Rect [50 700 70 720] /P 3 0 R"
           " /Contents (a < b & c > \"d\") /T (Reviewer) /C [1 1 0] /F 4 /Name /Comment /Popup 6 0 R >>",
        6: "<< /Type /Annot /Subtype /Popup /NM (popup-1) /Rect [80 600 280 700] /P 3 0 R /Parent 5 0 R >>",
        7: "<< /Type /Annot /Subtype /Square /NM (square-1) /Rect [100 500 200 560] /P 3 0 R /F 4 /C [0 0 1]"
           " /BS << /W 2 >> /AP << /N 9 0 R >> >>",
        8: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 400 300 420] /P 3 0 R >>",
        9: ("stream", "<< /Type /XObject /Subtype /Form /BBox [0 0 100 60]", SQUARE_AP),
        10: "<< /Type /Annot /Subtype /Ink /NM (ink-1) /Rect [10 10 110 110] /P 4 0 R /F 4 /C [1 0 0]"
            " /InkList [[10 10 50 60 110 110]] /BS << /W 3 >> >>",
        11: "<< /Type /Annot /Subtype /Highlight /NM (hl-1) /Rect [70 730 190 745] /P 4 0 R /F 4 /C [1 0.9 0]"
            " /QuadPoints [70 745 190 745 70 730 190 730] >>",
    },
    "link": {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        4: "<< /Type /Annot /Subtype /Link /Rect [50 700 150 720] /Border [0 0 1] /A << /S /URI /URI (http://x/) >> >>",
    },
}


def write(objs, path):
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        o = objs[n]
        if isinstance(o, tuple):
            _, head, data = o
            out += f"{n} 0 obj\n{head} /Length {len(data)} >>\nstream\n".encode("latin-1") + data
            out += b"\nendstream\nendobj\n"
        else:
            out += f"{n} 0 obj\n{o}\nendobj\n".encode("latin-1")
    size = max(objs) + 1
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{offsets[n]:010d} 00000 n \n".encode() for n in range(1, size))
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write(FIXTURES[sys.argv[1]], sys.argv[2])
