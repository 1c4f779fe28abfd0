#!/usr/bin/python3
"""Writes the seeds of RenderPageFuzzer into this folder: text in every
render mode with each font kind, Type3 glyphs, clips, and image XObjects of
several sizes, colour spaces and filters. The font programs are drawn here
with fontTools (four glyphs: .notdef, space, A, B, O), not taken from any
font. Input layout: see fuzz/RenderPageFuzzer.cpp.

  fuzz/corpus/RenderPageFuzzer/make-seeds.py
"""
import io
import os
import struct
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
ORDER = [".notdef", "space", "A", "B", "O"]
CMAP = {32: "space", 65: "A", 66: "B", 79: "O"}


def draw(pen, name):
    if name == "A":
        for p in [(0, 0), (250, 700), (500, 0), (400, 0), (250, 450)]:
            (pen.moveTo if p == (0, 0) else pen.lineTo)(p)
        pen.lineTo((100, 0))
        pen.closePath()
    elif name == "B":
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.qCurveTo((500, 700), (500, 350), (100, 350))
        pen.lineTo((50, 0))
        pen.closePath()
    elif name == "O":
        for ring in ([(300, 0), (600, 0), (600, 350), (600, 700), (300, 700), (0, 700), (0, 350), (0, 0)],
                     [(300, 100), (100, 100), (100, 350), (100, 600), (300, 600), (500, 600), (500, 350),
                      (500, 100)]):
            pen.moveTo(ring[0])
            for i in range(1, 8, 2):
                pen.qCurveTo(ring[i], ring[(i + 1) % 8])
            pen.closePath()
    elif name == ".notdef":
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((450, 700))
        pen.lineTo((450, 0))
        pen.closePath()


def font(ttf):
    fb = FontBuilder(1000, isTTF=ttf)
    fb.setupGlyphOrder(ORDER)
    if ttf:
        glyphs = {}
        for n in ORDER:
            pen = TTGlyphPen(None)
            if n != "space":
                draw(pen, n)
            glyphs[n] = pen.glyph()
        fb.setupGlyf(glyphs)
    else:
        strings = {}
        for n in ORDER:
            pen = T2CharStringPen(600, None)
            if n != "space":
                draw(pen, n)
            strings[n] = pen.getCharString()
        fb.setupCFF("KzrSeed", {"FullName": "KzrSeed"}, strings, {})
    fb.setupCharacterMap(CMAP)
    fb.setupHorizontalMetrics({n: (600, 0) for n in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "KzrSeed", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


TTF = font(True)
OTF = font(False)
CFF = TTFont(io.BytesIO(OTF)).reader["CFF "]
PROGRAMS = {0: TTF, 1: CFF, 2: OTF, 3: TTF, 4: CFF, 6: b""}


def seed(name, kind, content, program=None, width=4, height=4, image=0x0F, flags=0, pixels=b""):
    if program is None:
        program = PROGRAMS.get(kind, b"")
    data = bytes([kind, width - 1, height - 1, image, flags]) + struct.pack("<H", len(content))
    data += struct.pack("<I", len(program))[:3] + content + program + pixels
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


TEXT = b"0 0 1 RG 2 w 1 0 0 rg BT /F0 36 Tf 10 60 Td (ABO A) Tj 0 -40 Td [(AB) -300 (O)] TJ ET"
for mode in range(8):
    seed("truetype-mode%d" % mode, 0,
         b"BT /F0 40 Tf %d Tr 5 50 Td (BOA) Tj ET 0 1 0 rg 0 0 144 144 re f" % mode)
seed("type1c-text", 1, TEXT)
seed("opentype-text", 2, TEXT + b" BT /F0 12 Tf 150 Tz 3 Ts 2 Tc 4 Tw 5 10 Td (A B O) Tj ET")
seed("type0-cidtype2", 3, b"BT /F0 30 Tf 10 60 Td <000200030004> Tj 2 Tr <0004> Tj ET")
seed("type0-cff", 4, b"BT /F0 30 Tf 10 60 Td <0001000200030004> Tj 7 Tr <00030002> Tj ET 0 0 1 rg 0 0 144 144 re f")
seed("type1-broken-program", 6, TEXT, program=b"%!PS-AdobeFont-1.0: Seed\n/FontName /Seed def\neexec\x00\x01")
seed("standard-font-rotated", 0, b"1 0 0 rg BT /F1 20 Tf 0.7 0.7 -0.7 0.7 40 20 Tm (Helvetica) Tj ET")
seed("type3-glyphs", 5, b"1 0 0 rg BT /F0 48 Tf 10 40 Td (ABAB) Tj ET",
     program=b"1000 0 0 0 800 800 d1 0 0 800 800 re f")
seed("type3-nested", 5, b"BT /F0 48 Tf 10 40 Td (AB) Tj ET",
     program=b"1000 0 d0 0 0 1 rg BT /F1 400 Tf 0 0 Td (x) Tj /F0 300 Tf (A) Tj ET")
seed("text-clip-image", 0,
     b"q BT /F0 60 Tf 7 Tr 5 40 Td (OB) Tj ET 144 0 0 144 0 0 cm /Im0 Do Q /GS0 gs q 50 0 0 50 80 80 cm /Im0 Do Q",
     width=8, height=8, image=0x07, pixels=bytes(range(0, 256, 4)) * 3)
seed("image-gray-flate", 0, b"q 100 0 0 100 20 20 cm /Im0 Do Q BT /F0 20 Tf 10 10 Td (AB) Tj ET",
     width=16, height=16, image=0x13, pixels=zlib.compress(bytes((x * y) & 255 for x in range(16) for y in range(16))))
seed("image-cmyk", 0, b"q 144 0 0 144 0 0 cm /Im0 Do Q", width=3, height=2, image=0x0B,
     pixels=bytes([0, 255, 128, 64] * 6))
seed("image-indexed", 0, b"q 144 0 0 72 0 36 cm /Im0 Do Q", width=8, height=2, image=0x0C,
     pixels=bytes([0x1B, 0xE4, 0x1B, 0xE4]))
seed("image-mask-runlength", 0, b"0 0 1 rg q 100 0 0 100 10 10 cm /Im0 Do Q BT /F0 30 Tf 2 Tr 10 10 Td (O) Tj ET",
     width=16, height=16, image=0xC0, pixels=bytes([1, 0xAA, 0x55]) * 16 + b"\x80")
seed("image-16bit-interpolate", 0, b"q 50 0 0 100 40 20 cm /Im0 Do Q", width=2, height=2, image=0x07, flags=0x0C,
     pixels=bytes(range(24)))
seed("aliased-uncached", 0, TEXT + b" q 0 0 72 144 re W n BT /F0 30 Tf 10 100 Td (OOOOOOOO) Tj ET Q", flags=0x03)
seed("inline-image-in-text", 0,
     b"BT /F0 30 Tf 10 60 Td (A) Tj q 20 0 0 20 50 50 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x00\xff\xff\x00 EI Q "
     b"(B) Tj ET")
