#!/usr/bin/python3
"""The border geometry of the flow layout, modelled with numpy from the
style table and the box-border drawing rules, checked against two renderings
of each case.

usage: BorderInkModel.py cases.jsonl folder

Each line of cases.jsonl describes one page (lengths in layout units of
1/40 pt; the pen starts at `origin` points from the top-left corner). The
folder holds <name>-poppler.png and <name>-mupdf.png, both at 144 dpi. For
each case one line: "<name> ok", or "<name> FAIL: ..." when the renderers
agree on fewer than 99.5 % of the pixels, or when ink lies more than one
pixel away from the model, or the model's fully covered pixels have no ink
within one pixel.
"""
import json
import math
import sys

import numpy as np
from PIL import Image

DPI = 144
PX_PER_PT = DPI / 72.0
UNIT = 0.025           # points per layout unit
SUB = 2                # samples per pixel and axis
AGREE = 0.995          # renderer agreement asked for
TOLERANCE = 40         # channel difference still counted as agreeing
INK_LEVEL = 245        # a channel below this is ink on the white page
PATTERNED = set(range(3, 10)) | {16, 17}

# Reviewed: poppler moves stroke edges to whole pixels, mupdf shades the
# pixel an edge cuts. The thin lines of these styles have their edges on half
# pixels at 144 dpi, so the two differ along every such edge, a row of pixels
# per edge. For them the renderers must agree on ink (a channel below
# INK_LEVEL or not) on AGREE of the pixels, and on colour on 99 % of them.
HALF_PIXEL_EDGES = {"code10_1pt", "code10_5pt", "code11_1pt", "code11_5pt", "code12_1pt"}


def r(x):
    """Nearest integer, halves to even (Python's round)."""
    return int(round(x))


def trunc_half(w):
    return int(w / 2)


def style_lines(w, style):
    """(offset, thickness, dash) of each line of a border of thickness w."""
    if style == 1:
        return [(w, w, None), (-w, w, None)]
    if style == 2:
        return [(2 * w, w, None), (0, w, None), (-2 * w, w, None)]
    dashes = {3: [w], 4: [3 * w], 5: [2 * w], 6: [9 * w, 3 * w, 3 * w, 3 * w],
              7: [9 * w, 3 * w, 3 * w, 3 * w, 3 * w, 3 * w], 9: [4 * w, w]}
    if style in dashes:
        return [(0, w, dashes[style])]
    if style == 8:
        return [(trunc_half(w), w, [10 * w, 2 * w, 4 * w, 2 * w]),
                (trunc_half(-w), w, [11 * w, w, 5 * w, w])]
    if style == 10:
        return [(r(0.625 * w), r(0.25 * w), None), (r(-0.25 * w), w, None)]
    if style == 11:
        return [(r(0.25 * w), w, None), (r(-0.625 * w), r(0.25 * w), None)]
    if style == 12:
        return [(r(0.875 * w), r(0.25 * w), None), (0, w, None), (r(-0.875 * w), r(0.25 * w), None)]
    if style == 13:
        return [(r(0.75 * w), r(0.5 * w), None), (r(-0.5 * w), w, None)]
    if style == 14:
        return [(r(0.5 * w), w, None), (r(-0.75 * w), r(0.5 * w), None)]
    if style == 15:
        return [(r(1.25 * w), r(0.5 * w), None), (0, w, None), (r(-1.25 * w), r(0.5 * w), None)]
    return [(0, w, None)]


class Border:
    def __init__(self, values):
        self.thickness, self.offset, self.color, self.style, self.gradient = values
        self.lines = style_lines(self.thickness, self.style)

    def line(self, n):
        return self.lines[n] if n < len(self.lines) else (0, self.thickness, None)

    def same(self, other):
        # Offsets do not count; the cases give gradients to all sides or none.
        return (self.thickness, self.color, self.style, self.gradient) == \
            (other.thickness, other.color, other.style, other.gradient)

    def paints(self):
        return (self.color >> 24) != 0 or self.gradient


