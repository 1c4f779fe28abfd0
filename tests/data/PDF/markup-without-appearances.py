#!/usr/bin/python3
"""A three-page PDF of 45 markup annotations of 17 kinds, none with an
appearance stream, over lines of text, for trying the appearance
generators (annot-appearances) beside other readers' own drawing.
  markup-without-appearances.py OUT.pdf
Page 1: shapes (Square, Circle, Polygon, PolyLine, Ink, Line), plain and
cloudy; page 2: text markup (Highlight, Underline, StrikeOut, Squiggly)
and redactions; page 3: notes of every icon name, sounds, attachments,
stamps, carets and free text."""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

LINES = [
    "The quick brown fox jumps over the lazy dog.",
    "Pack my box with five dozen liquor jugs.",
    "Sphinx of black quartz, judge my vow.",
    "How vexingly quick daft zebras jump!",
]


def text_content(y0, step):
    ops = ["BT /F1 14 Tf"]
    for i, line in enumerate(LINES * 3):
        ops.append(f"1 0 0 1 72 {y0 - i * step} Tm ({line}) Tj")
    ops.append("ET")
    return "\n".join(ops).encode()


def quad(x1, y1, x2, y2):
    # Upper-left, upper-right, lower-left, lower-right.
    return [x1, y2, x2, y2, x1, y1, x2, y1]


def annot(subtype, rect, **entries):
    d = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), Rect=Array(rect), F=4)
    for key, value in entries.items():
        d[Name("/" + key)] = value
    return d


def shapes():
    a = []
    a.append(annot("Square", [60, 660, 160, 740], C=Array([1, 0, 0]), BS=Dictionary(W=2)))
    a.append(annot("Square", [190, 660, 290, 740], C=Array([0, 0, 1]), IC=Array([0.8, 0.9, 1]),
                   BS=Dictionary(W=4, D=Array([4, 2]), S=Name.D)))
    a.append(annot("Square", [320, 650, 440, 750], C=Array([0, 0.5, 0]), BS=Dictionary(W=1),
                   BE=Dictionary(S=Name.C, I=1)))
    a.append(annot("Square", [470, 650, 570, 750], C=Array([0.5, 0, 0.5]), IC=Array([1, 1, 0.8]),
                   BS=Dictionary(W=1.5), BE=Dictionary(S=Name.C, I=2)))
    a.append(annot("Circle", [60, 540, 160, 620], C=Array([1, 0, 0]), BS=Dictionary(W=2)))
    a.append(annot("Circle", [190, 540, 290, 620], C=Array([0, 0, 1]), IC=Array([1, 0.9, 0.8]),
                   BS=Dictionary(W=3)))
    a.append(annot("Circle", [320, 530, 440, 630], C=Array([0, 0.5, 0]), BS=Dictionary(W=1),
                   BE=Dictionary(S=Name.C, I=1)))
    a.append(annot("Circle", [470, 530, 570, 630], C=Array([0.5, 0, 0.5]), IC=Array([0.9, 1, 0.9]),
                   BS=Dictionary(W=1.5), BE=Dictionary(S=Name.C, I=2)))
    a.append(annot("Polygon", [60, 400, 180, 500], C=Array([0, 0, 1]),
                   Vertices=Array([70, 410, 170, 410, 150, 490, 90, 470]), BS=Dictionary(W=2)))
    a.append(annot("Polygon", [200, 400, 320, 500], C=Array([1, 0, 0]), IC=Array([1, 0.9, 0.9]),
                   Vertices=Array([210, 410, 310, 420, 260, 490]), BS=Dictionary(W=1),
                   BE=Dictionary(S=Name.C, I=1)))
    a.append(annot("PolyLine", [340, 400, 460, 500], C=Array([0, 0.4, 0]),
                   Vertices=Array([350, 410, 380, 490, 420, 420, 450, 490]), BS=Dictionary(W=2),
                   LE=Array([Name.Circle, Name.OpenArrow])))
    a.append(annot("PolyLine", [470, 400, 570, 500], C=Array([0.6, 0, 0.6]), IC=Array([1, 1, 0]),
                   Vertices=Array([480, 420, 560, 480]), BS=Dictionary(W=1),
                   LE=Array([Name.Square, Name.ClosedArrow])))
    a.append(annot("Ink", [60, 260, 200, 380], C=Array([0, 0, 1]), BS=Dictionary(W=3),
                   InkList=Array([Array([70, 270, 100, 360, 130, 280, 160, 370, 190, 290])])))
    a.append(annot("Ink", [220, 260, 360, 380], C=Array([1, 0, 0]), BS=Dictionary(W=2),
                   InkList=Array([Array([230, 300, 350, 300]), Array([290, 270, 290, 370])])))
    a.append(annot("Line", [380, 260, 570, 380], C=Array([0, 0, 0]), L=Array([390, 270, 560, 370]),
                   BS=Dictionary(W=2), LE=Array([Name.OpenArrow, Name.ClosedArrow]), IC=Array([1, 0, 0])))
    a.append(annot("Line", [60, 150, 300, 230], C=Array([0, 0.5, 0.5]), L=Array([70, 190, 290, 190]),
                   BS=Dictionary(W=1), LE=Array([Name.Diamond, Name.Butt])))
    return a


