#!/usr/bin/env python3
"""Prints what qpdf reads of a PDF's outline and links, one line each:

  O <depth> <page> <title>        an outline item, in order (page: 1-based
                                  page of its destination, "-" for none)
  L <page> <index> <kind> <target> a Link annotation (page and index in
                                  /Annots from 1): kind GoTo with the target
                                  page ("-" when it leads to no page), URI
                                  with the URI, or the action's type

Outline items come from `qpdf --json`'s "outlines"; links from its objects,
with named destinations looked up in the catalog's /Dests dictionary (or,
when there is none, the /Dests name tree of /Names) for names and in the
name tree for strings.

  qpdf-navigation.py <file.pdf> [password]
"""
import json
import subprocess
import sys


def load(path, password):
    out = subprocess.run(["qpdf", "--json=2", "--password=" + password, path],
                         capture_output=True, timeout=120)
    if not out.stdout:
        sys.exit("qpdf failed: " + out.stderr.decode(errors="replace"))
    return json.loads(out.stdout)


def main():
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    data = load(path, password)
    objects = data["qpdf"][1]

    def value(v, depth=0):
        # Follows references ("N G R") to the object's value.
        while isinstance(v, str) and v.endswith(" R") and depth < 64:
            entry = objects.get("obj:" + v)
            if entry is None:
                return None
            v = entry.get("value", entry.get("stream", {}).get("dict"))
            depth += 1
        return v

    def text(v):
        v = value(v)
        if isinstance(v, str) and v[:2] in ("u:", "b:"):
            return v[2:] if v[:2] == "u:" else bytes.fromhex(v[2:]).decode("latin-1")
        return None

    page_of = {p["object"]: p["pageposfrom1"] for p in data["pages"]}

    def out_outline(items, depth):
        for item in items:
            page = item.get("destpageposfrom1")
            title = item.get("title", "").replace("\t", " ").replace("\n", " ").replace("\r", " ")
            print("O\t%d\t%s\t%s" % (depth, page if page else "-", title))
            out_outline(item.get("kids", []), depth + 1)

    out_outline(data.get("outlines", []), 0)

    trailer = objects.get("trailer", {}).get("value", {})
    catalog = value(trailer.get("/Root")) or {}

    def tree_lookup(node, key, seen):
        node = value(node)
        if not isinstance(node, dict) or id(node) in seen or len(seen) > 10000:
            return None
        seen.add(id(node))
        names = value(node.get("/Names"))
        if isinstance(names, list):
            for i in range(0, len(names) - 1, 2):
                if text(names[i]) == key:
                    return names[i + 1]
        for kid in value(node.get("/Kids")) or []:
            found = tree_lookup(kid, key, seen)
            if found is not None:
                return found
        return None

    def resolve(d):
        raw = value(d)
        if isinstance(d, str) and d.startswith("/"):
            dests = value(catalog.get("/Dests"))
            if isinstance(dests, dict):
                raw = value(dests.get(d))
            else:
                names = value(catalog.get("/Names")) or {}
                raw = value(tree_lookup(names.get("/Dests"), d[1:], set()))
        elif text(d) is not None:
            names = value(catalog.get("/Names")) or {}
            if isinstance(names, dict):
                raw = value(tree_lookup(names.get("/Dests"), text(d), set()))
            else:
                raw = None
        if isinstance(raw, dict):
            raw = value(raw.get("/D"))
        if isinstance(raw, list) and raw:
            target = raw[0]
            if isinstance(target, str) and target in page_of:
                return str(page_of[target])
        return "-"

    for p in data["pages"]:
        page = objects.get("obj:" + p["object"], {}).get("value", {})
        annots = value(page.get("/Annots")) or []
        for index, ref in enumerate(annots if isinstance(annots, list) else [], 1):
            annot = value(ref)
            if not isinstance(annot, dict) or annot.get("/Subtype") != "/Link":
                continue
            kind, target = "-", "-"
            if "/Dest" in annot:
                kind, target = "GoTo", resolve(annot["/Dest"])
            elif isinstance(value(annot.get("/A")), dict):
                action = value(annot["/A"])
                s = value(action.get("/S"))
                kind = s[1:] if isinstance(s, str) and s.startswith("/") else "Unknown"
                if kind == "GoTo":
                    target = resolve(action.get("/D"))
                elif kind == "URI":
                    target = text(action.get("/URI")) or "-"
            print("L\t%d\t%d\t%s\t%s" % (p["pageposfrom1"], index, kind, target))


main()
