#!/usr/bin/env python3
"""30 element streams of paths through `flow-render --elements`.

Each stream (made from a fixed seed) draws lines, cubic and quadratic curves,
arcs and rectangles with fills, strokes, translucent colours, gradients,
dashes, clips and transforms on pages of several sizes. For each one:
- every point mutool traces is (0.025 x, H - 0.025 y) of the layout's pen,
  within 1e-3 pt, in the order drawn (arcs: their end point);
- pdftoppm and mutool draw at 144 dpi differ on at most 0.5 % of the pixels
  (a pixel differs when a channel is off by more than 64 of 255).

  flow-path-figure.py FLOW_RENDER [--keep DIR]
Prints one line per stream and a summary; exits 0 when all pass, 1 when one
fails, 77 when a tool is missing (1 under CI=true, where nothing may be).
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

STREAMS = 30
TOLERANCE = 1e-3
MAX_DIFFER = 0.005
CHANNEL = 64
PAGE_SIZES = [(24480, 31680), (23800, 33680), (16000, 12000), (8000, 8000), (33680, 23800)]


class Stream:
    """An element stream and the points a renderer must see."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.ops = []
        self.expected = []  # ("pt", x, y) or ("arc", x, y)
        self.w, self.h = self.rng.choice(PAGE_SIZES)
        self.x = 0
        self.y = 0

    def pdf(self, dx=0, dy=0):
        return (0.025 * (self.x + dx), self.h * 0.025 - 0.025 * (self.y + dy))

    def point(self, dx=0, dy=0):
        self.expected.append(("pt",) + self.pdf(dx, dy))

    def move(self, dx, dy):
        self.ops.append({"op": "MoveTo", "dx": dx, "dy": dy})
        self.x += dx
        self.y += dy

    def inside(self, margin=2000):
        return (self.rng.randint(margin, self.w - margin) - self.x,
                self.rng.randint(margin, self.h - margin) - self.y)

    def color(self, alpha=None):
        a = alpha if alpha is not None else self.rng.choice([0xFF, 0xFF, 0xFF, 0x80, 0xC0])
        return "#%02X%02X%02X%02X" % (a, self.rng.randrange(256), self.rng.randrange(256), self.rng.randrange(256))

    def style(self):
        r = self.rng
        fill = r.random() < 0.6
        stroke = not fill or r.random() < 0.5
        if r.random() < 0.2:
            g = {"op": "SetFillGradient", "kind": r.choice([1, 2]),
                 "geometry": [0, 0, r.randint(800, 8000), r.randint(800, 8000)],
                 "stops": [[0, self.color(0xFF)], [0.4, self.color(0xFF)], [1, self.color(0xFF)]]}
            self.ops.append(g)
            fill = True
        else:
            self.ops.append({"op": "SetFillColor", "color": self.color() if fill else "#00000000"})
        self.ops.append({"op": "SetStrokeColor", "color": self.color() if stroke else "#00000000"})
        # Width 0 is the device's thinnest line, which renderers draw as
        # they like: not a question of where the line is.
        self.ops.append({"op": "SetLineWidth", "width": r.choice([20, 40, 80, 160])})
        self.ops.append({"op": "SetLineJoin", "value": r.choice([1, 2, 3])})
        self.ops.append({"op": "SetLineStartCap", "value": r.choice([1, 2, 3])})
        self.ops.append({"op": "SetDash", "lengths": r.choice([[], [], [160, 80], [40, 40, 120, 40]])})

    def path(self):
        """One path from a fresh point, written when the next state change comes."""
        r = self.rng
        self.move(*self.inside())
        self.point()
        for _ in range(r.randint(1, 6)):
            kind = r.choice(["line", "line", "curve", "quad", "arc"])
            dx, dy = self.inside()
            if kind == "line":
                self.ops.append({"op": "LineTo", "dx": dx, "dy": dy})
                self.point(dx, dy)
            elif kind == "curve":
                c = [r.randint(-4000, 4000) for _ in range(4)] + [dx, dy]
                self.ops.append({"op": "CurveTo", "points": c})
                self.point(c[0], c[1]), self.point(c[2], c[3]), self.point(dx, dy)
            elif kind == "quad":
                qx, qy = r.randint(-4000, 4000), r.randint(-4000, 4000)
                self.ops.append({"op": "QuadTo", "points": [qx, qy, dx, dy]})
                self.point(2 * qx / 3, 2 * qy / 3)
                self.point(dx + 2 * (qx - dx) / 3, dy + 2 * (qy - dy) / 3)
                self.point(dx, dy)
            else:
                rx = r.randint(1000, 8000)
                ry = r.randint(1000, 8000)
                self.ops.append({"op": "ArcTo", "rx": rx, "ry": ry, "dx": dx, "dy": dy,
                                 "rotation": r.uniform(-3, 3), "flags": r.randint(1, 4)})
                self.expected.append(("arc",) + self.pdf(dx, dy))
            self.x += dx
            self.y += dy
        if r.random() < 0.3:
            self.ops.append({"op": "ClosePath"})

    def rect(self):
        # The path starts with a move to the pen, which no renderer keeps
        # before the rectangle's own; the pen does not move.
        dx, dy = self.inside(4000)
        w, h = self.rng.randint(400, 6000), self.rng.randint(400, 6000)
        self.ops.append({"op": "Rect", "x": dx, "y": dy, "width": w, "height": h})
        for px, py in ((dx, dy + h), (dx + w, dy + h), (dx + w, dy), (dx, dy)):
            self.point(px, py)

    def clip_rect(self):
        dx, dy = self.inside(4000)
        w, h = self.rng.randint(4000, 16000), self.rng.randint(4000, 16000)
        for px, py in ((dx, dy + h), (dx + w, dy + h), (dx + w, dy), (dx, dy)):
            self.point(px, py)
        return [{"op": "Rect", "x": dx, "y": dy, "width": w, "height": h}]

    def build(self):
        r = self.rng
        self.ops.append({"op": "BeginDocument"})
        self.ops.append({"op": "BeginPage", "width": self.w, "height": self.h})
        open_scopes = []
        for n in range(r.randint(4, 9)):
            choice = r.random()
            if choice < 0.15 and len(open_scopes) < 3:
                name = "c%d" % n
                self.ops.append({"op": "PushClip", "name": name, "path": self.clip_rect()})
                open_scopes.append(("PopClip", name))
            elif choice < 0.25 and len(open_scopes) < 3:
                name = "t%d" % n
                a = r.uniform(-0.5, 0.5)
                self.ops.append({"op": "PushTransform", "name": name, "matrix": [1, a, -a, 1, r.randint(-20, 20), 0]})
                open_scopes.append(("PopTransform", name))
            elif choice < 0.3 and open_scopes:
                op, name = open_scopes.pop()
                self.ops.append({"op": op, "name": name})
            self.style()
            if r.random() < 0.25:
                self.rect()
            else:
                self.path()
        # The rest stay open: the page's end closes them.
        self.ops.append({"op": "EndPage"})
        self.ops.append({"op": "EndDocument"})


