#!/usr/bin/env python3
# Writes the Type 1C program of tests/Tesselink/TextTest.cpp (kCustomEncodingCff)
# as C++ string lines: a name-keyed CFF subset as TeX's symbol font is cut,
# with a custom charset and a custom Encoding in its top dict (minus at code
# 0, periodcentered 1, multiply 2, arrowright 33), each glyph a shape of its
# own so that a glyph mapped to the wrong code shows.
#   /usr/bin/python3 tests/data/Tesselink/type1c-custom-encoding.py
import io

from fontTools.cffLib import CFFFontSet
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

GLYPHS = [  # name, code, advance, polygon
    (".notdef", None, 500, [(50, 0), (450, 0), (450, 700), (50, 700)]),
    ("minus", 0, 778, [(83, 230), (694, 230), (694, 270), (83, 270)]),
    ("periodcentered", 1, 278, [(86, 197), (192, 197), (192, 303), (86, 303)]),
    ("multiply", 2, 778, [(147, 9), (630, 9), (388, 491)]),
    ("arrowright", 33, 1000, [(56, 230), (800, 230), (800, 133), (943, 250), (800, 367), (800, 270), (56, 270)]),
]

fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder([g[0] for g in GLYPHS])
charstrings = {}
for name, _, advance, points in GLYPHS:
    pen = T2CharStringPen(advance, None)
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    charstrings[name] = pen.getCharString()
fb.setupCFF("ABCDEF+CMSY10", {"FullName": "CMSY10", "FamilyName": "Computer Modern"}, charstrings, {})
cff = fb.font["CFF "].cff
encoding = [".notdef"] * 256
for name, code, _, _ in GLYPHS:
    if code is not None:
        encoding[code] = name
cff.topDictIndex[0].Encoding = encoding
out = io.BytesIO()
cff.compile(out, fb.font)
data = out.getvalue()

# Read back: the encoding must have stayed custom.
check = CFFFontSet()
check.decompile(io.BytesIO(data), None)
assert check.topDictIndex[0].Encoding == encoding

hexed = data.hex().upper()
for i in range(0, len(hexed), 96):
    print('    "%s"' % hexed[i:i + 96])