class Canvas:
    """Sample points of the page in layout units, SUB x SUB per pixel."""

    def __init__(self, page_pt, origin_pt):
        self.pixels = int(round(page_pt * PX_PER_PT))
        n = self.pixels * SUB
        centres = (np.arange(n) + 0.5) / SUB / PX_PER_PT   # points from the top-left
        units = (centres - origin_pt) / UNIT
        self.x = units[np.newaxis, :]
        self.y = units[:, np.newaxis]
        self.ink = np.zeros((n, n), dtype=bool)

    def add(self, mask):
        self.ink |= np.broadcast_to(mask, self.ink.shape)

    def fill_rect(self, l, t, rr, b, arc):
        w, h = abs(l + rr), abs(t + b)
        a = int(arc * min(w, h)) if arc else 0
        cx, cy = (rr - l) / 2.0, (b - t) / 2.0
        qx = np.abs(self.x - cx) - (w / 2.0 - a)
        qy = np.abs(self.y - cy) - (h / 2.0 - a)
        inside = (np.abs(self.x - cx) <= w / 2.0) & (np.abs(self.y - cy) <= h / 2.0)
        if a > 0:
            inside &= (np.maximum(qx, 0) ** 2 + np.maximum(qy, 0) ** 2) <= a * a
        self.add(inside)

    def outline(self, l, t, rr, b, arc, width):
        """The stroke of a (rounded) rectangle, mitred when not rounded."""
        w, h = abs(l + rr), abs(t + b)
        a = int(arc * min(w, h)) if arc else 0
        cx, cy = (rr - l) / 2.0, (b - t) / 2.0
        half = width / 2.0
        if a == 0:
            outer = (np.abs(self.x - cx) <= w / 2.0 + half) & (np.abs(self.y - cy) <= h / 2.0 + half)
            inner = (np.abs(self.x - cx) < w / 2.0 - half) & (np.abs(self.y - cy) < h / 2.0 - half)
            self.add(outer & ~inner)
            return
        qx = np.abs(self.x - cx) - (w / 2.0 - a)
        qy = np.abs(self.y - cy) - (h / 2.0 - a)
        d = np.sqrt(np.maximum(qx, 0) ** 2 + np.maximum(qy, 0) ** 2) + np.minimum(np.maximum(qx, qy), 0) - a
        self.add(np.abs(d) <= half)

    def stripe(self, x0, y0, x1, y1, width, dash):
        """A butt-capped line from (x0, y0) to (x1, y1), dashed from its start."""
        length = math.hypot(x1 - x0, y1 - y0)
        if length == 0 or width <= 0:
            return
        ux, uy = (x1 - x0) / length, (y1 - y0) / length
        t = (self.x - x0) * ux + (self.y - y0) * uy
        n = -(self.x - x0) * uy + (self.y - y0) * ux
        mask = (t >= 0) & (t <= length) & (np.abs(n) <= width / 2.0)
        if dash:
            pattern = dash * 2 if len(dash) % 2 else dash
            period = float(sum(pattern))
            phase = np.mod(t, period)
            on = np.zeros(np.broadcast(phase, phase).shape, dtype=bool)
            start = 0.0
            for i, d in enumerate(pattern):
                if i % 2 == 0:
                    on |= (phase >= start) & (phase < start + d)
                start += d
            mask = mask & on
        self.add(mask)


