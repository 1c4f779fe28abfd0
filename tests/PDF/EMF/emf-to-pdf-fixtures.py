#!/usr/bin/python3
"""emf-to-pdf over every fixture emf-fixtures writes: each well-formed or
malformed picture gives a PDF that qpdf --check passes, whose content has
balanced q/Q and no NaN or infinite numbers, on a page of the EMF's
frame (pdfinfo against the header's rclFrame); malformed pictures end as
partial (exit 3) or refused (exit 2), never as a crash. (Their time and
memory are figures of scripts/emf-compare, not checked here.) Exit 0 when all hold, 1 when one fails, 77 when a tool is missing
(1 under CI=true, where nothing may be)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

FULL, PARTIAL, REFUSED = 0, 3, 2


def missing(tool):
    print(f"SKIPPED: {tool} is missing")
    return 1 if os.environ.get("CI") == "true" else 77


def content_tokens(qdf_bytes):
    """The q and Q operators and the numbers of every stream of a QDF file."""
    q = big_q = 0
    bad = []
    for m in re.finditer(rb"stream\r?\n(.*?)\r?\nendstream", qdf_bytes, re.S):
        body = m.group(1)
        for tok in re.split(rb"[\s\[\]<>()/]+", body):
            if tok == b"q":
                q += 1
            elif tok == b"Q":
                big_q += 1
            elif re.fullmatch(rb"[-+]?(nan|inf|infinity)", tok, re.I):
                bad.append(tok.decode())
    return q, big_q, bad


def frame_points(path):
    """rclFrame of a well-formed EMF's header in points, else None."""
    with open(path, "rb") as f:
        head = f.read(44)
    if len(head) < 44 or struct.unpack_from("<I", head, 0)[0] != 1 or head[40:44] != b" EMF":
        return None
    left, top, right, bottom = struct.unpack_from("<4i", head, 24)
    return (right - left) * 72 / 2540, (bottom - top) * 72 / 2540


def page_size(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    m = re.search(r"Page size:\s+([0-9.]+) x ([0-9.]+) pts", out)
    return (float(m.group(1)), float(m.group(2))) if m else None


def main():
    if len(sys.argv) != 3:
        print("usage: emf-to-pdf-fixtures.py EMF-FIXTURES EMF-TO-PDF")
        return 1
    fixtures_tool, converter = sys.argv[1], sys.argv[2]
    for tool in ("qpdf", "pdfinfo"):
        if not shutil.which(tool):
            return missing(tool)
    failures = []
    counts = {FULL: 0, PARTIAL: 0, REFUSED: 0}
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([fixtures_tool, work], check=True, stdout=subprocess.DEVNULL)
        pictures = sorted(n for n in os.listdir(work) if n.endswith((".emf", ".wmf")) and not n.startswith("."))
        if len(pictures) < 60:
            failures.append(f"only {len(pictures)} fixtures")
        for name in pictures:
            out = os.path.join(work, name + ".pdf")
            run = subprocess.run([converter, os.path.join(work, name), out], capture_output=True)
            code = run.returncode
            if code not in counts:
                failures.append(f"{name}: exit {code}: {run.stderr.decode(errors='replace').strip()}")
                continue
            counts[code] += 1
            if name.startswith("malformed-") and code == FULL:
                failures.append(f"{name}: a malformed picture reported as converted whole")
            if code == REFUSED:
                continue
            check = subprocess.run(["qpdf", "--check", out], capture_output=True)
            if check.returncode != 0:
                failures.append(f"{name}: qpdf --check: {check.stdout.decode(errors='replace').strip()[-200:]}")
                continue
            frame = frame_points(os.path.join(work, name)) if not name.startswith("malformed-") else None
            if frame:
                page = page_size(out)
                if not page or abs(page[0] - frame[0]) > 0.01 or abs(page[1] - frame[1]) > 0.01:
                    failures.append(f"{name}: page {page} is not the frame {frame}")
            qdf = os.path.join(work, name + ".qdf")
            subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, qdf], check=True)
            with open(qdf, "rb") as f:
                q, big_q, bad = content_tokens(f.read())
            if q != big_q:
                failures.append(f"{name}: {q} q against {big_q} Q")
            if bad:
                failures.append(f"{name}: non-finite numbers {bad[:3]}")
    print(f"fixtures: {sum(counts.values())} converted: {counts[FULL]} whole, {counts[PARTIAL]} partial, "
          f"{counts[REFUSED]} refused")
    for line in failures:
        print("FAIL", line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
