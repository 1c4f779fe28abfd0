#!/usr/bin/env python3
"""Start-up cost of tesselink: whole-process CPU time of a one-page conversion.

    bench/converter_startup.py [--tesselink build/src/Apps/tesselink] [--runs 31] [PDF ...]

Converts each PDF (by default examples/simple-pdf20.pdf, one page) --runs
times, one process at a time, and prints the median, lowest and highest CPU
time (user + system, from wait4) and wall time of the process, with
`tesselink --version` (loading and initialisation without a document) as a
baseline. Beside it, when installed, `mutool convert -F svg` of the same
file.
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time


def measure(cmd, runs):
    cpu, wall = [], []
    for _ in range(runs):
        t = time.monotonic()
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        wall.append(time.monotonic() - t)
        cpu.append(usage.ru_utime + usage.ru_stime)
        if os.waitstatus_to_exitcode(status) != 0:
            print("failed:", " ".join(cmd)); return None
    return cpu, wall


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tesselink", default=os.path.join(top, "build/src/Apps/tesselink"))
    ap.add_argument("--runs", type=int, default=31)
    ap.add_argument("pdf", nargs="*", default=[os.path.join(top, "examples/simple-pdf20.pdf")])
    a = ap.parse_args()
    if not os.access(a.tesselink, os.X_OK):
        print("tesselink not found at", a.tesselink, "(./run --version builds it)"); return 1
    work = tempfile.mkdtemp(prefix="converter-startup-")
    rows = [("tesselink --version", [a.tesselink, "--version"])]
    for pdf in a.pdf:
        name = os.path.basename(pdf)
        rows.append((f"tesselink {name}", [a.tesselink, "--noprompt", "--verb", "0", "-o", work, pdf]))
        if shutil.which("mutool"):
            rows.append((f"mutool convert -F svg {name}",
                         ["mutool", "convert", "-F", "svg", "-o", os.path.join(work, "page%d.svg"), pdf]))
    print(f"{a.runs} runs each; milliseconds of whole-process CPU (user + system) and wall time")
    print(f"{'run':44} {'cpu median':>10} {'min':>7} {'max':>7} {'wall median':>11}")
    for label, cmd in rows:
        r = measure(cmd, a.runs)
        if r is None: continue
        cpu, wall = r
        print(f"{label:44} {statistics.median(cpu) * 1e3:10.1f} {min(cpu) * 1e3:7.1f} {max(cpu) * 1e3:7.1f} "
              f"{statistics.median(wall) * 1e3:11.1f}")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
