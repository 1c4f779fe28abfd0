#!/usr/bin/env python3
"""Speed and size of tesselink beside the converters of PDF pages into vector markup, same PDFs, same run.

    bench/converter_peer.py [--tesselink build/src/Apps/tesselink] [--before OLD_TESSELINK]
                            [--peers gs,mutool,pdftocairo] [--one-page PDF] [--runs N]
                            [--corpus DIR] [--work DIR] [--timeout S]

Runs over every PDF under the corpus folder (passwords from its MANIFEST.tsv),
one file at a time: tesselink one process per file and one process for the
whole folder; Ghostscript's XPS device (-sDEVICE=xpswrite) one process per
file and one for all files; MuPDF's `mutool convert -F svg` and poppler's
`pdftocairo -svg`, one process per file. --peers picks the peers (all three
by default); --before adds an older tesselink, timed the same way, so that
a change is measured against what it replaces in the same run. The runs of
one process per file take turns file by file, so that a load on the machine
falls on all of them alike. Seconds are whole-process wall time. Pages are
counted in what was written: PageContent entries of every fixed document of
a package, SVG files of mutool (one per page), pages of pdftocairo's SVG
(its pageSet, or 1). Bytes are the sizes of the files written. Prints pages
per second and total bytes, and the ratios; then, for the runs of one
process per file, the median and 90th percentile seconds of a file and the
totals without the files where any of them reached the timeout (a converter
that spends the timeout on one file would otherwise decide the comparison),
and the speed of each run against mutool's on those totals and medians.
With --one-page PDF, the same file converted --runs times (default 21) by
each, in turns: the median seconds of each. A peer that is not installed is
reported as skipped.
"""
import argparse, csv, os, re, shutil, sys, zipfile

from timed_process import timed_run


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
    rc, secs = timed_run(cmd, timeout)
    if rc is None and label:
        TIMED_OUT.add((label, rel))
    return secs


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


