#!/usr/bin/python3
"""Writes the seeds of RenderTransparencyFuzzer into this folder: each
shading type painted by "sh" and through shading patterns, coloured,
uncoloured and degenerate tiling patterns, alpha and luminosity soft masks,
every blend mode in isolated, knockout and plain groups, Type 3 glyphs
drawing groups, forms and patterns that draw themselves, and broken mesh
data. Input layout: see fuzz/RenderTransparencyFuzzer.cpp.

  fuzz/corpus/RenderTransparencyFuzzer/make-seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Switches of byte 0.
AA_OFF, UNCACHED, HI_DPI = 1, 2, 16
MESH = {4: 0, 5: 4, 6: 8, 7: 12}

SHAPES = "1 0 0 rg 10 10 50 50 re f 0 0 1 rg 30 30 50 50 re f"
BLENDED = "/B{m} gs " + SHAPES


def seed(page, form="", flags=0, mesh=b""):
    page, form = page.encode(), form.encode()
    return bytes([flags]) + struct.pack("<HH", len(page), len(form)) + page + form + mesh


SEEDS = {
    "shading-types": seed(" ".join(f"q {10 * i} {10 * i} 20 20 re W n /S{i} sh Q" for i in range(1, 8))),
    "shading-clipped-rotated": seed("q 0.7 0.7 -0.7 0.7 48 0 cm 0 0 60 30 re W n /S2 sh Q q 20 20 m 90 40 l 40 90 l h W n /S3 sh Q"),
    "shading-patterns": seed("/Pattern cs /P2 scn 5 5 40 40 re f /P3 scn 50 50 40 40 re f "
                             "BT /F1 30 Tf /Pattern cs /P2 scn 10 50 Td (Ab) Tj ET /Pattern CS /P3 SCN 4 w 10 10 80 80 re S"),
    "tiling-coloured": seed("/Pattern cs /P1 scn 0 0 96 96 re f", "0 1 0 rg 0 0 6 6 re f 1 0 0 rg 6 6 6 6 re f"),
    "tiling-uncoloured": seed("/PR cs 1 0 0 /P4 scn 0 0 96 96 re f BT /F1 40 Tf /PR cs 0 0 1 /P4 scn 5 30 Td (Ab) Tj ET"),
    "tiling-tiny-steps": seed("/Pattern cs /P5 scn 0 0 96 96 re f /P6 scn 0 0 96 96 re f", "0 0 1 1 re f"),
    "tiling-paints-itself": seed("/Pattern cs /P1 scn 0 0 96 96 re f", "/Pattern cs /P1 scn 0 0 12 12 re f"),
    "tiling-of-groups": seed("/Pattern cs /P1 scn 0 0 96 96 re f", "/B1 gs 1 0 0 rg 0 0 8 8 re f /Gi Do"),
    "smask-alpha": seed("/Ma gs 0 0 1 rg 0 0 96 96 re f /Im Do", "/A gs 0 g 20 20 50 50 re f /S2 sh"),
    "smask-luminosity": seed("/Ml gs 1 0 0 rg 0 0 96 96 re f /Mn gs 0 1 0 rg 40 40 20 20 re f", "/S3 sh"),
    "smask-on-image-and-text": seed("/Ml gs q 96 0 0 96 0 0 cm /Im Do Q BT /F1 40 Tf 5 30 Td (Ab) Tj ET", "/S4 sh"),
    "smask-draws-itself": seed("/Ma gs 0 0 1 rg 0 0 96 96 re f", "/Ma gs 1 g 0 0 50 50 re f /Gi Do"),
    "group-isolated": seed("0 1 0 rg 0 0 60 96 re f /B1 gs /Gi Do", BLENDED.format(m=1)),
    "group-knockout": seed("0 1 0 rg 0 0 60 96 re f /B2 gs /Gk Do", BLENDED.format(m=2)),
    "group-isolated-knockout": seed("0 1 0 rg 0 0 60 96 re f /A gs /Gb Do", BLENDED.format(m=10)),
    "group-nested-itself": seed("/Gi Do", "/A gs 0 0 1 rg 0 0 90 90 re f /Gk Do /Gb Do"),
    "group-in-softmask-in-pattern-in-glyph": seed("BT /T3 40 Tf 5 5 Td (aa) Tj ET",
                                                  "/Ma gs /Pattern cs /P1 scn 0 0 80 80 re f /Gi Do"),
    "overprint-separation": seed("/O gs /Sp cs 0.7 scn 10 10 60 60 re f 0 1 0 0 k 30 30 60 60 re f /Gk Do",
                                 "/O gs /Sp cs 1 scn 0 0 40 40 re f"),
    "text-knockout-alpha": seed("/K gs /A gs BT /F1 50 Tf 2 Tr 5 20 Td (AA) Tj ET"),
    "mesh-free-form-truncated": seed("/S4 sh /Pattern cs /P3 scn 0 0 96 96 re f", flags=MESH[4],
                                     mesh=bytes([0, 10, 10, 255, 0, 0, 2, 240])),
    "mesh-lattice-one-row": seed("/S5 sh", flags=MESH[5] | AA_OFF, mesh=bytes([0, 0, 0, 255, 255, 0])),
    "mesh-coons-bad-flag": seed("/S6 sh", flags=MESH[6] | HI_DPI, mesh=bytes([3] + [128] * 36)),
    "mesh-tensor-two-patches": seed("/S7 sh", flags=MESH[7] | UNCACHED,
                                    mesh=bytes([0] + list(range(0, 256, 8))[:32] + [255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9]
                                               + [1] + list(range(255, 0, -12))[:24] + [0, 0, 0, 255, 255, 255])),
}
for mode in range(16):
    SEEDS[f"blend-{mode:02d}-groups"] = seed(
        f"1 0.9 0 rg 0 0 60 96 re f /A gs 0 0.5 1 rg 30 30 66 40 re f /B{mode} gs /Gi Do /Gk Do /Gf Do",
        BLENDED.format(m=mode))

for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
print(f"{len(SEEDS)} seeds in {HERE}")
