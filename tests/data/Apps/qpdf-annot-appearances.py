#!/usr/bin/env python3
"""Prints what qpdf reads of every page's annotations, one tab-separated
line per /Annots entry that is a dictionary:

  <page> <index> <subtype> <normal>

  page     from 1, in qpdf's page order
  index    the entry's place in the page's /Annots, from 0
  subtype  the /Subtype name without its slash ("?" when it is no name)
  normal   1 when /AP /N is a stream, or a dictionary whose entry for the
           name of /AS is a stream; else 0

Everything comes from the objects of `qpdf --json` (version 2).

  qpdf-annot-appearances.py <file.pdf> [password]
"""
import json
import re
import subprocess
import sys


def main():
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf",
                          "--password=" + password, path], capture_output=True, timeout=120)
    try:
        doc = json.loads(out.stdout.decode("utf-8", errors="surrogateescape"))
        objects = doc["qpdf"][1]
        pages = doc["pages"]
    except (ValueError, KeyError, IndexError):
        sys.exit("qpdf failed: " + out.stderr.decode(errors="replace"))

    def resolve(v):
        for _ in range(64):
            if not (isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v)):
                return v
            entry = objects.get("obj:" + v, {})
            # A stream's entry holds its dictionary under "stream".
            if "stream" in entry:
                return {"__stream__": True}
            v = entry.get("value")
        return v

    def is_stream(v):
        return isinstance(resolve(v), dict) and resolve(v).get("__stream__", False)

    for number, page in enumerate(pages, start=1):
        page_dict = resolve(page["object"]) or {}
        annots = resolve(page_dict.get("/Annots"))
        if not isinstance(annots, list):
            continue
        for index, ref in enumerate(annots):
            annot = resolve(ref)
            if not isinstance(annot, dict):
                continue
            subtype = resolve(annot.get("/Subtype"))
            name = subtype[1:] if isinstance(subtype, str) and subtype.startswith("/") else "?"
            ap = resolve(annot.get("/AP"))
            normal = ap.get("/N") if isinstance(ap, dict) else None
            has = is_stream(normal)
            if not has and isinstance(resolve(normal), dict):
                state = resolve(annot.get("/AS"))
                has = isinstance(state, str) and is_stream(resolve(normal).get(state))
            print(f"{number}\t{index}\t{name}\t{int(bool(has))}")


if __name__ == "__main__":
    main()
