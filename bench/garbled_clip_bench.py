#!/usr/bin/env python3
"""Work per page on a clip path and on a stroke of garbled curves: the damaged
pages against their intact forms, drawn by render-page and converted by
tesselink.

    bench/garbled_clip_bench.py [--build build-rel] [--runs 5]

Writes the pages of tests/data/garbled-clip/make_garbled_clip.py (intact,
garbled, repeated) and tests/data/garbled-stroke/make_garbled_stroke.py
(intact, garbled, far, dashed garbled) into a temporary folder, runs each
tool on each --runs times, one process at a time, and prints the median wall
time and the ratio damaged / intact (the damaged page should cost a small
multiple of the intact one). Each render's PNG digest is printed once, so a
change in what is drawn shows beside the time.
"""
import argparse, hashlib, os, statistics, subprocess, sys, tempfile, time


def timed(cmd, runs):
    times = []
    for _ in range(runs):
        t = time.monotonic()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.monotonic() - t)
    return statistics.median(times)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build-rel"))
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    render = os.path.join(args.build, "src/Apps/render-page")
    convert = os.path.join(args.build, "src/Apps/tesselink")
    with tempfile.TemporaryDirectory() as tmp:
        for maker in ("garbled-clip/make_garbled_clip.py", "garbled-stroke/make_garbled_stroke.py"):
            subprocess.run([sys.executable, os.path.join(top, "tests/data", maker), tmp], check=True)
        groups = (("intact-clip", ("garbled-clip", "repeated-clip")),
                  ("intact-stroke", ("garbled-stroke", "far-stroke", "dashed-garbled-stroke")))
        rows = {}
        for name in [n for intact, damaged in groups for n in (intact,) + damaged]:
            pdf = os.path.join(tmp, name + ".pdf")
            png = os.path.join(tmp, name + ".png")
            r = timed([render, pdf, "1", "72", png], args.runs)
            with open(png, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()[:16]
            c = timed([convert, "-o", tmp, pdf], args.runs)
            rows[name] = (r, c)
            print("%-21s render-page %7.3f s  tesselink %7.3f s  png %s" % (name, r, c, digest))
        for intact, damaged in groups:
            ri, ci = rows[intact]
            for name in damaged:
                rg, cg = rows[name]
                print("%s / %s: render-page %.1fx, tesselink %.1fx" % (name, intact, rg / ri, cg / ci))


if __name__ == "__main__":
    main()
