#!/usr/bin/python3
"""Writes the PDF file of the smoke scripts' fixtures.

  smoke-pdf.py OUT.pdf < OBJECTS

OBJECTS is a Python dictionary literal {number: "object text"}; the file
gets a classic cross-reference table (numbers not given are free entries)
and a trailer whose /Root is object 1. Texts are written as Latin-1, so
that octal escapes and raw bytes stand for themselves."""
import ast
import sys

objs = ast.literal_eval(sys.stdin.read())
out = bytearray(b"%PDF-1.7\n")
size = max(objs) + 1
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += f"{n} 0 obj\n{objs[n]}\nendobj\n".encode("latin-1")
xref = len(out)
out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
for n in range(1, size):
    out += (f"{offsets[n]:010d} 00000 n \n" if n in offsets else "0000000000 00000 f \n").encode()
out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
with open(sys.argv[1], "wb") as f:
    f.write(out)
