#!/usr/bin/env python3
"""Pages a second of `pagemodel dump` beside `mutool trace`, same PDFs, same run.

    bench/pagemodel_peer.py [--pagemodel build/src/Apps/pagemodel] [--corpus DIR] [--files 40] [--timeout 30]

Takes the first N files of the corpus's MANIFEST.tsv (with their passwords)
that both programs open, runs each program once per file with its output
discarded, and times the whole processes (start-up included). Pages are the
manifest's page counts. Prints each program's pages a second and the ratio;
files where either program reached the timeout are counted and left out of
both totals. mutool missing is reported as skipped.
"""
import argparse, csv, os, shutil, sys

from timed_process import timed_run


def run(args, timeout):
    rc, secs = timed_run(args, timeout)
    return rc, (timeout if rc is None else secs)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--pagemodel", default=os.path.join(here, "..", "build", "src", "Apps", "pagemodel"))
    ap.add_argument("--corpus", default=os.environ.get("KZR_CORPUS_DIR", os.path.join(here, "..", "..", "shared", "corpus")))
    ap.add_argument("--files", type=int, default=40)
    ap.add_argument("--timeout", type=float, default=30)
    a = ap.parse_args()
    if not shutil.which("mutool"):
        print("SKIPPED: mutool is not installed")
        return 0
    rows = list(csv.DictReader(open(os.path.join(a.corpus, "MANIFEST.tsv")), delimiter="\t"))
    totals = {"pagemodel": 0.0, "mutool": 0.0}
    pages = files = capped = 0
    for row in rows:
        if files >= a.files:
            break
        path = os.path.join(a.corpus, row["file"])
        pw = row.get("password") or ""
        ours = [a.pagemodel, "dump"] + (["--password", pw] if pw else []) + [path]
        theirs = ["mutool", "trace"] + (["-p", pw] if pw else []) + [path]
        rc1, t1 = run(ours, a.timeout)
        rc2, t2 = run(theirs, a.timeout)
        if rc1 is None or rc2 is None:
            capped += 1
            continue
        if rc1 != 0 or rc2 != 0:
            continue
        files += 1
        pages += int(row.get("pages") or 0)
        totals["pagemodel"] += t1
        totals["mutool"] += t2
    print(f"files {files}, pages {pages}, files over the timeout {capped}")
    for name, secs in totals.items():
        print(f"{name:10s} {secs:8.2f} s  {pages / secs if secs else 0:9.1f} pages/s")
    if totals["mutool"] and totals["pagemodel"]:
        print(f"ratio pagemodel/mutool pages per second: {totals['mutool'] / totals['pagemodel']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
