#!/usr/bin/python3
"""Writes the seeds of PageImportLinksFuzzer and NameTreeCreateFuzzer:
small documents with links to named destinations, looping name trees and
damaged catalogs. Run from the checkout: fuzz/make-name-seeds.py"""
import os

PAGES2 = "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"


def page(annots=""):
    extra = f" /Annots [{annots}]" if annots else ""
    return f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]{extra} >>"


def pdf(objects, trailer_extra=""):
    """objects: {number: body}; 1 is the catalog unless trailer_extra names another root."""
    out = b"%PDF-1.7\n"
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += f"{n} 0 obj\n{objects[n]}\nendobj\n".encode("latin-1")
    size = max(objects) + 1
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f\r\n".encode()
    for n in range(1, size):
        if n in offsets:
            out += f"{offsets[n]:010d} 00000 n\r\n".encode()
        else:
            out += b"0000000000 00001 f\r\n"
    root = "" if "/Root" in trailer_extra else " /Root 1 0 R"
    out += f"trailer\n<< /Size {size}{root}{trailer_extra} >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


LINKS = {
    "links-named.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /Dests << /nm [4 0 R /FitH 5] /dd << /D [3 0 R /Fit] >> >> "
           "/Names << /Dests 20 0 R >> /Outlines 30 0 R /AcroForm << /Fields [13 0 R] >> >>",
        2: PAGES2,
        3: page("10 0 R 11 0 R 12 0 R 13 0 R 14 0 R"),
        4: page("15 0 R"),
        10: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest /nm >>",
        11: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D (str) "
            "/Next << /S /GoTo /D /dd >> >> >>",
        12: "<< /Type /Annot /Subtype /Screen /Rect [0 0 9 9] /A << /S /GoTo /D [4 0 R /XYZ 1 2 3] >> "
            "/AA << /PO << /S /GoTo /D /nm >> /PC << /S /GoTo /D (deep) >> /PV [3 0 R /Fit] >> >>",
        13: "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [0 0 9 9] "
            "/A << /S /GoTo /D (str) >> /AA << /U << /S /GoTo /D [4 0 R /FitV 3] >> >> >>",
        14: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (u) >> /Dest [4 0 R /Fit] >>",
        15: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest (deep) >>",
        20: "<< /Kids [21 0 R 22 0 R] >>",
        21: "<< /Limits [(a) (str)] /Names [(a) [3 0 R /Fit] (str) [4 0 R /FitB]] >>",
        22: "<< /Limits [(t) (z)] /Kids [23 0 R] >>",
        23: "<< /Limits [(t) (z)] /Names [(deep) << /D [3 0 R /XYZ null null 2] >>] >>",
        30: "<< /Type /Outlines /First 31 0 R /Last 31 0 R /Count 1 >>",
        31: "<< /Title (b) /Parent 30 0 R /Dest (str) >>",
    },
    "looping-tree.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 20 0 R >> >>",
        2: PAGES2,
        3: page("10 0 R 11 0 R"),
        4: page(),
        10: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest (looped) >>",
        11: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D (b) >> >>",
        20: "<< /Kids [21 0 R] >>",
        21: "<< /Kids [20 0 R 22 0 R] /Limits [(a) (z)] >>",
        22: "<< /Limits [(a) (c)] /Names [(b) [4 0 R /Fit] (c)] >>",
    },
    "self-dests.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /Dests 1 0 R /Names 1 0 R >>",
        2: PAGES2,
        3: page("10 0 R 11 0 R 12 0 R"),
        4: page(),
        10: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest /Dests >>",
        11: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest /Pages >>",
        12: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D (Dests) >> >>",
    },
    "action-loops.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /Dests << /nm 15 0 R >> >>",
        2: PAGES2,
        3: page("10 0 R 11 0 R 12 0 R"),
        4: page(),
        10: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A 13 0 R >>",
        11: "<< /Type /Annot /Subtype /Screen /Rect [0 0 9 9] /AA << /PO 13 0 R /PC 99 0 R /PV /nm "
            "/PI [] /O << /S /GoTo >> >> >>",
        12: "<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /A << /S /GoTo /D [14 0 R /Fit] >> /AA [1 2] >>",
        13: "<< /S /GoTo /D /nm /Next 16 0 R >>",
        14: "<< /Type /Page /MediaBox [0 0 1 1] >>",
        15: "[4 0 R /XYZ (x) << >> 15 0 R]",
        16: "<< /S /GoTo /D [3 0 R /Fit] /Next 13 0 R >>",
    },
    "signed-fields.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 12 0 R] /SigFlags 3 >> >>",
        2: PAGES2,
        3: page("10 0 R 13 0 R 14 0 R"),
        4: page(),
        10: "<< /Type /Annot /Subtype /Widget /FT /Sig /T (s) /Rect [0 0 9 9] /V 11 0 R "
            "/A << /S /GoTo /D [4 0 R /Fit] >> >>",
        11: "<< /Type /Sig /ByteRange [0 1 2 1] /Contents <00> >>",
        12: "<< /FT /Sig /T (p) /V 11 0 R /Kids [13 0 R] /Parent 12 0 R >>",
        13: "<< /Type /Annot /Subtype /Widget /Parent 12 0 R /Rect [0 0 9 9] >>",
        14: "<< /Type /Annot /Subtype /Widget /Parent 13 0 R /Rect [0 0 9 9] /AA << /U << /S /GoTo /D /x >> >> >>",
    },
}

