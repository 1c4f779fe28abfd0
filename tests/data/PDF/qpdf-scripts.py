#!/usr/bin/env python3
"""Prints the document scripts that qpdf reads of a PDF, one line each:

  S <hex of the script's UTF-8 text>

in the order of the catalog's /Names /JavaScript name tree: the /JS of every
value that is a dictionary with /S /JavaScript. Strings are qpdf's own text
("u:"), or their bytes ("b:"); streams are their data as qpdf decodes it
(--show-object with --filtered-stream-data). Bytes become text by their
byte-order mark (UTF-16BE, UTF-16LE, UTF-8), else as PDFDocEncoding.
Nodes already on the walk's path are not entered again, and a node met a
second time is passed over.

  qpdf-scripts.py <file.pdf> [password]
"""
import json
import subprocess
import sys

# PDFDocEncoding where it differs from Latin-1.
PDFDOC = {0x18: 0x02D8, 0x19: 0x02C7, 0x1A: 0x02C6, 0x1B: 0x02D9, 0x1C: 0x02DD, 0x1D: 0x02DB, 0x1E: 0x02DA,
          0x1F: 0x02DC, 0x80: 0x2022, 0x81: 0x2020, 0x82: 0x2021, 0x83: 0x2026, 0x84: 0x2014, 0x85: 0x2013,
          0x86: 0x0192, 0x87: 0x2044, 0x88: 0x2039, 0x89: 0x203A, 0x8A: 0x2212, 0x8B: 0x2030, 0x8C: 0x201E,
          0x8D: 0x201C, 0x8E: 0x201D, 0x8F: 0x2018, 0x90: 0x2019, 0x91: 0x201A, 0x92: 0x2122, 0x93: 0xFB01,
          0x94: 0xFB02, 0x95: 0x0141, 0x96: 0x0152, 0x97: 0x0160, 0x98: 0x0178, 0x99: 0x017D, 0x9A: 0x0131,
          0x9B: 0x0142, 0x9C: 0x0153, 0x9D: 0x0161, 0x9E: 0x017E, 0xA0: 0x20AC}


def text_of(data):
    if data[:2] == b"\xfe\xff":
        return data[2:].decode("utf-16-be", errors="replace")
    if data[:2] == b"\xff\xfe":
        return data[2:].decode("utf-16-le", errors="replace")
    if data[:3] == b"\xef\xbb\xbf":
        return data[3:].decode("utf-8", errors="replace")
    return "".join(chr(PDFDOC.get(b, b)) for b in data)


def main():
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    out = subprocess.run(["qpdf", "--json=2", "--password=" + password, path], capture_output=True, timeout=120)
    if not out.stdout:
        sys.exit("qpdf failed: " + out.stderr.decode(errors="replace"))
    objects = json.loads(out.stdout)["qpdf"][1]

    def entry(ref):
        return objects.get("obj:" + ref) if isinstance(ref, str) and ref.endswith(" R") else None

    def value(v, depth=0):
        while isinstance(v, str) and v.endswith(" R") and depth < 64:
            e = entry(v)
            if e is None:
                return None
            v = e.get("value", e.get("stream", {}).get("dict"))
            depth += 1
        return v

    def script(js):
        e = entry(js)
        if e is not None and "stream" in e:
            number, gen = js.split()[:2]
            data = subprocess.run(["qpdf", "--password=" + password, "--show-object=%s,%s" % (number, gen),
                                   "--filtered-stream-data", path], capture_output=True, timeout=120).stdout
            return text_of(data)
        v = value(js)
        if isinstance(v, str) and v.startswith("u:"):
            return v[2:]
        if isinstance(v, str) and v.startswith("b:"):
            return text_of(bytes.fromhex(v[2:]))
        return None

    root = value(objects.get("trailer", {}).get("value", {}).get("/Root"))
    names = value(root.get("/Names")) if isinstance(root, dict) else None
    tree = names.get("/JavaScript") if isinstance(names, dict) else None
    seen = set()

    def walk(node, path):
        key = node if isinstance(node, str) else id(node)
        if key in path or key in seen:
            return
        seen.add(key)
        node = value(node)
        if not isinstance(node, dict) or len(path) > 64:
            return
        kids = value(node.get("/Kids"))
        if isinstance(kids, list):
            for kid in kids:
                walk(kid, path | {key})
            return
        pairs = value(node.get("/Names"))
        if not isinstance(pairs, list):
            return
        for i in range(1, len(pairs), 2):
            action = value(pairs[i])
            if not isinstance(action, dict) or value(action.get("/S")) != "/JavaScript" or "/JS" not in action:
                continue
            text = script(action["/JS"])
            if text is not None:
                print("S\t" + text.encode("utf-8").hex())

    if tree is not None:
        walk(tree, frozenset())


main()