def trace_points(pdf):
    """The path points of mutool's trace, one list per path operator. A path
    both filled and stroked is traced twice: the copy is dropped."""
    out = subprocess.run(["mutool", "trace", pdf], capture_output=True, text=True).stdout
    items = []
    group = []
    previous = None
    for line in out.splitlines():
        if re.search(r"<(fill|stroke|clip)_path", line):
            group = []
            continue
        if re.search(r"</(fill|stroke|clip)_path>", line):
            if group != previous:
                items.extend((kind, list(pts)) for kind, pts in group)
            previous = group
            continue
        m = re.search(r"<(moveto|lineto|curveto) ([^/]*)/>", line)
        if not m:
            continue
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', m.group(2)))
        if m.group(1) == "curveto":
            pts = [(float(attrs["x%d" % i]), float(attrs["y%d" % i])) for i in (1, 2, 3)]
        else:
            pts = [(float(attrs["x"]), float(attrs["y"]))]
        group.append((m.group(1), pts))
    return items


def check_points(stream, items):
    """Largest deviation, or an error text."""
    worst = 0.0
    i = 0
    for kind, ex, ey in stream.expected:
        if kind == "pt":
            # Points of one trace item in order; a curve gives three.
            while i < len(items) and not items[i][1]:
                i += 1
            if i >= len(items):
                return None, "trace ends before point (%.3f, %.3f)" % (ex, ey)
            x, y = items[i][1].pop(0)
            if not items[i][1]:
                i += 1
            d = max(abs(x - ex), abs(y - ey))
            if d > TOLERANCE:
                return None, "point (%.4f, %.4f) where (%.4f, %.4f) was drawn" % (x, y, ex, ey)
            worst = max(worst, d)
        else:
            # An arc: curves (after a line to its start, where one is
            # kept) up to the first that ends where the arc ends.
            d = None
            while i < len(items) and items[i][0] in ("lineto", "curveto") and items[i][1]:
                end = items[i][1][-1]
                i += 1
                d = max(abs(end[0] - ex), abs(end[1] - ey))
                if d <= TOLERANCE:
                    break
            if d is None or d > TOLERANCE:
                return None, "no arc ending at (%.4f, %.4f)" % (ex, ey)
            worst = max(worst, d)
    if i < len(items):
        return None, "%d traced items beyond what was drawn" % (len(items) - i)
    return worst, None


