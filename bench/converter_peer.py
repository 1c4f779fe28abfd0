#!/usr/bin/env python3
"""Speed and size of tesselink beside the converters of PDF pages into vector markup, same PDFs, same run.

    bench/converter_peer.py [--tesselink build/src/Apps/tesselink] [--corpus DIR] [--work DIR]

Runs over every PDF under the corpus folder (passwords from its MANIFEST.tsv),
one file at a time: tesselink one process per file and one process for the
whole folder; Ghostscript's XPS device (-sDEVICE=xpswrite) one process per
file and one for all files; MuPDF's `mutool convert -F svg` and poppler's
`pdftocairo -svg`, one process per file. Seconds are whole-process wall
time. Pages are counted in what was written: PageContent entries of every
fixed document of a package, SVG files of mutool (one per page), pages of
pdftocairo's SVG (its pageSet, or 1). Bytes are the sizes of the files
written. Prints pages per second and total bytes, and the ratios; then, for
the runs of one process per file, the median and 90th percentile seconds of
a file and the totals without the files where any of them reached the
timeout (a converter that spends the timeout on one file would otherwise
decide the comparison). A peer that is not installed is reported as skipped.
"""
import argparse, csv, os, re, shutil, subprocess, sys, threading, time, zipfile


def pages_in(package):
    try:
        with zipfile.ZipFile(package) as z:
            return sum(len(re.findall(rb"<PageContent[ />]", z.read(n)))
                       for n in z.namelist() if n.lower().endswith(".fdoc"))
    except Exception:
        return 0


def packages(folder):
    for root, _, files in os.walk(folder):
        for f in files:
            if f.endswith((".xps", ".oxps")):
                yield os.path.join(root, f)


def tally(folder):
    pk = list(packages(folder))
    return sum(pages_in(p) for p in pk), sum(os.path.getsize(p) for p in pk), len(pk)


def svg_pages(path):
    try:
        with open(path, "rb") as f:
            n = len(re.findall(rb"<page[ >]", f.read()))
        return n or 1
    except OSError:
        return 0


def tally_svg(folder, one_file_per_page):
    pages = size = docs = 0
    for root, _, files in os.walk(folder):
        svgs = [os.path.join(root, f) for f in files if f.endswith(".svg")]
        if not svgs:
            continue
        docs += 1
        size += sum(os.path.getsize(p) for p in svgs)
        pages += len(svgs) if one_file_per_page else sum(svg_pages(p) for p in svgs)
    return pages, size, docs


TIMED_OUT = set()  # (run label, file) pairs that reached the timeout


def run(cmd, timeout, label=None, rel=None):
    # A blocking wait with a timer that ends the process: waiting with a
    # timeout polls with doubling sleeps, which rounds a run of 10 ms up to
    # 16 ms and one of 17 ms up to 32 ms.
    t = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    expired = threading.Event()

    def end():
        expired.set()
        proc.kill()

    timer = threading.Timer(timeout, end)
    timer.start()
    try:
        proc.wait()
    finally:
        timer.cancel()
    if expired.is_set() and label:
        TIMED_OUT.add((label, rel))
    return time.monotonic() - t


