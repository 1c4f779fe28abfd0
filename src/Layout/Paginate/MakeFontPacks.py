#!/usr/bin/env python3
"""Builds the layout's two built-in font packs from the installed fonts.

The packed library holds Liberation Sans, Serif and Mono in their four
styles, each under its own family name and under the families the layout's
fallback list asks for (the metric-compatible ones first), so a document
set in Arial, Times New Roman or Courier keeps its line breaks and the
fallback list always finds a face. The box library, the last resort, holds
DejaVu Sans in four styles for its wide coverage (Greek, Cyrillic, symbols,
arrows, box drawing).

An entry is named as a font request's full face name: the family, " Bold"
for bold, " Italic" or " Oblique" for italic. Several names point at one
item's bytes; each font file is its own Flate chunk, so a lookup inflates
only the font it needs. The output is the same bytes for the same fonts.

    MakeFontPacks.py --liberation DIR --dejavu DIR --out DIR
        writes packed.pack, box.pack and BuiltInFontPacks.cpp (the packs
        assembled into read-only data) into DIR.
    MakeFontPacks.py --liberation DIR --dejavu DIR --check DIR
        rebuilds the packs and compares them with those in DIR, then reads
        every entry back and compares it with its font file.
"""
import argparse
import hashlib
import os
import struct
import sys
import zlib

SCRAMBLE = bytes([0x5A, 0xC3, 0x96, 0x3C])

STYLES = [('Regular', ''), ('Bold', ' Bold'), ('Italic', ' Italic'), ('BoldItalic', ' Bold Italic')]
DEJAVU_STYLES = [('', ''), ('-Bold', ' Bold'), ('-Oblique', ' Italic'), ('-BoldOblique', ' Bold Italic')]

LIBERATION = [
    ('LiberationSans', ['Liberation Sans', 'Arial', 'Helvetica', 'sans-serif', 'Verdana']),
    ('LiberationSerif', ['Liberation Serif', 'Times New Roman', 'Times', 'serif', 'Georgia']),
    ('LiberationMono', ['Liberation Mono', 'Courier New', 'Courier', 'monospace']),
]
DEJAVU = [('DejaVuSans', ['DejaVu Sans'])]


def names_for(families, suffix):
    out = []
    for family in families:
        out.append(family + suffix)
        if suffix.endswith(' Italic'):
            out.append(family + suffix[:-len(' Italic')] + ' Oblique')
    return out


def packed_fonts(liberation):
    fonts = []
    for stem, families in LIBERATION:
        for style, suffix in STYLES:
            fonts.append((os.path.join(liberation, '%s-%s.ttf' % (stem, style)), names_for(families, suffix)))
    return fonts


def box_fonts(dejavu):
    fonts = []
    for stem, families in DEJAVU:
        for style, suffix in DEJAVU_STYLES:
            fonts.append((os.path.join(dejavu, '%s%s.ttf' % (stem, style)), names_for(families, suffix)))
    return fonts


def section(data):
    pad = (4 - len(data) % 4) % 4
    return struct.pack('<I', len(data)) + data + b'\0' * pad + struct.pack('<I', zlib.crc32(data) & 0xFFFFFFFF)


def scramble(names):
    out = bytearray(names)
    for i in range(0, len(out) - len(out) % 4, 4):
        for k in range(4):
            out[i + k] ^= SCRAMBLE[k]
    return bytes(out)


def build_pack(fonts):
    records, names, area = [], bytearray(), bytearray()
    for path, entry_names in fonts:
        with open(path, 'rb') as f:
            data = f.read()
        chunk_offset = len(area)
        area += b'\x01' + zlib.compress(data, 9)
        for name in entry_names:
            records.append(struct.pack('<IIII', len(names), chunk_offset, 0, len(data)))
            names += name.encode('utf-8') + b'\0'
    return section(b''.join(records)) + section(scramble(bytes(names))) + section(bytes(area))


def read_section(buf, pos):
    (length,) = struct.unpack_from('<I', buf, pos)
    data = buf[pos + 4:pos + 4 + length]
    pad = (4 - length % 4) % 4
    (crc,) = struct.unpack_from('<I', buf, pos + 4 + length + pad)
    if zlib.crc32(data) & 0xFFFFFFFF != crc:
        raise ValueError('CRC mismatch at %d' % pos)
    return data, pos + 8 + length + pad


def read_pack(buf):
    table, pos = read_section(buf, 0)
    names, pos = read_section(buf, pos)
    area, pos = read_section(buf, pos)
    if pos != len(buf):
        raise ValueError('%d bytes after the chunk area' % (len(buf) - pos))
    names = scramble(names)
    items = {}
    for i in range(0, len(table), 16):
        name_off, chunk_off, item_off, length = struct.unpack_from('<IIII', table, i)
        name = names[name_off:names.index(b'\0', name_off)].decode('utf-8')
        if area[chunk_off] != 1:
            raise ValueError('chunk of %s is not Flate' % name)
        plain = zlib.decompressobj().decompress(area[chunk_off + 1:])
        items[name] = plain[item_off:item_off + length]
    return items


def assembly_source(packed, box):
    # The digest of each pack goes into the source text, so a compiler cache
    # that does not see the included bytes still sees them change.
    def block(symbol, path):
        with open(path, 'rb') as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        lines = ['# sha256 ' + digest, '.balign 16', '.globl ' + symbol, symbol + ':',
                 '.incbin \\"%s\\"' % path, '.globl %s_end' % symbol, symbol + '_end:']
        return ''.join('"%s\\n"\n        ' % line for line in lines)
    return ('// Generated by MakeFontPacks.py: the built-in font packs as read-only data.\n'
            '__asm__(".section .rodata.kzr_layout_font_packs,\\"a\\"\\n"\n        ' +
            block('kzr_layout_packed_pack', packed) + block('kzr_layout_box_pack', box) + '".previous\\n");\n')


def write_if_changed(path, data):
    try:
        with open(path, 'rb') as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, 'wb') as f:
        f.write(data)


def check(args, packs):
    failures = 0
    for name, fonts in packs:
        path = os.path.join(args.check, name)
        with open(path, 'rb') as f:
            built = f.read()
        if built != build_pack(fonts):
            print('%s differs from a rebuild from the same fonts' % name)
            failures += 1
        try:
            items = read_pack(built)
        except (ValueError, IndexError, zlib.error, struct.error) as e:
            print('%s cannot be read back: %s' % (name, e))
            failures += 1
            continue
        for font_path, entry_names in fonts:
            with open(font_path, 'rb') as f:
                data = f.read()
            for entry in entry_names:
                if items.get(entry) != data:
                    print('%s: entry "%s" is not %s' % (name, entry, os.path.basename(font_path)))
                    failures += 1
        print('%s: %d entries, %d bytes' % (name, len(items), len(built)))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--liberation', required=True)
    parser.add_argument('--dejavu', required=True)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument('--out')
    group.add_argument('--check')
    args = parser.parse_args()
    packs = [('packed.pack', packed_fonts(args.liberation)), ('box.pack', box_fonts(args.dejavu))]
    if args.check:
        return check(args, packs)
    os.makedirs(args.out, exist_ok=True)
    paths = []
    for name, fonts in packs:
        path = os.path.join(args.out, name)
        write_if_changed(path, build_pack(fonts))
        paths.append(os.path.abspath(path))
    write_if_changed(os.path.join(args.out, 'BuiltInFontPacks.cpp'), assembly_source(*paths).encode('utf-8'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