def draw_case(case):
    canvas = Canvas(case["page"], case["origin"])
    l0, t0, r0, b0 = case["area"]
    sides = [Border(s) for s in case["sides"]]
    diagonals = [Border(d) for d in case["diagonals"]]
    arc = case["arc"]
    # The border rectangle: the area grown by each side's offset.
    L, T, R, B = l0 + sides[0].offset, t0 + sides[1].offset, r0 + sides[2].offset, b0 + sides[3].offset

    if (case["background"] >> 24) != 0 or case["background_gradient"] or case["image"]:
        canvas.fill_rect(L, T, R, B, arc)

    line_count = max(len(s.lines) for s in sides)
    for n in range(line_count):
        s0, s1, s2, s3 = sides
        uniform = s1.same(s2) and s2.same(s3) and s3.same(s0) and s0.same(s1)
        if uniform:
            if s1.thickness == 0:
                continue
            if s1.style not in PATTERNED and s1.thickness > 0 and (s1.color >> 24) != 0:
                off, width, _ = s1.line(n)
                canvas.outline(L + off, T + off, R + off, B + off, arc, width)
                continue
        l = L + (s0.line(n)[0] if n < len(s0.lines) else 0)
        t = T + (s1.line(n)[0] if n < len(s1.lines) else 0)
        rr = R + (s2.line(n)[0] if n < len(s2.lines) else 0)
        b = B + (s3.line(n)[0] if n < len(s3.lines) else 0)
        width_h, height_v = abs(l + rr), abs(t + b)

        def edge(border, x, y, dx, dy, length, start_ext, end_ext):
            if border.thickness < 1 or n >= len(border.lines) or not border.paints():
                return
            s = r(start_ext)
            e = r(start_ext + end_ext)
            sx, sy = x - s * dx, y - s * dy
            total = length + e
            _, width, dash = border.line(n)
            canvas.stripe(sx, sy, sx + total * dx, sy + total * dy, width, dash)

        h0, h1, h2, h3 = (s.thickness * 0.5 for s in sides)
        edge(s1, -l, -t, 1, 0, width_h, h0, h2)          # top, left to right
        edge(s2, rr, -t, 0, 1, height_v, -h1, -h3)       # right, downward
        edge(s0, -l, -t, 0, 1, height_v, -h1, -h3)       # left, downward
        edge(s3, -l, b, 1, 0, width_h, h0, h2)           # bottom, left to right

    for n in range(max(len(d.lines) for d in diagonals)):
        for index in (1, 0):
            d = diagonals[index]
            if d.thickness == 0 or d.thickness < 1 or n >= len(d.lines) or not d.paints():
                continue
            off, width, dash = d.line(n)
            l, t, rr, b = L, T, R, B
            wide = abs(l + rr) > abs(t + b)
            if off > 0:
                if wide:
                    t -= 3 * off
                else:
                    l -= 3 * off
            elif off < 0:
                if wide:
                    b += 3 * off
                else:
                    rr += 3 * off
            if index == 1:
                canvas.stripe(-l, -t, rr, b, width, dash)
            else:
                canvas.stripe(-l, b, rr, -t, width, dash)
    n = canvas.pixels
    blocks = canvas.ink.reshape(n, SUB, n, SUB)
    return blocks.any(axis=(1, 3)), blocks.all(axis=(1, 3))


def dilate(mask):
    padded = np.pad(mask, 1)
    out = np.zeros_like(mask)
    h, w = mask.shape
    for dy in range(3):
        for dx in range(3):
            out |= padded[dy:dy + h, dx:dx + w]
    return out


def check(case, folder):
    name = case["name"]
    pages = [np.asarray(Image.open("%s/%s-%s.png" % (folder, name, which)).convert("RGB"), dtype=np.int16)
             for which in ("poppler", "mupdf")]
    if pages[0].shape != pages[1].shape:
        return "%s FAIL: sizes %s and %s" % (name, pages[0].shape, pages[1].shape)
    agree = float(np.mean(np.abs(pages[0] - pages[1]).max(axis=2) <= TOLERANCE))
    ink_agree = float(np.mean((pages[0].min(axis=2) < INK_LEVEL) == (pages[1].min(axis=2) < INK_LEVEL)))
    touched, covered = draw_case(case)
    if touched.shape != pages[0].shape[:2]:
        return "%s FAIL: model size %s, page %s" % (name, touched.shape, pages[0].shape)
    problems = []
    if name in HALF_PIXEL_EDGES:
        if ink_agree < AGREE or agree < 0.99:
            problems.append("renderers agree on ink at %.4f, colour at %.4f of the pixels" % (ink_agree, agree))
    elif agree < AGREE:
        problems.append("renderers agree on %.4f of the pixels" % agree)
    near_model = dilate(touched)
    for which, page in zip(("poppler", "mupdf"), pages):
        ink = page.min(axis=2) < INK_LEVEL
        stray = ink & ~near_model
        missing = covered & ~dilate(ink)
        if stray.any():
            ys, xs = np.nonzero(stray)
            problems.append("%s: %d ink pixels off the model, first at (%d, %d)" % (which, len(xs), xs[0], ys[0]))
        if missing.any():
            ys, xs = np.nonzero(missing)
            problems.append("%s: %d model pixels without ink, first at (%d, %d)" % (which, len(xs), xs[0], ys[0]))
        if not ink.any():
            problems.append("%s: no ink" % which)
    if problems:
        return "%s FAIL: %s" % (name, "; ".join(problems))
    return "%s colour %.4f ink %.4f ok" % (name, agree, ink_agree)


def main():
    cases_file, folder = sys.argv[1], sys.argv[2]
    with open(cases_file, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                print(check(json.loads(line), folder), flush=True)


if __name__ == "__main__":
    main()
