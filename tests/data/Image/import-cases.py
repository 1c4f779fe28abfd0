#!/usr/bin/env python3
"""Writes the image files the import tests read, with their pixels as an
independent decoder sees them.

usage: import-cases.py png|hdphoto OUT_DIR

For each case NAME it writes NAME.<png|jxr>, NAME.color (the colour samples
row by row, palette entries expanded to RGB, 16-bit samples big-endian) and,
for an image with alpha, NAME.alpha (one 8-bit alpha per pixel), then prints
"NAME WIDTH HEIGHT CHANNELS BITS" per case. PNG files are made and decoded by
PIL (an Adam7 file is written here, since PIL writes none); HD Photo files
are encoded by JxrEncApp from files PIL writes and decoded by JxrDecApp.
"""
import os
import struct
import subprocess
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


def pnm16(path, w, h, channels, data):
    with open(path, "wb") as f:
        f.write(b"P%d\n%d %d\n65535\n" % (6 if channels == 3 else 5, w, h) + data)


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return data[pos + 1:], int(fields[3])


def hdphoto_cases(out):
    def run(*argv):
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    rgb = Image.frombytes("RGB", (W, H), pattern(W * H * 3))
    rgba = Image.frombytes("RGBA", (W, H), pattern(W * H * 4, mul=29))
    gray = Image.frombytes("L", (W, H), pattern(W * H, mul=53))
    rgb.save(os.path.join(out, "src_rgb.ppm"))
    rgb.save(os.path.join(out, "src_rgb.bmp"))
    rgb.save(os.path.join(out, "src_rgb.tif"))
    rgba.save(os.path.join(out, "src_rgba.tif"))
    gray.save(os.path.join(out, "src_gray.pgm"))
    pnm16(os.path.join(out, "src_rgb16.ppm"), W, H, 3, pattern(W * H * 6, mul=211))
    pnm16(os.path.join(out, "src_gray16.pgm"), W, H, 1, pattern(W * H * 2, mul=211))
    # name, source, pixel format code, extra encoder options, reference file kind
    cases = [
        ("rgb24", "src_rgb.ppm", "9", [], "pnm"),
        ("bgr24", "src_rgb.bmp", "0", [], "pnm"),
        ("lossy_rgb", "src_rgb.ppm", "9", ["-q", "0.6"], "pnm"),
        ("gray8", "src_gray.pgm", "2", [], "pnm"),
        ("gray16", "src_gray16.pgm", "3", [], "pnm"),
        ("rgb48", "src_rgb16.ppm", "10", [], "pnm"),
        ("bgra32", "src_rgba.tif", "22", [], "tif"),
    ]
    for name, src, fmt, extra, ref in cases:
        jxr = os.path.join(out, name + ".jxr")
        run("JxrEncApp", "-i", os.path.join(out, src), "-o", jxr, "-c", fmt, *extra)
        decoded = os.path.join(out, name + "_ref." + ref)
        run("JxrDecApp", "-i", jxr, "-o", decoded, "-c", "9" if fmt == "0" else fmt)
        if ref == "pnm":
            pixels, maxval = read_pnm(decoded)
            bits = 16 if maxval > 255 else 8
            if bits == 16:
                # The tools read and write 16-bit PNM samples in the host's
                # (little-endian) order, against PNM's own: the file holds
                # the swapped values, which a PDF image stores big-endian.
                pixels = b"".join(pixels[i + 1:i + 2] + pixels[i:i + 1] for i in range(0, len(pixels), 2))
            channels = len(pixels) * 8 // (W * H * bits)
            emit(out, name, None, "jxr", W, H, channels, bits, pixels)
        else:
            color, alpha, channels, bits = pil_reference(decoded)
            emit(out, name, None, "jxr", W, H, channels, bits, color, alpha)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("png", "hdphoto"):
        sys.exit("usage: import-cases.py png|hdphoto OUT_DIR")
    (png_cases if sys.argv[1] == "png" else hdphoto_cases)(sys.argv[2])
