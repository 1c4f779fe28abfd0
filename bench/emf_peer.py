#!/usr/bin/python3
"""Speed and memory of emf-to-pdf on a large EMF beside emf2svg-conv.

    bench/emf_peer.py [--tool build-rel/src/Apps/emf-to-pdf] [--fixtures PATH]
                      [--work DIR] [--runs 3]

`emf-fixtures --bench` (--fixtures, else KZR_EMF_FIXTURES, else the first of
build-rel/, build-test/, build/ tests/PDF/EMF/fixtures/emf-fixtures) writes
with libEMF a 3.9 MB EMF of 25,000 shapes (rectangles, ellipses, polygons,
27-point polylines and curves, each in its own pen and brush). Then
emf-to-pdf (--tool, else KZR_EMF_TO_PDF, else src/Apps/emf-to-pdf in those
build folders) converts it into a PDF and emf2svg-conv into an SVG, each
RUNS times one after the other; printed: the best and median wall seconds
and the peak resident memory of each, and the ratio of the medians (ours /
emf2svg; the target is <= 2). Ours is skipped, with a note, while
emf-to-pdf is missing.
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def find(name, env, given):
    if given:
        return given
    if os.environ.get(env):
        return os.environ[env]
    for build in ("build-rel", "build-test", "build"):
        for sub in ("src/Apps", "tests/PDF/EMF/fixtures"):
            p = os.path.join(TOP, build, sub, name)
            if os.access(p, os.X_OK):
                return p
    return None


def timed(argv, runs):
    """Wall seconds of each run and the largest peak RSS (MiB) of the runs,
    each child's own (os.wait4)."""
    times, peak = [], 0.0
    for _ in range(runs):
        t = time.perf_counter()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        times.append(time.perf_counter() - t)
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode not in (0, 1):
            sys.exit(f"emf_peer: {' '.join(argv)} failed with {child.returncode}")
        peak = max(peak, usage.ru_maxrss / 1024)   # KiB on Linux
    return times, peak


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tool")
    ap.add_argument("--fixtures")
    ap.add_argument("--work")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    fixtures = find("emf-fixtures", "KZR_EMF_FIXTURES", a.fixtures)
    if not fixtures:
        sys.exit("emf_peer: no emf-fixtures (build tests/PDF/EMF/fixtures/emf-fixtures or pass --fixtures)")
    peer = shutil.which("emf2svg-conv")
    tool = find("emf-to-pdf", "KZR_EMF_TO_PDF", a.tool)
    work = a.work or tempfile.mkdtemp(prefix="emf-peer-")
    os.makedirs(work, exist_ok=True)
    emf = os.path.join(work, "shapes-25000.emf")
    subprocess.run([fixtures, "--bench", emf], check=True, stdout=subprocess.DEVNULL)
    print(f"input: {emf}, {os.path.getsize(emf) / 1e6:.2f} MB, 25,000 shapes (libEMF)")
    rows = []
    if peer:
        times, peak = timed([peer, "-i", emf, "-o", os.path.join(work, "peer.svg")], a.runs)
        rows.append(("emf2svg-conv", times, peak))
    else:
        print("note: emf2svg-conv is missing (apt-get install emf2svg)")
    if tool:
        times, peak = timed([tool, emf, os.path.join(work, "ours.pdf")], a.runs)
        rows.append(("emf-to-pdf", times, peak))
    else:
        print("note: emf-to-pdf is missing (build src/Apps/emf-to-pdf or pass --tool): ours skipped")
    print(f"{'program':14} {'best s':>8} {'median s':>9} {'peak RSS MiB':>13}")
    for name, times, peak in rows:
        print(f"{name:14} {min(times):8.3f} {statistics.median(times):9.3f} {peak:13.1f}")
    if len(rows) == 2:
        ratio = statistics.median(rows[1][1]) / statistics.median(rows[0][1])
        print(f"ratio of medians (emf-to-pdf / emf2svg-conv): {ratio:.2f} (target <= 2)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
