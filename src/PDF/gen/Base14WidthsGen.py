#!/usr/bin/env python3
"""Writes src/PDF/Font/Base14WidthsTables.cpp: the built-in data of the 14
standard Type 1 fonts.

Usage: Base14WidthsGen.py <the 14 .afm files> <output .cpp>

From the Core14 AFM metrics of Debian's python-matplotlib-data it takes, per
font, the glyph widths in file order (name, WX), the ascent and descent
(Ascender/Descender, or the bounding box where a font has none) and the
bounding box; from the code column (C) it takes StandardEncoding (the twelve
Latin fonts, which must agree) and the built-in encodings of Symbol and
ZapfDingbats. It also writes the table of standard font names and their
aliases, sorted in the order the lookup bisects (the alias list is ours, kept
below). The generator refuses input that is not the 14 expected fonts with
315 (Latin), 190 (Symbol) and 202 (ZapfDingbats) glyphs.
"""
import functools
import subprocess
import sys

PACKAGE = "python-matplotlib-data"
AFM_DIR = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"

# Standard-14 index order.
FONTS = [
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Symbol", "ZapfDingbats",
]
GLYPH_COUNTS = {"Symbol": 190, "ZapfDingbats": 202}
LATIN_GLYPHS = 315

# Names (and the aliases producers use) under which a font counts as one of
# the standard 14, compared without case and punctuation.
FONT_NAMES = [
    (0, ["TimesNewRoman", "TimesNewRomanPS", "TimesNewRomanPSMT", "TimesRoman"]),
    (1, ["TimesBold", "TimesNewRomanBold", "TimesNewRomanPSBold", "TimesNewRomanPSMTBold"]),
    (2, ["TimesItalic", "TimesNewRomanItalic", "TimesNewRomanPSItalic", "TimesNewRomanPSMTItalic"]),
    (3, ["TimesBoldItalic", "TimesNewRomanBoldItalic", "TimesNewRomanPSBoldItalic",
         "TimesNewRomanPSMTBoldItalic"]),
    (4, ["Arial", "ArialMT", "Helvetica"]),
    (5, ["ArialBold", "ArialMTBold", "HelveticaBold"]),
    (6, ["ArialItalic", "ArialMTItalic", "HelveticaItalic", "HelveticaOblique"]),
    (7, ["ArialBoldItalic", "ArialMTBoldItalic", "HelveticaBoldItalic", "HelveticaBoldOblique"]),
    (8, ["Courier", "CourierNew", "CourierNewPSMT"]),
    (9, ["CourierBold", "CourierNewBold", "CourierNewPSMTBold"]),
    (10, ["CourierItalic", "CourierOblique", "CourierNewItalic", "CourierNewPSMTItalic"]),
    (11, ["CourierBoldItalic", "CourierBoldOblique", "CourierNewBoldItalic",
          "CourierNewPSMTBoldItalic"]),
    (12, ["Symbol", "SymbolBold", "SymbolBoldItalic", "SymbolItalic", "SymbolMT"]),
    (13, ["ZapfDingbats"]),
]
FONT_NAME_COUNT = 50


def package_version():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE],
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()


def read_afm(path):
    font = {"glyphs": [], "codes": {}}
    in_metrics = False
    with open(path, encoding="latin-1") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            key = words[0]
            if key == "StartCharMetrics":
                in_metrics = True
                font["declared"] = int(words[1])
            elif key == "EndCharMetrics":
                in_metrics = False
            elif in_metrics and key == "C":
                fields = {}
                for part in line.split(";"):
                    p = part.split()
                    if len(p) >= 2:
                        fields[p[0]] = p[1:]
                code = int(fields["C"][0])
                width = int(fields["WX"][0])
                name = fields["N"][0]
                if not (0 <= width <= 0xFFFF):
                    sys.exit(f"{path}: width {width} of {name} out of range")
                font["glyphs"].append((name, width))
                if code >= 0:
                    if code > 255 or code in font["codes"]:
                        sys.exit(f"{path}: bad or repeated code {code}")
                    font["codes"][code] = name
            elif key == "FontName":
                font["name"] = words[1]
            elif key == "FontBBox":
                font["bbox"] = [int(w) for w in words[1:5]]
            elif key == "Ascender":
                font["ascent"] = int(words[1])
            elif key == "Descender":
                font["descent"] = int(words[1])
    font.setdefault("ascent", font["bbox"][3])
    font.setdefault("descent", font["bbox"][1])
    return font


def compare_font_names(a, b):
    """The order of the name table: without case, ignoring characters that
    are neither letters nor digits after the first one of each text."""
    def alnum(c):
        return c.isascii() and c.isalnum()
    i = j = 0
    while True:
        ca = a[i] if i < len(a) else ""
        cb = b[j] if j < len(b) else ""
        if not ca and not cb:
            return 0
        if not cb:
            return 1
        if not ca:
            return -1
        la, lb = ca.lower(), cb.lower()
        if la != lb:
            return -1 if la < lb else 1
        i += 1
        j += 1
        while i < len(a) and not alnum(a[i]):
            i += 1
        while j < len(b) and not alnum(b[j]):
            j += 1