def text_markup():
    a = []
    # Text lines start at y 740, 30 apart; a 14-point line's box is about
    # (y - 4, y + 12).
    rows = [740 - 30 * i for i in range(12)]
    kinds = [
        ("Highlight", {"C": Array([1, 1, 0])}),
        ("Highlight", {"C": Array([0.5, 1, 0.5])}),
        ("Underline", {"C": Array([0, 0, 1]), "BS": Dictionary(W=1)}),
        ("Underline", {"C": Array([1, 0, 0]), "BS": Dictionary(W=3)}),
        ("StrikeOut", {"C": Array([1, 0, 0])}),
        ("StrikeOut", {"C": Array([0, 0, 0]), "BS": Dictionary(W=2)}),
        ("Squiggly", {"C": Array([1, 0, 0])}),
        ("Squiggly", {"C": Array([0, 0.6, 0])}),
    ]
    for (kind, extra), y in zip(kinds, rows):
        q = quad(72, y - 4, 360, y + 12)
        a.append(annot(kind, [72, y - 4, 360, y + 12], QuadPoints=Array(q), **extra))
    # Redactions: one over a line, one over two line parts with an
    # interior colour and overlay text, one without /QuadPoints.
    y = rows[8]
    a.append(annot("Redact", [72, y - 4, 300, y + 12], QuadPoints=Array(quad(72, y - 4, 300, y + 12)),
                   C=Array([1, 0, 0])))
    y = rows[9]
    a.append(annot("Redact", [72, y - 4, 360, y + 12],
                   QuadPoints=Array(quad(72, y - 4, 160, y + 12) + quad(220, y - 4, 360, y + 12)),
                   C=Array([0, 0, 1]), IC=Array([0, 0, 0]), OverlayText=String("REDACTED"),
                   DA=String("/Helv 9 Tf 1 1 1 rg")))
    y = rows[10]
    a.append(annot("Redact", [72, y - 4, 360, y + 12], C=Array([0, 0.5, 0]), IC=Array([0.3, 0.3, 0.3])))
    return a


def icons():
    a = []
    names = ["Comment", "Key", "Note", "Help", "NewParagraph", "Paragraph", "Insert", "Check",
             "Circle", "Cross", "Star", "RightArrow"]
    for i, name in enumerate(names):
        x = 60 + 40 * i
        a.append(annot("Text", [x, 700, x + 20, 720], C=Array([1, 0.85, 0.2]), Name=Name("/" + name),
                       Contents=String(name)))
    a.append(annot("Sound", [60, 640, 80, 660], C=Array([0, 0.6, 1]), Name=Name.Speaker))
    a.append(annot("Sound", [100, 640, 120, 660], C=Array([0, 0.6, 1]), Name=Name.Mic))
    for i, name in enumerate(["PushPin", "Graph", "Paperclip", "Tag"]):
        x = 160 + 40 * i
        a.append(annot("FileAttachment", [x, 640, x + 20, 660], C=Array([0.6, 0.2, 1]), Name=Name("/" + name)))
    a.append(annot("Stamp", [60, 520, 260, 590], C=Array([0.8, 0, 0]), Name=Name.Approved))
    a.append(annot("Stamp", [300, 520, 500, 590], C=Array([0, 0, 0.8]), Name=Name.Draft))
    a.append(annot("Caret", [60, 470, 80, 490], C=Array([0, 0, 1])))
    a.append(annot("Caret", [120, 470, 140, 490], C=Array([1, 0, 0]), Sy=Name.P))
    a.append(annot("FreeText", [60, 360, 260, 440], DA=String("/Helv 12 Tf 0 0 1 rg"),
                   Contents=String("A free-text comment in a box."), C=Array([1, 1, 0.8]),
                   BS=Dictionary(W=1)))
    a.append(annot("FreeText", [300, 360, 540, 440], DA=String("/Helv 14 Tf 1 0 0 rg"),
                   Contents=String("Cloudy free text"), BS=Dictionary(W=1),
                   BE=Dictionary(S=Name.C, I=1), RD=Array([8, 8, 8, 8])))
    return a


def main():
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    pdf.Root.AcroForm = Dictionary(DR=Dictionary(Font=Dictionary(Helv=helv)), Fields=Array([]))
    pages = ((shapes(), b"BT /F1 10 Tf 60 760 Td (Shapes) Tj ET"), (text_markup(), text_content(740, 30)),
             (icons(), b"BT /F1 10 Tf 60 760 Td (Icons, stamps, carets, free text) Tj ET"))
    sound = pdf.make_stream(bytes(800), Type=Name.Sound, R=8000, C=1, B=8, E=Name.Raw)
    spec = Dictionary(Type=Name.Filespec, F=String("note.txt"), UF=String("note.txt"),
                      EF=Dictionary(F=pdf.make_stream(b"a note", Type=Name.EmbeddedFile)))
    for annots, content in pages:
        for x in annots:
            if x.Subtype == Name.Sound:
                x.Sound = sound
            elif x.Subtype == Name.FileAttachment:
                x.FS = spec
        page = pdf.add_blank_page(page_size=(612, 792))
        page.Resources = Dictionary(Font=Dictionary(F1=font))
        page.Contents = pdf.make_stream(content)
        page.Annots = pdf.make_indirect(Array([pdf.make_indirect(x) for x in annots]))
        for x in page.Annots:
            x.P = page.obj
    pdf.save(sys.argv[1], static_id=True)


if __name__ == "__main__":
    main()
