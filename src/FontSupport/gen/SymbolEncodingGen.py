#!/usr/bin/env python3
"""Writes src/FontSupport/SymbolEncodingTables.cpp, the byte-code tables of
the symbol fonts: for each of Symbol, Wingdings, Wingdings 2, Wingdings 3 and
Webdings, pairs of (Unicode character the glyph depicts, byte code).

Usage: SymbolEncodingGen.py <glyphlist.txt> <adobe-symbol.enc.gz>
                            <DingbatsToUnicode.tsv> <output .cpp>

Inputs:
- the Adobe Glyph List (aglfn's glyphlist.txt): glyph name -> Unicode;
- the X11 encoding file of the Adobe Symbol encoding (xfonts-encodings):
  byte code -> glyph name, the 188 glyphs of the PostScript Symbol font;
- DingbatsToUnicode.tsv beside this script (extracted from the npm package
  dingbat-to-unicode, BSD-2-Clause): byte code -> Unicode for the five fonts.

Symbol: each byte is listed under the Unicode value of its glyph name, then
under 0xF000 plus the byte (the font's own character map), then under the
other values that name the same glyph. Where the glyph list gives a
private-use value (the bracket pieces), the dingbat list's Unicode value
comes first, so that the first value of a byte is always a real character.
The Wingdings and Webdings tables are the dingbat list, with a few
characters of the Basic Multilingual Plane listed first for glyphs whose
listed character lies in a later plane that older fonts do not cover.
Within a byte the first value is the one a byte maps to.
"""
import gzip
import subprocess
import sys

COMMAND = ("python3 src/FontSupport/gen/SymbolEncodingGen.py /usr/share/aglfn/glyphlist.txt "
           "/usr/share/fonts/X11/encodings/adobe-symbol.enc.gz src/FontSupport/gen/DingbatsToUnicode.tsv "
           "src/FontSupport/SymbolEncodingTables.cpp")

# (encoding index, table name, dingbat list font)
FONTS = [
    (1, "Wingdings3", "WINGDINGS 3"),
    (2, "Webdings", "WEBDINGS"),
    (13, "Symbol", "SYMBOL"),
    (14, "Wingdings1", "WINGDINGS"),
    (15, "Wingdings2", "WINGDINGS 2"),
]
ENCODING_COUNT = 16

# The Windows Symbol font has the euro sign at 0xA0, which the PostScript
# font lacks.
SYMBOL_EXTRA_GLYPHS = {0xA0: "Euro"}
# Further characters the Symbol font's glyphs stand for.
SYMBOL_EXTRA_VALUES = {
    0x20: [0x00A0],  # space: no-break space
    0xA4: [0x2215],  # fraction: division slash
}
# Characters of the Basic Multilingual Plane for glyphs that the dingbat list
# puts in a later plane, listed before the list's own value.
BMP_FIRST = {
    "WINGDINGS": {0x28: 0x260E, 0xFE: 0x2611},  # telephone, ballot box with check
    "WINGDINGS 3": {0xF0: 0x25BF},               # white down-pointing small triangle
}


def package_version(name):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], check=True, capture_output=True, text=True)
    return out.stdout.strip()


def read_glyph_list(path):
    names = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, codes = line.strip().split(";")
            values = codes.split()
            if len(values) == 1:
                names.setdefault(name, int(values[0], 16))
    return names


def read_symbol_glyphs(path):
    with gzip.open(path, "rt", encoding="ascii") as f:
        text = f.read()
    section = text.split("STARTMAPPING postscript", 1)[1].split("ENDMAPPING", 1)[0]
    glyphs = {}
    for line in section.strip().splitlines():
        code, name = line.split()
        glyphs[int(code)] = name
    return glyphs


def read_dingbats(path):
    fonts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            font, code, value = line.rstrip("\n").split("\t")
            fonts.setdefault(font, {})[int(code, 16)] = int(value, 16)
    return fonts


def is_private_use(value):
    return 0xE000 <= value <= 0xF8FF


def symbol_pairs(glyph_list, glyphs, dingbats):
    glyphs = dict(glyphs)
    glyphs.update(SYMBOL_EXTRA_GLYPHS)
    pairs = []
    for code in sorted(glyphs):
        named = glyph_list[glyphs[code]]
        listed = dingbats.get(code)
        values = [named]
        if listed is not None and listed != named:
            if is_private_use(named) and not is_private_use(listed):
                values.insert(0, listed)
            else:
                values.append(listed)
        values = values[:1] + [0xF000 + code] + values[1:] + SYMBOL_EXTRA_VALUES.get(code, [])
        for value in values:
            pairs.append((value, code))
    return pairs


def dingbat_pairs(font, dingbats):
    first = BMP_FIRST.get(font, {})
    pairs = []
    for code, value in sorted(dingbats[font].items()):
        if code in first:
            pairs.append((first[code], code))
        pairs.append((value, code))
    return pairs


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    glyph_list = read_glyph_list(argv[1])
    glyphs = read_symbol_glyphs(argv[2])
    dingbats = read_dingbats(argv[3])
    if len(glyphs) != 188:
        sys.exit(f"{argv[2]}: expected the 188 glyphs of the Symbol font, found {len(glyphs)}")

    tables = {}
    for index, name, font in FONTS:
        tables[index] = (name, symbol_pairs(glyph_list, glyphs, dingbats[font]) if font == "SYMBOL"
                         else dingbat_pairs(font, dingbats))

    out = []
    out.append("// Generated by src/FontSupport/gen/SymbolEncodingGen.py: do not edit.")
    out.append("// Command: " + COMMAND)
    out.append("// Input: /usr/share/aglfn/glyphlist.txt from aglfn " + package_version("aglfn") +
               ", /usr/share/fonts/X11/encodings/adobe-symbol.enc.gz from xfonts-encodings " +
               package_version("xfonts-encodings") + ",")
    out.append("// src/FontSupport/gen/DingbatsToUnicode.tsv (dingbat-to-unicode 1.0.2, BSD-2-Clause)")
    out.append("")
    out.append('#include "FontSupport/SymbolEncodingTables.h"')
    out.append("")
    out.append("namespace kzr::FT {")
    out.append("")
    out.append("namespace {")
    for index, (name, pairs) in sorted(tables.items()):
        out.append("")
        out.append(f"// {name}: {len(pairs)} pairs over {len(set(c for _, c in pairs))} byte codes")
        out.append(f"constexpr SymbolEncodingPair k{name}[{len(pairs)}] = {{")
        line = "   "
        for value, code in pairs:
            item = f" {{0x{value:04X}, 0x{code:02X}}},"
            if len(line) + len(item) > 110:
                out.append(line)
                line = "   "
            line += item
        out.append(line)
        out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append(f"const SymbolEncoding kSymbolEncodings[{ENCODING_COUNT}] = {{")
    for index in range(ENCODING_COUNT):
        if index in tables:
            name, pairs = tables[index]
            out.append(f'    {{"{name}", {len(pairs)}, k{name}}},')
        else:
            out.append('    {"Invalid", 0, nullptr},')
    out.append("};")
    out.append("")
    out.append("}  // namespace kzr::FT")
    with open(argv[4], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv)
