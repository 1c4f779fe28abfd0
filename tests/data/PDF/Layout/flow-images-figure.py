#!/usr/bin/python3
"""The images of the flow output through flow-render --elements.

Writes an element stream (JSON) that places the four pictures of this folder
(PNG, JPEG, TIFF, GIF) turned, mirrored, tiled with mirrored tiles, cropped
and at half opacity, one page of 400 x 400 pt each, renders the result with
pdftoppm at 72 dpi and compares every page with what ImageMagick's convert
makes of the source file. Prints one line a page (mean absolute difference
over all samples, in 1/255) and the image XObjects that pdfimages lists.

usage: flow-images-figure.py FLOW_RENDER OUT_FOLDER
"""
import base64
import json
import os
import subprocess
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
FORMATS = ["png", "jpg", "tif", "gif"]
# name, tile size in pt, tile counts, the element's fields, convert's steps
CASES = [
    ("turned", (192, 128), (1, 1), {"angle": 90}, ["-rotate", "90", "-scale", "400%"]),
    ("mirrored", (192, 128), (1, 1), {"mirror_x": True}, ["-flop", "-scale", "400%"]),
    ("tiled", (96, 64), (3, 1), {"repeat": [-3, 1]},
     ["(", "SRC", "-flop", ")", "SRC", "+append", "-scale", "200%"]),
    ("cropped", (96, 80), (1, 1), {"crop": [0.25, 0.125, 0.25, 0.25]},
     ["-crop", "24x20+12+4", "+repage", "-scale", "400%"]),
    ("half_opacity", (192, 128), (1, 1), {"opacity": 0.5},
     ["-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", "-scale", "400%"]),
]


def main():
    flow_render, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    elements = [{"op": "BeginDocument"}]
    pages = []
    for fmt in FORMATS:
        source = os.path.join(HERE, "flow-image." + fmt)
        data = base64.b64encode(open(source, "rb").read()).decode()
        for name, (w, h), (nx, ny), fields, steps in CASES:
            box_w, box_h = w * nx * 40, h * ny * 40
            image = {"op": "OnImage", "width": w * 40, "height": h * 40, "data": data}
            image.update(fields)
            elements += [{"op": "BeginPage", "width": 16000, "height": 16000},
                         {"op": "MoveTo", "dx": (16000 - box_w) // 2, "dy": (16000 - box_h) // 2},
                         image, {"op": "EndPage"}]
            pages.append((fmt, name, source, steps))
    elements.append({"op": "EndDocument"})
    stream = os.path.join(out, "images.json")
    pdf = os.path.join(out, "images.pdf")
    with open(stream, "w") as f:
        json.dump({"elements": elements}, f)
    subprocess.run([flow_render, "--elements", "-o", pdf, stream], check=True)
    subprocess.run(["pdftoppm", "-r", "72", pdf, os.path.join(out, "page")], check=True)
    worst = 0.0
    for i, (fmt, name, source, steps) in enumerate(pages, 1):
        magick = os.path.join(out, "magick.ppm")
        subprocess.run(["convert", source] + [source if s == "SRC" else s for s in steps] +
                       ["-background", "white", "-gravity", "center", "-extent", "400x400",
                        "-alpha", "remove", "-depth", "8", "ppm:" + magick], check=True)
        width = len(str(len(pages)))
        rendered = np.asarray(Image.open(os.path.join(out, "page-%0*d.ppm" % (width, i))), dtype=float)
        expected = np.asarray(Image.open(magick), dtype=float)
        mean = float(np.abs(rendered - expected).mean()) if rendered.shape == expected.shape else float("inf")
        worst = max(worst, mean)
        print("%-4s %-13s %.3f" % (fmt, name, mean))
    listed = subprocess.run(["pdfimages", "-list", pdf], check=True, capture_output=True, text=True).stdout
    objects = sorted({int(line.split()[10]) for line in listed.splitlines()[2:] if len(line.split()) > 10})
    print("pages %d, image objects used on pages %s, worst mean %.3f" % (len(pages), objects, worst))
    return 0 if worst <= 3.0 and len(objects) == len(FORMATS) else 1


if __name__ == "__main__":
    sys.exit(main())
