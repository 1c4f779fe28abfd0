#!/usr/bin/env python3
"""Writes src/CMS/gen/sRGB-parametric.icc: icc-profiles-free's sRGB IEC
61966-2.1 display profile with its three sampled tone curves replaced by one
parametric curve, the standard's own (function type 3: gamma 2.4, linear
below 0.04045).

Usage: MakeSRGBProfile.py <sRGB .icc> <output .icc>

Every transform into the built-in RGB profile inverts its three curves.
lcms2 inverts a parametric curve in closed form, but a 1024-entry table by
searching it for each of 4096 samples: about 10 ms in every conversion that
needed such a transform. Everything else of the profile (header, version,
primaries, white point, texts) is kept, so transforms differ only by the
rounding of the sampled curve.
"""
import struct
import sys

TRC = (b"rTRC", b"gTRC", b"bTRC")


def s15f16(x):
    return struct.pack(">i", round(x * 65536))


def srgb_curve():
    g, a, b, c, d = 2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045
    return b"para" + bytes(4) + struct.pack(">HH", 3, 0) + b"".join(s15f16(v) for v in (g, a, b, c, d))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src = open(sys.argv[1], "rb").read()
    if len(src) < 132 or src[36:40] != b"acsp" or src[12:20] != b"mntrRGB ":
        sys.exit(f"{sys.argv[1]}: not an RGB display profile")
    count = struct.unpack(">I", src[128:132])[0]
    tags = []
    for i in range(count):
        sig, off, size = struct.unpack(">4sII", src[132 + 12 * i:144 + 12 * i])
        tags.append((sig, src[off:off + size]))
    if sorted(s for s, _ in tags if s in TRC) != sorted(TRC):
        sys.exit(f"{sys.argv[1]}: expected the three tone curves")
    curve = srgb_curve()
    pos = 128 + 4 + 12 * len(tags)
    table, body, curve_at = [], b"", None
    for sig, data in tags:
        if sig in TRC:
            data = curve
            if curve_at is not None:  # the three share one curve
                table.append((sig, curve_at, len(curve)))
                continue
        pad = (-(pos + len(body))) % 4
        body += bytes(pad)
        at = pos + len(body)
        if sig in TRC:
            curve_at = at
        table.append((sig, at, len(data)))
        body += data
    header = bytearray(src[:128])
    total = pos + len(body)
    header[0:4] = struct.pack(">I", total)
    out = bytes(header) + struct.pack(">I", len(table)) + b"".join(struct.pack(">4sII", *t) for t in table) + body
    with open(sys.argv[2], "wb") as f:
        f.write(out)


main()
