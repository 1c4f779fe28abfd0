#!/usr/bin/python3
"""Writes the seeds of DispListReaderFuzzer into this folder: display lists
as the builder records content (paths, state, text, Type 3 text, colours,
XObjects, soft masks, patterns, marked and optional content, inline
images), some cut into several ranges. Refs are the numbers of the fuzz
target's object table. Input layout: see fuzz/DispListReaderFuzzer.cpp.

  fuzz/corpus/DispListReaderFuzzer/make-seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The fuzz target's table: raw ref value -> object.
HELVETICA, TYPE3, IMAGE, FORM_A, FORM_B, SHADING, GS, GS_SMASK, PATTERN, GROUP = range(1, 11)
OCG_ON, OCG_OFF, CS0_ARRAY, GLYPH, SMASK_IMAGE, PATTERN_U = range(11, 17)
STR_HI, TJ_ARRAY, N_SPAN, N_OC, N_P, N_RGB, N_GRAY, N_CMYK, N_PATTERN, MCID_DICT, DECODE, N_U, N_Q, STR_A, N_CS0 = \
    range(17, 32)

CODES = {
    "b": 0, "b*": 1, "B": 2, "B*": 3, "BDC": 4, "BMC": 5, "BT": 6, "DoForm": 7, "DP": 8, "EMC": 9, "ET": 10,
    "f": 11, "f*": 12, "MP": 13, "n": 14, "q": 15, "Q": 16, "s": 17, "S": 18, "sh": 19, "Td": 20, "TD": 21,
    "Tj": 22, "TJ": 23, "T*": 24, "'": 25, '"': 26, "ID": 27, "c": 28, "cm": 29, "cs": 30, "CS": 31, "d": 32,
    "d0": 33, "d1": 34, "g": 35, "gs": 36, "G": 37, "h": 38, "i": 39, "j": 40, "J": 41, "k": 42, "K": 43,
    "l": 44, "m": 45, "M": 46, "re": 47, "rg": 48, "ri": 49, "RG": 50, "sc1": 51, "sc3": 52, "sc4": 53,
    "scnP": 54, "scn": 55, "SC1": 56, "SC3": 57, "SC4": 58, "SCN": 59, "SCNP": 60, "Tc": 61, "Tf": 62,
    "TL": 63, "Tm": 64, "Tr": 65, "Ts": 66, "Tw": 67, "Tz": 68, "v": 69, "w": 70, "W": 71, "W*": 72, "y": 73,
    "DoImage": 74,
}


class List:
    def __init__(self):
        self.ranges = [b""]

    def op(self, name, *fields):
        """fields: floats, ('r', n) refs, ('m', six doubles), ('i', int), ('b', byte), ('raw', bytes)."""
        out = bytes([CODES[name]])
        for f in fields:
            if isinstance(f, tuple):
                kind = f[0]
                if kind == "r":
                    out += struct.pack("<Q", f[1])
                elif kind == "m":
                    out += struct.pack("<6d", *f[1])
                elif kind == "i":
                    out += struct.pack("<i", f[1])
                elif kind == "b":
                    out += bytes([f[1]])
                elif kind == "raw":
                    out += f[1]
            else:
                out += struct.pack("<f", f)
        self.ranges[-1] += out
        return self

    def cut(self):
        self.ranges.append(b"")
        return self

    def raw(self, data):
        self.ranges[-1] += data
        return self

    def bytes(self):
        return b"#RNG".join(self.ranges)


def r(n):
    return ("r", n)


def seed(name, *lists):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"#LST".join(l.bytes() for l in lists))


def paths():
    l = List()
    l.op("m", 10, 20).op("l", 30, 40).op("c", 50, 60, 70, 80, 90, 100).op("v", 1, 2, 3, 4).op("y", 5, 6, 7, 8)
    l.op("h").op("S").cut().op("re", 0, 0, 10, 10).op("f").op("re", 1, 1, 2, 2).op("f*").op("re", 3, 3, 4, 4)
    l.op("B").op("re", 5, 5, 1, 1).op("B*").cut().op("m", 0, 0).op("l", 5, 0).op("b").op("m", 0, 0).op("l", 0, 5)
    l.op("b*").op("m", 0, 0).op("l", 1, 1).op("s").op("re", 0, 0, 8, 8).op("W").op("n")
    l.op("re", 0, 0, 9, 9).op("W*").op("n")
    return l


def state():
    l = List()
    l.op("q").op("w", 2).op("J", 1).op("j", 2).op("M", 5).op("d", 2, 3, 1, 0.5).op("i", 0.25)
    l.op("cm", ("m", (1, 0, 0, 1, 5, 5))).op("ri", 3).op("g", 0.5).op("RG", 1, 0, 0).op("re", 10, 10, 20, 20)
    l.op("B").op("k", 0, 0, 1, 1).op("K", 0, 1, 0, 0).op("G", 0.25).op("rg", 0.1, 0.2, 0.3)
    l.op("cs", r(N_RGB)).op("sc3", 0.25, 0.5, 0.75).op("CS", r(N_GRAY)).op("SC1", 0.5).op("sc4", 1, 1, 1, 1)
    l.op("cs", r(CS0_ARRAY)).op("sc1", 1).op("CS", r(N_CMYK)).op("SC4", 0, 0, 0, 1).op("SC3", 1, 1, 1)
    l.op("SCN", 3, 0.1, 0.2, 0.3).op("scn", 2, 0.5, 0.5).op("re", 0, 0, 1, 1).op("S").op("Q")
    return l


def text():
    l = List()
    l.op("BT").op("Tf", r(HELVETICA), 12).op("Td", 10, 20).op("Tj", r(STR_HI)).op("TL", 14).op("T*")
    l.op("'", r(STR_HI)).op('"', r(STR_HI), 1, 2).op("TJ", r(TJ_ARRAY)).op("TD", 0, 5)
    l.op("Tm", ("m", (2, 0, 0, 2, 50, 50))).op("Tc", 2).op("Tw", 3).op("Tz", 90).op("Ts", 1).op("Tr", 1)
    l.op("Tj", r(STR_HI)).op("ET").cut()
    l.op("BT").op("Tf", r(TYPE3), 10).op("Tj", r(STR_A)).op("ET")
    glyph = List().op("d0", 1000, 0).op("re", 0, 0, 500, 500).op("f")
    glyph1 = List().op("d1", 1000, 0, 0, 0, 500, 500).op("re", 0, 0, 500, 500).op("f")
    return l, glyph, glyph1


def xobjects():
    page = List()
    page.op("DoImage", r(IMAGE)).op("sh", r(SHADING)).op("gs", r(GS)).op("re", 0, 0, 1, 1).op("f").cut()
    page.op("DoForm", r(FORM_A)).cut().op("gs", r(GS_SMASK)).op("re", 1, 1, 3, 3).op("f")
    form_a = List().op("DoForm", r(FORM_B)).op("cs", r(N_PATTERN)).op("scnP", r(PATTERN), r(N_P), 0)
    form_a.op("re", 0, 0, 2, 2).op("f").op("cs", r(N_PATTERN)).op("scnP", r(PATTERN_U), r(N_U), 3, 1, 0, 0)
    form_a.op("re", 3, 3, 2, 2).op("f")
    form_b = List().op("re", 0, 0, 1, 1).op("f").op("DoImage", r(IMAGE))
    group = List().op("g", 1).op("re", 0, 0, 4, 4).op("f")
    cell = List().op("re", 0, 0, 5, 5).op("f")
    return page, form_a, form_b, group, cell


def marked():
    l = List()
    l.op("BDC", r(N_OC), r(0), r(OCG_OFF)).op("re", 0, 0, 1, 1).op("f").op("EMC")
    l.op("BDC", r(N_OC), r(0), r(OCG_ON)).op("re", 0, 0, 1, 1).op("f").op("EMC")
    l.op("BMC", r(N_SPAN)).op("EMC").op("BDC", r(N_SPAN), r(MCID_DICT), r(0)).op("EMC").op("MP", r(N_SPAN))
    l.op("DP", r(N_SPAN), r(MCID_DICT), r(0)).op("DoForm", r(FORM_A)).op("EMC").op("EMC")
    return l


def inline():
    l = List()
    data = bytes(range(30))
    l.op("ID", ("i", 5), ("i", 2), ("i", 8), ("i", 3), ("i", 30), r(0), r(N_RGB), r(0), ("b", 0), ("b", 0),
         ("b", 4), ("raw", data))
    l.op("ID", ("i", 8), ("i", 1), ("i", 1), ("i", 1), ("i", 1), r(0), r(0), r(DECODE), ("b", 1), ("b", 1),
         ("b", 1), ("raw", b"\x55"))
    l.op("ID", ("i", 2), ("i", 1), ("i", 8), ("i", 1), ("i", 2), r(CS0_ARRAY), r(N_CS0), r(0), ("b", 0),
         ("b", 0), ("b", 2), ("raw", b"\x00\x01"))
    l.op("re", 0, 0, 1, 1).op("f")
    return l


def unknown():
    l = List()
    l.raw(bytes([75, 190, 191, 47, 255]))
    l.op("re", 0, 0, 1, 1).op("f").raw(bytes([200, 191, 0]))
    return l


def main():
    seed("paths", paths())
    seed("state-and-colours", state())
    t, glyph, glyph1 = text()
    empty = List()
    seed("text-and-type3", t, empty, empty, empty, empty, glyph)
    seed("type3-d1", t, empty, empty, empty, empty, glyph1)
    page, form_a, form_b, group, cell = xobjects()
    seed("xobjects-smask-patterns", page, form_a, form_b, group, cell, empty, cell)
    seed("marked-and-optional", marked(), List().op("re", 0, 0, 1, 1).op("f"))
    # A form that names itself, a list cut inside a record, a ref no table holds.
    seed("self-form", List().op("DoForm", r(FORM_A)), List().op("DoForm", r(FORM_A)).op("re", 0, 0, 1, 1).op("f"))
    seed("cut-record", List().op("re", 0, 0, 1, 1).op("f").raw(bytes([47, 0, 0])).cut().op("re", 1, 1, 1, 1))
    seed("unknown-ref", List().op("BT").op("Tf", r(999), 12).op("ET"))
    seed("inline-images", inline())
    seed("unknown-codes", unknown())
    seed("empty", empty)


main()
