#!/usr/bin/env python3
"""Makes the two faces where the rules for a line's ascent and descent part:
a TrueType face with USE_TYPO_METRICS (fsSelection bit 7) and a typographic
line gap, and a CFF face whose fsSelection and hhea would both change the
pair if the Windows values were not kept.

    MakeLineMetricsFaces.py SOURCE_TTF OUT_DIR

Writes OUT_DIR/typo-metrics.ttf and OUT_DIR/cff-metrics.otf.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont


def typo_face(source, out):
    font = TTFont(source)
    os2 = font['OS/2']
    os2.version = max(os2.version, 4)  # bit 7 is defined from version 4 on
    os2.fsSelection |= 1 << 7
    os2.sTypoLineGap = 250
    font.save(out)


def cff_face(out):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(['.notdef', 'A'])
    fb.setupCharacterMap({0x41: 'A'})
    charstrings = {}
    for name in ('.notdef', 'A'):
        pen = T2CharStringPen(600, None)
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((550, 700))
        pen.lineTo((550, 0))
        pen.closePath()
        charstrings[name] = pen.getCharString()
    fb.setupCFF('MetricsCFF-Regular', {'FullName': 'Metrics CFF'}, charstrings, {})
    fb.setupHorizontalMetrics({'.notdef': (600, 50), 'A': (600, 50)})
    fb.setupHorizontalHeader(ascent=1100, descent=-400, lineGap=100)
    fb.setupNameTable({'familyName': 'Metrics CFF', 'styleName': 'Regular'})
    fb.setupOS2(usWinAscent=900, usWinDescent=250, sTypoAscender=750, sTypoDescender=-250, sTypoLineGap=200,
                fsSelection=(1 << 7) | (1 << 6), ulCodePageRange1=1)
    fb.setupPost()
    fb.save(out)


def main():
    source, out_dir = sys.argv[1], sys.argv[2]
    typo_face(source, os.path.join(out_dir, 'typo-metrics.ttf'))
    cff_face(os.path.join(out_dir, 'cff-metrics.otf'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