NAMES = {
    "no-names.pdf": {1: "<< /Type /Catalog /Pages 2 0 R >>"},
    "names-number.pdf": {1: "<< /Type /Catalog /Pages 2 0 R /Names 7 >>"},
    "names-is-catalog.pdf": {1: "<< /Type /Catalog /Pages 2 0 R /Names 1 0 R /JavaScript 1 0 R >>"},
    "js-kids-loop.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript 20 0 R /Dests 21 0 R >> >>",
        20: "<< /Kids [21 0 R] >>",
        21: "<< /Kids [20 0 R 22 0 R] /Limits [(a) (z)] >>",
        22: "<< /Limits [(a) (z)] /Names [(open) << /S /JavaScript /JS (2) >> (z)] >>",
    },
    "lying-limits.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Kids [20 0 R 21 0 R] /Names [(x) 1] >> "
           "/EmbeddedFiles << /Kids 5 /Names (no) >> >> >>",
        20: "<< /Limits [(z) (a)] /Names [(m) 1 (b) 2] >>",
        21: "<< /Limits [(entry-) (entry-1040)] /Kids [] >>",
    },
    "tree-is-names.pdf": {
        1: "<< /Type /Catalog /Pages 2 0 R /Names 20 0 R >>",
        20: "<< /Dests 20 0 R /JavaScript [1 2 3] /EmbeddedFiles 21 0 R >>",
        21: "<< /Kids [21 0 R] /Names [(a) 1] >>",
    },
    "root-array.pdf": {1: "[/Type /Catalog /Pages 2 0 R]"},
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, objects in LINKS.items():
        with open(os.path.join(here, "corpus", "PageImportLinksFuzzer", name), "wb") as f:
            f.write(pdf(objects))
    for name, objects in NAMES.items():
        objects = dict(objects)
        objects.setdefault(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>")
        objects.setdefault(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>")
        with open(os.path.join(here, "corpus", "NameTreeCreateFuzzer", name), "wb") as f:
            f.write(pdf(objects))
    # A trailer without /Root: the tree makes a catalog.
    with open(os.path.join(here, "corpus", "NameTreeCreateFuzzer", "no-root.pdf"), "wb") as f:
        f.write(pdf({1: "<< /Type /Catalog /Pages 2 0 R >>", 2: "<< /Type /Pages /Count 0 /Kids [] >>"},
                    " /Root null"))


main()
