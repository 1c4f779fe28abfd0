#!/usr/bin/python3
"""Writes intact-clip.pdf, garbled-clip.pdf and repeated-clip.pdf beside this
script (or into the folder given).

Both pages clip to a wavy closed path of cubic curves, fill a rectangle
through the clip (half transparent, multiplied: the converter draws it as
an image), then fill the same wavy path. In the garbled form the
curves' control points are thrown far off the page (as when a damaged
byte turns a coordinate into 1e9), so every curve spans a billion pixels
while its end points stay on the page. In the repeated form a run of curves
is repeated thousands of times in a subpath off the right of the page.
"""
import os
import sys


def wave(far):
    parts = ["100 100 m"]
    n = 400
    for i in range(n):
        x0 = 100 + 400.0 * i / n
        x1 = 100 + 400.0 * (i + 1) / n
        if far:
            # Alternate the side so the windings differ from curve to curve.
            s = 1e9 if i % 2 == 0 else -1e9
            parts.append("%.3f %.0f %.0f %.0f %.3f 120 c" % (x0, s, -s, s, x1))
        else:
            parts.append("%.3f 140 %.3f 90 %.3f 120 c" % (x0 + 0.3, x1 - 0.3, x1))
    parts.append("500 700 l 100 700 l h")
    return "\n".join(parts)


def repeated():
    run = ["2000 100 m"]
    for i in range(5000):
        run.append("2900 %d 1100 %d 2000 100 c" % (700 + i % 7, -300 - i % 5))
    return wave(False) + "\n" + "\n".join(run) + "\nh"


def page(far):
    w = repeated() if far == "repeated" else wave(far)
    return ("/GS0 gs\nq\n%s\nW n\n0 0 1 rg 0 0 612 792 re f\nQ\n1 0 0 rg\n%s\nf\n" % (w, w)).encode()


def pdf(content):
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /ExtGState << /GS0 << /BM /Multiply /ca 0.5 >> >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else here
    for name, far in (("intact-clip.pdf", False), ("garbled-clip.pdf", True), ("repeated-clip.pdf", "repeated")):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(pdf(page(far)))


if __name__ == "__main__":
    main()
