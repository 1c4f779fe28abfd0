#!/usr/bin/env python3
"""Prints what qpdf reads of every annotation of a PDF's pages, one line each:

  P <page> <object>                       a page (1-based) and its object ("N G")
  A <page> <index> <subtype> <rect> <flags> <colour> <appearance> <quads>
                                          an entry of the page's /Annots that
                                          is a dictionary (index from 0)

Fields, tab-separated; "!" marks a value of a kind that the entry cannot have:
  subtype     the /Subtype name ("#xx" decoded), "-" when absent
  rect        /Rect as "x1 y1 x2 y2", normalised (null entries count 0); "-"
              unless an array of exactly four entries
  flags       /F truncated to an integer, its low 32 bits; 0 when absent
  colour      the colour array (/OC of a redaction when that is an array,
              else /C) as "count v0 v1 ..."; "0" when there is none
  appearance  the normal appearance to draw: /AP /N when it is no state
              dictionary, else its entry under /AS, or, without /AS, its
              first entry in the byte order of the keys; written "stream N G"
              for a stream, "none" when there is none, "other" for anything else
  quads       of links, text markup and redactions: /QuadPoints as
              "count x1 y1 ... y4 ..." (the whole quadrilaterals, in stored
              order), "rect" when it is no array; "-" for other subtypes

Everything comes from the objects of `qpdf --json` (version 2).

  qpdf-annot-data.py <file.pdf> [password]
"""
import json
import re
import subprocess
import sys

BAD = "!"


def load(path, password):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf",
                          "--password=" + password, path], capture_output=True, timeout=120)
    try:
        # Names and strings may hold bytes that are no UTF-8: they are kept.
        return json.loads(out.stdout.decode("utf-8", errors="surrogateescape"))
    except ValueError:
        # Nothing, or output cut short where qpdf gave up (a loop in /Pages).
        sys.exit("qpdf failed: " + out.stderr.decode(errors="replace"))


def is_ref(v):
    return isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v) is not None


def name_bytes(n):
    # "/A#20B" -> b"A B"
    raw = n[1:].encode("utf-8", errors="surrogateescape")
    return re.sub(rb"#([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)


def is_name(v):
    return isinstance(v, str) and v.startswith("/")


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def main():
    sys.stdout.reconfigure(errors="surrogateescape")
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    data = load(path, password)
    objects = data["qpdf"][1]

    def entry(v):
        # (kind, value) of v with references followed: kind "stream" for a
        # stream (value its dictionary and the reference), "value" else; a
        # reference to no object is null.
        ref = None
        for _ in range(64):
            if not is_ref(v):
                break
            ref = v
            e = objects.get("obj:" + v)
            if e is None:
                return "value", None, None
            if "stream" in e:
                return "stream", e["stream"].get("dict", {}), v
            v = e.get("value")
        return "value", v, ref

    def value(v):
        kind, val, _ = entry(v)
        return val

    def subtype(annot):
        if "/Subtype" not in annot:
            return "-"
        s = value(annot["/Subtype"])
        if s is None:
            return "-"
        return name_bytes(s).decode("utf-8", errors="surrogateescape") if is_name(s) else BAD

    def rect(annot):
        r = value(annot.get("/Rect"))
        if not isinstance(r, list) or len(r) != 4:
            return "-"
        nums = []
        for item in r:
            item = value(item)
            if item is None:
                nums.append(0.0)
            elif is_number(item):
                nums.append(float(item))
            else:
                return BAD
        x1, x2 = sorted((nums[0], nums[2]))
        y1, y2 = sorted((nums[1], nums[3]))
        return " ".join(repr(x) for x in (x1, y1, x2, y2))

    def flags(annot):
        f = value(annot.get("/F"))
        if f is None:
            return "0"
        if not is_number(f):
            return BAD
        return str(int(f) & 0xFFFFFFFF)

    def colour(annot, sub):
        c = None
        if sub == "Redact" and isinstance(value(annot.get("/OC")), list):
            c = value(annot.get("/OC"))
        elif "/C" in annot:
            c = value(annot.get("/C"))
        if not isinstance(c, list):
            return "0"
        parts = [str(len(c))]
        for item in c:
            item = value(item)
            if not is_number(item):
                return BAD
            parts.append(repr(float(item)))
        return " ".join(parts)

    def appearance(annot):
        ap = value(annot.get("/AP"))
        if not isinstance(ap, dict) or "/N" not in ap:
            return "none"
        kind, n, ref = entry(ap["/N"])
        if kind == "stream":
            return "stream " + ref[:-2]
        if n is None:
            return "none"
        if not isinstance(n, dict):
            return "other"
        state = value(annot.get("/AS"))
        if state is not None:
            if not is_name(state):
                return BAD
            chosen = None
            for key in n:
                if name_bytes(key) == name_bytes(state):
                    chosen = n[key]
        else:
            # Null entries count as absent.
            keys = sorted((k for k in n if entry(n[k])[1] is not None), key=name_bytes)
            chosen = n[keys[0]] if keys else None
        kind, val, ref = entry(chosen)
        if kind == "stream":
            return "stream " + ref[:-2]
        return "none" if val is None else "other"

    def quads(annot, sub):
        if sub not in ("Link", "Highlight", "Underline", "Squiggly", "StrikeOut", "Redact"):
            return "-"
        q = value(annot.get("/QuadPoints"))
        if not isinstance(q, list):
            return "rect"
        count = len(q) // 8
        parts = [str(count)]
        for item in q[:count * 8]:
            item = value(item)
            if not is_number(item):
                return BAD
            parts.append(repr(float(item)))
        return " ".join(parts)

    for p in data["pages"]:
        number = p["pageposfrom1"]
        print("P\t%d\t%s" % (number, p["object"][:-2]))
        page = value(p["object"])
        annots = value(page.get("/Annots")) if isinstance(page, dict) else None
        if not isinstance(annots, list):
            continue
        for index, ref in enumerate(annots):
            kind, annot, _ = entry(ref)
            if kind != "value" or not isinstance(annot, dict):
                continue
            sub = subtype(annot)
            print("A\t%d\t%d\t%s\t%s\t%s\t%s\t%s\t%s" % (number, index, sub, rect(annot), flags(annot),
                                                        colour(annot, sub), appearance(annot), quads(annot, sub)))


main()