def c_string(text):
    if any(c in text for c in '"\\') or not text.isascii():
        sys.exit(f"unexpected glyph name {text!r}")
    return f'"{text}"'


def ident(font_name):
    return "k" + font_name.replace("-", "") + "Widths"


def encoding_lines(name, codes):
    out = [f"constexpr const char* {name}[256] = {{"]
    for code in range(256):
        glyph = codes.get(code)
        out.append(f"    {c_string(glyph) if glyph else 'nullptr'},  // {code}")
    out.append("};")
    return out


def main(argv):
    if len(argv) != 16:
        sys.exit("usage: Base14WidthsGen.py <14 afm files> <output .cpp>")
    inputs, output = argv[1:15], argv[15]
    fonts = {}
    for path in inputs:
        font = read_afm(path)
        fonts[font["name"]] = font
    if sorted(fonts) != sorted(FONTS):
        sys.exit(f"expected the 14 standard fonts, got {sorted(fonts)}")
    standard = None
    for name in FONTS:
        font = fonts[name]
        want = GLYPH_COUNTS.get(name, LATIN_GLYPHS)
        if len(font["glyphs"]) != want or font.get("declared") != want:
            sys.exit(f"{name}: {len(font['glyphs'])} glyphs, expected {want}")
        if name not in GLYPH_COUNTS:
            if standard is None:
                standard = font["codes"]
            elif font["codes"] != standard:
                sys.exit(f"{name}: codes differ from StandardEncoding of the other Latin fonts")
    names = [(alias, index) for index, aliases in FONT_NAMES for alias in aliases]
    if len(names) != FONT_NAME_COUNT:
        sys.exit(f"{len(names)} font names, expected {FONT_NAME_COUNT}")
    names.sort(key=functools.cmp_to_key(lambda x, y: compare_font_names(x[0], y[0])))
    for x, y in zip(names, names[1:]):
        if compare_font_names(x[0], y[0]) >= 0:
            sys.exit(f"font names {x[0]} and {y[0]} do not order strictly")

    lines = [
        "// Generated by src/PDF/gen/Base14WidthsGen.py: do not edit.",
        f"// Command: python3 src/PDF/gen/Base14WidthsGen.py {AFM_DIR}/*.afm src/PDF/Font/Base14WidthsTables.cpp",
        f"// Input: {AFM_DIR}/*.afm from {PACKAGE} {package_version()}",
        "",
        '#include "PDF/Font/Base14WidthsTables.h"',
        "",
        "namespace kzr::PDF::Fnt {",
        "",
    ]
    # The glyph names of all 14 fonts in one character array, each ended by
    # a NUL; the width entries hold offsets into it, so the tables need no
    # relocation.
    offsets = {}
    pool = []
    size = 0
    for name in FONTS:
        for glyph, _ in fonts[name]["glyphs"]:
            if glyph not in offsets:
                offsets[glyph] = size
                pool.append(glyph)
                size += len(glyph) + 1
    if size > 0xFFFF:
        sys.exit(f"glyph names take {size} bytes, more than a 16-bit offset reaches")
    lines.append(f"const char kBase14GlyphNames[{size + 1}] =")
    lines += [f"    {c_string(g)[:-1]}\\0\"" for g in pool[:-1]]
    lines += [f"    {c_string(pool[-1])[:-1]}\\0\";", ""]
    lines += ["namespace {", ""]
    for name in FONTS:
        glyphs = fonts[name]["glyphs"]
        lines.append(f"constexpr Base14Width {ident(name)}[{len(glyphs)}] = {{")
        for glyph, width in glyphs:
            lines.append(f"    {{{offsets[glyph]}, {width}}},  // {glyph}")
        lines.append("};")
        lines.append("")
    lines += encoding_lines("kStandardEncoding", standard) + [""]
    lines += encoding_lines("kSymbolEncoding", fonts["Symbol"]["codes"]) + [""]
    lines += encoding_lines("kZapfDingbatsEncoding", fonts["ZapfDingbats"]["codes"]) + [""]
    lines += ["}  // namespace", ""]
    lines.append("constexpr Base14FontData kBase14FontData[kStandardFontCount] = {")
    for name in FONTS:
        f = fonts[name]
        enc = {"Symbol": "kSymbolEncoding", "ZapfDingbats": "kZapfDingbatsEncoding"}.get(
            name, "kStandardEncoding")
        bbox = ", ".join(str(v) for v in f["bbox"])
        lines.append(f'    {{"{name}", {enc}, {f["ascent"]}, {f["descent"]}, {{{bbox}}}, '
                     f"{ident(name)}, {len(f['glyphs'])}}},")
    lines.append("};")
    lines.append("")
    lines.append("const char* const* const kStandardEncodingNames = kStandardEncoding;")
    lines.append("")
    lines.append("constexpr StandardFontName kStandardFontNames[kStandardFontNameCount] = {")
    for alias, index in names:
        lines.append(f'    {{"{alias}", {index}}},')
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace kzr::PDF::Fnt")
    with open(output, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv)
