#!/usr/bin/env python3
"""Prints what qpdf reads of every annotation of a PDF's pages: the lines and
fields of annot_fields.py, from the objects of `qpdf --json` (version 2).

  qpdf-annot-data.py <file.pdf> [password]
"""
import sys

import annot_fields


def main():
    sys.stdout.reconfigure(errors="surrogateescape")
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    data = annot_fields.load_qpdf_json(path, password)
    pages = [(p["pageposfrom1"], p["object"]) for p in data["pages"]]
    annot_fields.emit(data["qpdf"][1], pages, sys.stdout)


main()