OURS = "tesselink, one process per file"
OLD = "tesselink before, one process per file"
MUTOOL = "mutool convert -F svg, one process per file"


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tesselink", default=os.path.join(top, "build/src/Apps/tesselink"))
    ap.add_argument("--before", help="an older tesselink, timed beside the first")
    ap.add_argument("--peers", default="gs,mutool,pdftocairo")
    ap.add_argument("--one-page", help="a PDF converted --runs times by each, in turns")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--corpus", default=os.path.join(top, "../shared/corpus"))
    ap.add_argument("--work", default="/tmp/converter-peer")
    ap.add_argument("--timeout", type=float, default=60)
    a = ap.parse_args()
    peers = [p for p in a.peers.split(",") if p]
    unknown = [p for p in peers if p not in ("gs", "mutool", "pdftocairo")]
    if unknown:
        print("unknown peer:", " ".join(unknown)); return 1
    missing = [t for t in peers if not shutil.which(t)]
    if missing:
        print("SKIPPED: not installed:", " ".join(missing)); return 0
    for exe in [a.tesselink] + ([a.before] if a.before else []):
        if not os.access(exe, os.X_OK):
            print("tesselink not found at", exe, "(./run --version builds it)"); return 1
    pw = {}
    man = os.path.join(a.corpus, "MANIFEST.tsv")
    if os.path.exists(man):
        with open(man, newline="") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                pw[row["file"]] = row.get("password") or ""
    files = sorted(os.path.relpath(os.path.join(r, f), a.corpus)
                   for r, _, fs in os.walk(a.corpus) for f in fs if f.lower().endswith(".pdf"))
    shutil.rmtree(a.work, ignore_errors=True)

    def corpus_file(rel):
        return os.path.join(a.corpus, rel)

    def ours(exe):
        return lambda rel, d: ([exe, "--noprompt", "--verb", "0", "-o", d]
                               + (["--pass", pw[rel]] if pw.get(rel) else []) + [corpus_file(rel)])

    # label -> (folder, command(rel, out_dir), count(folder) -> (pages, bytes, outputs))
    runs = {OURS: ("ours-file", ours(a.tesselink), tally)}
    if a.before:
        runs[OLD] = ("old-file", ours(a.before), tally)
    if "gs" in peers:
        runs["Ghostscript, one process per file"] = (
            "gs-file", lambda rel, d: ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=xpswrite",
                                       "-sOutputFile=" + os.path.join(d, "out.xps")]
            + (["-sPDFPassword=" + pw[rel]] if pw.get(rel) else []) + [corpus_file(rel)], tally)
    if "mutool" in peers:
        runs[MUTOOL] = (
            "mutool-svg", lambda rel, d: ["mutool", "convert", "-F", "svg", "-o", os.path.join(d, "page%d.svg")]
            + (["-p", pw[rel]] if pw.get(rel) else []) + [corpus_file(rel)],
            lambda folder: tally_svg(folder, True))
    if "pdftocairo" in peers:
        runs["pdftocairo -svg, one process per file"] = (
            "pdftocairo-svg", lambda rel, d: ["pdftocairo", "-svg"] + (["-upw", pw[rel]] if pw.get(rel) else [])
            + [corpus_file(rel), os.path.join(d, "out.svg")], lambda folder: tally_svg(folder, False))

    if a.one_page:
        times = {label: [] for label in runs}
        for i in range(a.runs):
            for label, (folder, command, _) in runs.items():
                d = os.path.join(a.work, "one", folder, str(i)); os.makedirs(d)
                times[label].append(run(command(os.path.abspath(a.one_page), d), a.timeout))
        print(f"one file, {a.runs} runs each in turns: {a.one_page}")
        med = {label: sorted(t)[len(t) // 2] for label, t in times.items()}
        for label, m in med.items():
            ratio = f"  ours is {med[MUTOOL] / med[OURS]:.2f}x mutool's speed" if label == OURS and MUTOOL in med else ""
            print(f"{label:46} median {m * 1000:8.2f} ms{ratio}")
        return 0

    res = {}
    per_file = {label: [] for label in runs}  # run label -> [(seconds, pages)] in the order of files
    secs = {label: 0.0 for label in runs}
    for i, rel in enumerate(files):
        for label, (folder, command, count) in runs.items():
            d = os.path.join(a.work, folder, str(i)); os.makedirs(d)
            t = run(command(rel, d), a.timeout, label, rel)
            secs[label] += t
            per_file[label].append((t, count(d)[0]))
    for label, (folder, _, count) in runs.items():
        res[label] = (secs[label],) + count(os.path.join(a.work, folder))

    out = os.path.join(a.work, "ours-folder"); os.makedirs(out)
    t = run([a.tesselink, "--noprompt", "--verb", "0", "--subfolders", "-o", out, a.corpus], a.timeout * len(files))
    res["tesselink, one process for the folder"] = (t,) + tally(out)
    if "gs" in peers:
        out = os.path.join(a.work, "gs-folder"); os.makedirs(out)
        cmd = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=xpswrite", "-sOutputFile=" + os.path.join(out, "all.xps")]
        t = run(cmd + [os.path.join(a.corpus, r) for r in files if not pw.get(r)], a.timeout * len(files))
        res["Ghostscript, one process for all files"] = (t,) + tally(out)

    print(f"{len(files)} PDF files under {a.corpus}")
    print(f"{'run':46} {'seconds':>9} {'pages':>7} {'pages/s':>9} {'bytes':>13} {'outputs':>9}")
    for k, (s, p, b, n) in res.items():
        print(f"{k:46} {s:9.2f} {p:7d} {p / s if s else 0:9.1f} {b:13d} {n:9d}")
    rate = lambda r: r[1] / r[0] if r[0] else 0
    o1, o2 = res[OURS], res["tesselink, one process for the folder"]
    if "gs" in peers:
        g1, g2 = res["Ghostscript, one process per file"], res["Ghostscript, one process for all files"]
        print(f"pages/s ratio, per file:   {rate(o1) / rate(g1) if rate(g1) else float('nan'):.1f}x")
        print(f"pages/s ratio, one process: {rate(o2) / rate(g2) if rate(g2) else float('nan'):.1f}x")
        print(f"bytes per page ratio (ours/gs, per-file runs): "
              f"{(o1[2] / max(o1[1], 1)) / (g1[2] / max(g1[1], 1)) if g1[2] else float('nan'):.3f}")
        print(f"total bytes ratio (ours/gs, per-file runs): {o1[2] / g1[2] if g1[2] else float('nan'):.3f}")
    for k in (MUTOOL, "pdftocairo -svg, one process per file"):
        if k in res:
            r = res[k]
            print(f"bytes ratio ours/{k.split(',')[0]}: {o1[2] / r[2] if r[2] else float('nan'):.3f}")
    late, rows = per_file_rows(per_file, files)
    print(f"per file, one process each; totals without the {len(late)} files where a run reached the "
          f"{a.timeout:g} s timeout{': ' + ', '.join(late) if late else ''}")
    print(f"{'run':46} {'median s':>9} {'p90 s':>8} {'seconds':>9} {'pages':>7} {'pages/s':>9}")
    for label, med, p90, ks, kp in rows:
        print(f"{label:46} {med:9.4f} {p90:8.4f} {ks:9.2f} {kp:7d} {kp / ks if ks else 0:9.1f}")
    by = {label: (med, ks) for label, med, _, ks, _ in rows}
    if MUTOOL in by:
        mm, ms = by[MUTOOL]
        for label in (OURS, OLD):
            if label in by:
                med, ks = by[label]
                print(f"speed of {label.split(',')[0]} against mutool's, timed-out files apart: "
                      f"total {ms / ks if ks else float('nan'):.2f}x, median {mm / med if med else float('nan'):.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
