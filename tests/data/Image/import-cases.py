#!/usr/bin/env python3
"""Writes the image files the import tests read, with their pixels as an
independent decoder sees them.

usage: import-cases.py png OUT_DIR

For each case NAME it writes NAME.png, NAME.color (the colour samples
row by row, palette entries expanded to RGB, 16-bit samples big-endian) and,
for an image with alpha, NAME.alpha (one 8-bit alpha per pixel), then prints
"NAME WIDTH HEIGHT CHANNELS BITS" per case. The files are made and decoded
by PIL (an Adam7 file is written here, since PIL writes none).
"""
import os
import struct
import sys
import zlib

from PIL import Image

W, H = 19, 11


def pattern(n, mod=256, mul=37):
    return bytes((i * mul + i // 7) % mod for i in range(n))


def emit(out, name, im, ext, w, h, channels, bits, color, alpha=None):
    with open(os.path.join(out, name + ".color"), "wb") as f:
        f.write(color)
    if alpha is not None:
        with open(os.path.join(out, name + ".alpha"), "wb") as f:
            f.write(alpha)
    print(name, w, h, channels, bits)


def pil_reference(path):
    """Colour bytes and alpha bytes (or None) of a file as PIL decodes it."""
    im = Image.open(path)
    im.load()
    if im.mode in ("I;16", "I;16B", "I;16L", "I"):
        return im.tobytes("raw", "I;16B"), None, 1, 16
    if im.mode == "P":
        im = im.convert("RGBA") if "transparency" in im.info else im.convert("RGB")
    if im.mode in ("LA", "RGBA"):
        color = im.convert(im.mode[:-1]).tobytes()
        return color, im.getchannel("A").tobytes(), len(im.mode) - 1, 8
    return im.tobytes(), None, len(im.mode), 8


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def adam7_png(path, w, h, rgb):
    """An Adam7-interlaced 8-bit RGB PNG of `rgb` (filter type 0 on every row)."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        for y in range(y0, h, dy):
            xs = range(x0, w, dx)
            if not xs:
                continue
            raw.append(0)
            for x in xs:
                raw += rgb[(y * w + x) * 3:(y * w + x) * 3 + 3]
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 1)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw)))
                + chunk(b"IEND", b""))


def png_cases(out):
    rgb = pattern(W * H * 3)
    cases = []
    # Palette of 6 colours, 8-bit indices; the same with a transparency chunk
    # of 4 alphas (entries 4 and 5 opaque); a 2-bit palette.
    pal = Image.frombytes("RGB", (W, H), bytes(v % 6 * 50 for v in rgb)).quantize(6)
    cases.append(("palette8", pal, {}))
    cases.append(("palette_trns", pal, {"transparency": bytes([0, 90, 180, 255])}))
    pal2 = Image.frombytes("RGB", (W, H), bytes(v % 3 * 120 for v in rgb)).quantize(3)
    cases.append(("palette2", pal2, {"bits": 2}))
    cases.append(("gray_alpha", Image.frombytes("LA", (W, H), pattern(W * H * 2, mul=53)), {}))
    cases.append(("rgba", Image.frombytes("RGBA", (W, H), pattern(W * H * 4, mul=29)), {}))
    g16 = Image.frombytes("I;16", (W, H), pattern(W * H * 2, mul=101))
    cases.append(("gray16", g16, {}))
    for name, im, opts in cases:
        path = os.path.join(out, name + ".png")
        im.save(path, **opts)
        color, alpha, channels, bits = pil_reference(path)
        emit(out, name, im, "png", W, H, channels, bits, color, alpha)
    # Interlaced: written here, decoded by PIL.
    path = os.path.join(out, "interlaced.png")
    adam7_png(path, W, H, rgb)
    color, alpha, channels, bits = pil_reference(path)
    emit(out, "interlaced", None, "png", W, H, channels, bits, color, alpha)


if __name__ == "__main__":
    if sys.argv[1] != "png":
        sys.exit("usage: import-cases.py png OUT_DIR")
    png_cases(sys.argv[2])
