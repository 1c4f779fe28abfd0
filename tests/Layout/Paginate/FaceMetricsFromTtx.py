#!/usr/bin/env python3
"""The line extent and the superscript and subscript sizes and shifts of a
face, computed from its OS/2, hhea and head tables as ttx dumps them, for
the layout's font metrics tests to compare with.

    FaceMetricsFromTtx.py FONT FACE_INDEX POINTS ASCENT_PT DESCENT_PT

Prints one line of table values, one line of the line extent, then one line
per layout mode (0-3) and script position:
    tables upem cff has_os2 winA winD typoA typoD typoGap fsSel cp1 supSize supOff subSize subOff has_hhea hA hD hGap
    extent ASCENT DESCENT
    script MODE POSITION SIZE_26_6 SHIFT
then, for a line set at POINTS, one line per layout mode:
    line MODE ABOVE BELOW  (mode 3 also: ASCENT DESCENT LINE_GAP)
Numbers are rounded to the nearest integer, ties to even (Python's round).
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def ttx_tables(font, index):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'face.ttx')
        args = [sys.executable, '-m', 'fontTools.ttx', '-q', '-t', 'OS/2', '-t', 'hhea', '-t', 'head', '-t', 'CFF ']
        if font.lower().endswith(('.ttc', '.otc')):
            args += ['-y', str(index)]
        subprocess.run(args + ['-o', out, font], check=True)
        return ET.parse(out).getroot()


def value(table, name, bits=False):
    node = table.find(name)
    text = node.get('value')
    return int(text.replace(' ', ''), 2) if bits else int(text)


def extent(t):
    ascent, descent = t['winA'], t['winD']
    if t['cff']:
        return ascent, descent
    typo = bool(t['fsSel'] & 0x80)
    if typo:
        ascent = max(0, t['typoA'] + t['typoGap'])
        descent = max(0, -t['typoD'])
    if t['cp1'] & (0x1F << 17):
        extra = round((ascent + descent) * 0.15)
        return ascent + extra, descent + extra
    if t['has_hhea'] and not typo:
        ascent += max(0, t['hA'] - t['hD'] + t['hGap'] - (ascent + descent))
    return ascent, descent


def script(t, mode, position, s, a_pt, d_pt):
    if position == 'normal':
        return round(s * 64), 0
    sup = position == 'super'
    scale = {3: 0.66, 2: 0.6666}.get(mode, 0.6)
    if mode == 1 and t['has_os2']:
        scale = (t['supSize'] if sup else t['subSize']) / t['upem']
    size = round(s * scale * 64)
    if mode == 2:
        shift = round(s * -0.5 * 40) if sup else round(s * 0.2 * 40)
    elif mode == 3:
        shift = round(s * -0.3 * 40) if sup else round(s * 0.25 * 40)
    elif t['has_os2']:
        u = t['upem']
        if sup:
            shift = round(-min(t['supOff'] / u * s, max(0.33, 1 - t['supSize'] / u) * a_pt) * 40)
        else:
            shift = round(min(t['subOff'] / u * s, (1 - t['subSize'] / u) * d_pt) * 40)
    else:
        shift = round(-min(0.4 * s, 0.4 * a_pt) * 40) if sup else round(min(0.2 * s, 0.4 * d_pt) * 40)
    return size, shift


def line(t, mode, s):
    a = s * 40  # the line size in 1/40 pt: the style's size in mode 1, the face's character height else
    if mode == 3:
        h = round(1.2 * a)
        ascent = round(0.934735 * a)
        return 'line 3 %d %d %d %d 0' % (max(0, ascent), max(0, h - ascent), ascent, h - ascent)
    k = a / t['upem']
    up, down = extent(t)
    above = max(0, round(up * k))
    below = max(0, round((up + down) * k) - round(up * k))
    return 'line %d %d %d' % (mode, above, below)


def main():
    font, index, s, a_pt, d_pt = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
    root = ttx_tables(font, index)
    os2, hhea, head = root.find('OS_2'), root.find('hhea'), root.find('head')
    t = {'upem': value(head, 'unitsPerEm'), 'cff': root.find('CFF') is not None, 'has_os2': os2 is not None,
         'has_hhea': hhea is not None}
    names = [('winA', 'usWinAscent'), ('winD', 'usWinDescent'), ('typoA', 'sTypoAscender'),
             ('typoD', 'sTypoDescender'), ('typoGap', 'sTypoLineGap'), ('supSize', 'ySuperscriptYSize'),
             ('supOff', 'ySuperscriptYOffset'), ('subSize', 'ySubscriptYSize'), ('subOff', 'ySubscriptYOffset')]
    for key, name in names:
        t[key] = value(os2, name) if os2 is not None else 0
    t['fsSel'] = value(os2, 'fsSelection', True) if os2 is not None else 0
    t['cp1'] = value(os2, 'ulCodePageRange1', True) if os2 is not None and os2.find('ulCodePageRange1') is not None else 0
    for key, name in [('hA', 'ascent'), ('hD', 'descent'), ('hGap', 'lineGap')]:
        t[key] = value(hhea, name) if hhea is not None else 0
    order = ['upem', 'cff', 'has_os2', 'winA', 'winD', 'typoA', 'typoD', 'typoGap', 'fsSel', 'cp1', 'supSize',
             'supOff', 'subSize', 'subOff', 'has_hhea', 'hA', 'hD', 'hGap']
    print('tables ' + ' '.join(str(int(t[k])) for k in order))
    print('extent %d %d' % extent(t))
    for mode in range(4):
        for position in ('normal', 'super', 'sub'):
            print('script %d %s %d %d' % ((mode, position) + script(t, mode, position, s, a_pt, d_pt)))
    for mode in range(4):
        print(line(t, mode, s))
    return 0


if __name__ == '__main__':
    sys.exit(main())
