#!/usr/bin/env python3
"""Work per page on a clip path of garbled curves: the damaged page against its
intact form, drawn by render-page and converted by tesselink.

    bench/garbled_clip_bench.py [--build build-rel] [--runs 5]

Writes the three pages (intact, garbled, repeated) of tests/data/garbled-clip/make_garbled_clip.py into a
temporary folder, runs each tool on each --runs times, one process at a time,
and prints the median wall time and the ratio damaged / intact (the damaged
page should cost a small multiple of the intact one). Each render's PNG
digest is printed once, so a change in what is drawn shows beside the time.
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
        subprocess.run([sys.executable, os.path.join(top, "tests/data/garbled-clip/make_garbled_clip.py"), tmp],
                       check=True)
        rows = {}
        for name in ("intact-clip", "garbled-clip", "repeated-clip"):
            pdf = os.path.join(tmp, name + ".pdf")
            png = os.path.join(tmp, name + ".png")
            r = timed([render, pdf, "1", "72", png], args.runs)
            with open(png, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()[:16]
            c = timed([convert, "-o", tmp, pdf], args.runs)
            rows[name] = (r, c)
            print("%-13s render-page %7.3f s  tesselink %7.3f s  png %s" % (name, r, c, digest))
        ri, ci = rows["intact-clip"]
        for name in ("garbled-clip", "repeated-clip"):
            rg, cg = rows[name]
            print("%s / intact: render-page %.1fx, tesselink %.1fx" % (name, rg / ri, cg / ci))


if __name__ == "__main__":
    main()
