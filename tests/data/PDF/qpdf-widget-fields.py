#!/usr/bin/env python3
"""Prints the field type of every widget of the pages' /Annots, by where it
sits there, from the objects of `qpdf --json` (version 2):

  W <page> <index> <type>

The type comes from /FT and /Ff, each the widget's own or that of the
nearest dictionary up its /Parent chain (a widget that only a field's
/Kids names has no field): Tx, Ch.combo, Ch.list (no Combo bit, 1 << 17),
Btn.push (Pushbutton bit, 1 << 16), Btn.radio (Radio bit, 1 << 15),
Btn.check, Sig; "none" without /FT, else the /FT name.

  qpdf-widget-fields.py <file.pdf> [password]
"""
import sys

import annot_fields

COMBO, PUSH, RADIO = 1 << 17, 1 << 16, 1 << 15
MAX_DEPTH = 64


def value(objects, ref):
    entry = objects.get("obj:" + ref) if isinstance(ref, str) and ref.endswith(" R") else None
    if entry is None:
        return ref
    return entry.get("value", entry.get("stream", {}).get("dict"))


def inherited(objects, node, key):
    for _ in range(MAX_DEPTH):
        if not isinstance(node, dict):
            return None
        if key in node:
            return value(objects, node[key])
        node = value(objects, node.get("/Parent"))
    return None


def field_type(objects, widget):
    ft = inherited(objects, widget, "/FT")
    flags = inherited(objects, widget, "/Ff")
    flags = int(flags) if isinstance(flags, (int, float)) else 0
    if ft is None:
        return "none"
    if ft == "/Tx":
        return "Tx"
    if ft == "/Ch":
        return "Ch.combo" if flags & COMBO else "Ch.list"
    if ft == "/Btn":
        if flags & PUSH:
            return "Btn.push"
        return "Btn.radio" if flags & RADIO else "Btn.check"
    if ft == "/Sig":
        return "Sig"
    return str(ft)


def main():
    sys.stdout.reconfigure(errors="surrogateescape")
    data = annot_fields.load_qpdf_json(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "")
    objects = data["qpdf"][1]
    for page in data["pages"]:
        annots = value(objects, (value(objects, page["object"]) or {}).get("/Annots"))
        for index, ref in enumerate(annots if isinstance(annots, list) else []):
            annot = value(objects, ref)
            if isinstance(annot, dict) and annot.get("/Subtype") == "/Widget":
                print(f"W\t{page['pageposfrom1']}\t{index}\t{field_type(objects, annot)}")


main()