def pixel_difference(pdf, work):
    from PIL import Image
    import numpy
    subprocess.run(["pdftoppm", "-r", "144", "-png", "-singlefile", pdf, os.path.join(work, "poppler")], check=True,
                   capture_output=True)
    subprocess.run(["mutool", "draw", "-q", "-r", "144", "-c", "rgb", "-o", os.path.join(work, "mupdf.png"), pdf, "1"],
                   check=True, capture_output=True)
    a = numpy.asarray(Image.open(os.path.join(work, "poppler.png")).convert("RGB"), dtype=numpy.int16)
    b = numpy.asarray(Image.open(os.path.join(work, "mupdf.png")).convert("RGB"), dtype=numpy.int16)
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    differ = (numpy.abs(a[:h, :w] - b[:h, :w]).max(axis=2) > CHANNEL).sum()
    return int(differ), h * w


def missing(what):
    print("missing: " + what)
    return 1 if os.environ.get("CI") == "true" else 77


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep" else None
    for t in ("mutool", "pdftoppm", "qpdf"):
        if not shutil.which(t):
            return missing(t)
    try:
        import numpy  # noqa: F401
        from PIL import Image  # noqa: F401
    except ImportError:
        return missing("python3-numpy or python3-pil")
    work = keep or tempfile.mkdtemp(prefix="kzr-pathfigure-")
    os.makedirs(work, exist_ok=True)
    failures = 0
    worst_point = 0.0
    worst_share = 0.0
    points = 0
    try:
        for n in range(STREAMS):
            s = Stream(1000 + n)
            s.build()
            src = os.path.join(work, "paths%02d.json" % n)
            pdf = os.path.join(work, "paths%02d.pdf" % n)
            with open(src, "w") as f:
                json.dump({"elements": s.ops}, f)
            r = subprocess.run([tool, "--elements", "-o", pdf, src], capture_output=True, text=True)
            if r.returncode != 0:
                print("stream %02d: flow-render failed: %s" % (n, r.stderr.strip()))
                failures += 1
                continue
            q = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
            worst, error = check_points(s, trace_points(pdf))
            differ, total = pixel_difference(pdf, work)
            share = differ / total
            ok = error is None and share <= MAX_DIFFER and q.returncode == 0
            failures += 0 if ok else 1
            points += len(s.expected)
            if worst is not None:
                worst_point = max(worst_point, worst)
            worst_share = max(worst_share, share)
            print("stream %02d: %s %d points, largest deviation %s pt; %d of %d pixels differ (%.3f %%)%s%s" % (
                n, "ok" if ok else "FAIL", len(s.expected), "-" if worst is None else "%.2g" % worst, differ, total,
                100 * share, "" if error is None else "; " + error,
                "" if q.returncode == 0 else "; qpdf --check: " + q.stdout.strip().splitlines()[-1]))
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    print("%d of %d streams pass; %d points, largest deviation %.2g pt; most pixels differing %.3f %%" % (
        STREAMS - failures, STREAMS, points, worst_point, 100 * worst_share))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