def per_file_rows(per_file, files):
    """Median and 90th percentile seconds per file, and the totals without
    the files where any per-file run reached the timeout."""
    out = []
    late = sorted({rel for _, rel in TIMED_OUT})
    for label, rows in per_file.items():
        secs = sorted(s for s, _ in rows)
        med = secs[len(secs) // 2] if secs else 0
        p90 = secs[min(len(secs) - 1, int(len(secs) * 0.9))] if secs else 0
        kept = [(s, p) for rel, (s, p) in zip(files, rows) if rel not in late]
        ks, kp = sum(s for s, _ in kept), sum(p for _, p in kept)
        out.append((label, med, p90, ks, kp))
    return late, out


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tesselink", default=os.path.join(top, "build/src/Apps/tesselink"))
    ap.add_argument("--corpus", default=os.path.join(top, "../shared/corpus"))
    ap.add_argument("--work", default="/tmp/converter-peer")
    ap.add_argument("--timeout", type=float, default=60)
    a = ap.parse_args()
    missing = [t for t in ("gs", "mutool", "pdftocairo") if not shutil.which(t)]
    if missing:
        print("SKIPPED: not installed:", " ".join(missing)); return 0
    if not os.access(a.tesselink, os.X_OK):
        print("tesselink not found at", a.tesselink, "(./run --version builds it)"); return 1
    pw = {}
    man = os.path.join(a.corpus, "MANIFEST.tsv")
    if os.path.exists(man):
        with open(man, newline="") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                pw[row["file"]] = row.get("password") or ""
    files = sorted(os.path.relpath(os.path.join(r, f), a.corpus)
                   for r, _, fs in os.walk(a.corpus) for f in fs if f.lower().endswith(".pdf"))
    shutil.rmtree(a.work, ignore_errors=True)
    res = {}

    per_file = {}  # run label -> [(seconds, pages)] in the order of files

    def each_file(label, folder, command, count):
        """One process per file: command(rel, out_dir) is its command line,
        count(folder) the (pages, bytes, outputs) of what it wrote."""
        out = os.path.join(a.work, folder)
        secs = 0.0
        per_file[label] = []
        for i, rel in enumerate(files):
            d = os.path.join(out, str(i)); os.makedirs(d)
            t = run(command(rel, d), a.timeout, label, rel)
            secs += t
            per_file[label].append((t, count(d)[0]))
        res[label] = (secs,) + count(out)

    def corpus_file(rel):
        return os.path.join(a.corpus, rel)

    each_file("tesselink, one process per file", "ours-file",
              lambda rel, d: [a.tesselink, "--noprompt", "--verb", "0", "-o", d]
              + (["--pass", pw[rel]] if pw.get(rel) else []) + [corpus_file(rel)], tally)

    out = os.path.join(a.work, "ours-folder"); os.makedirs(out)
    secs = run([a.tesselink, "--noprompt", "--verb", "0", "--subfolders", "-o", out, a.corpus], a.timeout * len(files))
    res["tesselink, one process for the folder"] = (secs,) + tally(out)

    each_file("Ghostscript, one process per file", "gs-file",
              lambda rel, d: ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=xpswrite",
                              "-sOutputFile=" + os.path.join(d, "out.xps")]
              + (["-sPDFPassword=" + pw[rel]] if pw.get(rel) else []) + [corpus_file(rel)], tally)
    each_file("mutool convert -F svg, one process per file", "mutool-svg",
              lambda rel, d: ["mutool", "convert", "-F", "svg", "-o", os.path.join(d, "page%d.svg")]
              + (["-p", pw[rel]] if pw.get(rel) else []) + [corpus_file(rel)],
              lambda folder: tally_svg(folder, True))
    each_file("pdftocairo -svg, one process per file", "pdftocairo-svg",
              lambda rel, d: ["pdftocairo", "-svg"] + (["-upw", pw[rel]] if pw.get(rel) else [])
              + [corpus_file(rel), os.path.join(d, "out.svg")],
              lambda folder: tally_svg(folder, False))

    out = os.path.join(a.work, "gs-folder"); os.makedirs(out)
    cmd = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=xpswrite", "-sOutputFile=" + os.path.join(out, "all.xps")]
    secs = run(cmd + [os.path.join(a.corpus, r) for r in files if not pw.get(r)], a.timeout * len(files))
    res["Ghostscript, one process for all files"] = (secs,) + tally(out)

    print(f"{len(files)} PDF files under {a.corpus}")
    print(f"{'run':46} {'seconds':>9} {'pages':>7} {'pages/s':>9} {'bytes':>13} {'outputs':>9}")
    for k, (s, p, b, n) in res.items():
        print(f"{k:46} {s:9.2f} {p:7d} {p / s if s else 0:9.1f} {b:13d} {n:9d}")
    o1, o2 = res["tesselink, one process per file"], res["tesselink, one process for the folder"]
    g1, g2 = res["Ghostscript, one process per file"], res["Ghostscript, one process for all files"]
    rate = lambda r: r[1] / r[0] if r[0] else 0
    print(f"pages/s ratio, per file:   {rate(o1) / rate(g1) if rate(g1) else float('nan'):.1f}x")
    print(f"pages/s ratio, one process: {rate(o2) / rate(g2) if rate(g2) else float('nan'):.1f}x")
    print(f"bytes per page ratio (ours/gs, per-file runs): "
          f"{(o1[2] / max(o1[1], 1)) / (g1[2] / max(g1[1], 1)) if g1[2] else float('nan'):.3f}")
    print(f"total bytes ratio (ours/gs, per-file runs): {o1[2] / g1[2] if g1[2] else float('nan'):.3f}")
    for k in ("mutool convert -F svg, one process per file", "pdftocairo -svg, one process per file"):
        r = res[k]
        print(f"pages/s ratio, per file, ours/{k.split(',')[0]}: {rate(o1) / rate(r) if rate(r) else float('nan'):.2f}x; "
              f"bytes ratio ours/it: {o1[2] / r[2] if r[2] else float('nan'):.3f}")
    late, rows = per_file_rows(per_file, files)
    print(f"per file, one process each; totals without the {len(late)} files where a run reached the "
          f"{a.timeout:g} s timeout{': ' + ', '.join(late) if late else ''}")
    print(f"{'run':46} {'median s':>9} {'p90 s':>8} {'seconds':>9} {'pages':>7} {'pages/s':>9}")
    for label, med, p90, ks, kp in rows:
        print(f"{label:46} {med:9.4f} {p90:8.4f} {ks:9.2f} {kp:7d} {kp / ks if ks else 0:9.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
