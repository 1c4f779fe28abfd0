#!/usr/bin/env python3
"""Prints what qpdf reads of every annotation of a PDF's pages: the lines and
fields of annot_fields.py, from the objects of `qpdf --json` (version 2).

  qpdf-annot-data.py <file.pdf> [password]
"""
import json
import subprocess
import sys

import annot_fields


def load(path, password):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf",
                          "--password=" + password, path], capture_output=True, timeout=120)
    try:
        # Names and strings may hold bytes that are no UTF-8: they are kept.
        return json.loads(out.stdout.decode("utf-8", errors="surrogateescape"))
    except ValueError:
        # Nothing, or output cut short where qpdf gave up (a loop in /Pages).
        sys.exit("qpdf failed: " + out.stderr.decode(errors="replace"))


def main():
    sys.stdout.reconfigure(errors="surrogateescape")
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    data = load(path, password)
    pages = [(p["pageposfrom1"], p["object"]) for p in data["pages"]]
    annot_fields.emit(data["qpdf"][1], pages, sys.stdout)


main()
