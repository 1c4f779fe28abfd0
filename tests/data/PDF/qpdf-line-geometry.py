#!/usr/bin/env python3
"""Prints what qpdf reads of the line, polyline and polygon annotations of a
PDF, one line per indirect object whose /Subtype is /Line, /PolyLine or
/Polygon:

  <object> <start> | <end> | <styles> | <leader> | <caption> | <vertices>

Fields ("!" marks an entry of a kind that the read cannot take):
  object    "N G"
  start     /L entries 0 and 1 when /L is an array of at least two, else
            "-1 -1"
  end       /L entries 2 and 3 (entry 2 and 0 for an /L of three); "!" for
            an /L that is no array or shorter than three
  styles    the line-ending values of /LE entries 0 and 1 (9, None, when
            there is no such entry or /LE is no array; 10 for other names)
  leader    /LL, /LLE and /LLO, 0 when absent
  caption   /Cap as 1 or 0 (0 when absent), 1 for /CP /Top else 0, /CO
            entries 0 and 1 (0 when missing)
  vertices  half the size of "Vertices" (0 when it is no array), then each
            vertex
Numbers are written with six decimals. Everything comes from the objects of
`qpdf --json` (version 2).

  qpdf-line-geometry.py <file.pdf> [password]
"""
import json
import re
import subprocess
import sys

BAD = "!"
ENDINGS = ["Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "Butt", "ROpenArrow",
           "RClosedArrow", "Slash", "None"]


class Bad(Exception):
    pass


def main():
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--password=" + password, path],
                         capture_output=True, timeout=120)
    try:
        objects = json.loads(out.stdout.decode("utf-8", errors="surrogateescape"))["qpdf"][1]
    except (ValueError, KeyError, IndexError):
        sys.exit("qpdf failed: " + out.stderr.decode(errors="replace"))

    def resolve(v):
        for _ in range(64):
            if not (isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v)):
                return v
            v = objects.get("obj:" + v, {}).get("value")
        return v

    def number(v):
        v = resolve(v)
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            raise Bad()
        return float(v)

    def name(v):
        v = resolve(v)
        if not (isinstance(v, str) and v.startswith("/")):
            raise Bad()
        return v[1:]

    def text(*values):
        return " ".join("%.6f" % v for v in values)

    def field(read):
        try:
            return read()
        except Bad:
            return BAD

    for key, obj in sorted(objects.items()):
        m = re.fullmatch(r"obj:(\d+) (\d+) R", key)
        d = obj.get("value") if isinstance(obj, dict) else None
        if not m or not isinstance(d, dict) or resolve(d.get("/Subtype")) not in ("/Line", "/PolyLine", "/Polygon"):
            continue
        L = resolve(d.get("/L"))
        L = L if isinstance(L, list) else []

        def start():
            return text(number(L[0]), number(L[1])) if len(L) >= 2 else text(-1, -1)

        def end():
            if len(L) < 3:
                raise Bad()
            return text(number(L[2]), number(L[3]) if len(L) >= 4 else 0)

        def styles():
            le = resolve(d.get("/LE"))
            values = []
            for i in (0, 1):
                if isinstance(le, list) and len(le) > i:
                    n = name(le[i])
                    values.append(str(ENDINGS.index(n) if n in ENDINGS else 10))
                else:
                    values.append("9")
            return " ".join(values)

        def leader():
            return text(*[number(d[k]) if k in d else 0 for k in ("/LL", "/LLE", "/LLO")])

        def caption():
            cap = resolve(d["/Cap"]) if "/Cap" in d else False
            if not isinstance(cap, bool):
                raise Bad()
            top = name(d["/CP"]) == "Top" if "/CP" in d else False
            co = resolve(d.get("/CO"))
            co = co if isinstance(co, list) else []
            offsets = [number(co[i]) if len(co) > i else 0 for i in (0, 1)]
            return "%d %d %s" % (cap, top, text(*offsets))

        def vertices():
            v = resolve(d.get("/Vertices"))
            v = v if isinstance(v, list) else []
            parts = [str(len(v) // 2)]
            for i in range(len(v) // 2):
                parts.append(field(lambda: text(number(v[2 * i]), number(v[2 * i + 1]))))
            return " ; ".join(parts)

        print("%s %s | %s" % (m.group(1), m.group(2),
                              " | ".join(field(f) for f in (start, end, styles, leader, caption, vertices))))


main()
