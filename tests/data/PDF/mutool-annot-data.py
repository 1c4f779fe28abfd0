#!/usr/bin/env python3
"""Prints what mutool reads of every annotation of a PDF's pages: the lines
and fields of annot_fields.py, from the objects that `mutool show -g`
prints (its page list and every object, one a line), read here into the
object table that annot_fields.py takes.

  mutool-annot-data.py <file.pdf> [password]
"""
import re
import subprocess
import sys

import annot_fields

DELIMITERS = b"()<>[]{}/%"
WHITE = b" \t\r\n\f\0"
ESCAPES = {ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("b"): 8, ord("f"): 12}


class Text:
    """A reader of one line of mutool's object syntax."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def skip(self):
        while self.pos < len(self.data) and self.data[self.pos] in WHITE:
            self.pos += 1

    def token(self):
        # A regular token: a number, a keyword or an object number.
        start = self.pos
        while self.pos < len(self.data) and self.data[self.pos] not in WHITE + DELIMITERS:
            self.pos += 1
        return self.data[start:self.pos]

    def string(self):
        out = bytearray()
        depth = 1
        self.pos += 1
        while self.pos < len(self.data):
            c = self.data[self.pos]
            self.pos += 1
            if c == ord("\\"):
                if self.pos >= len(self.data):
                    break
                e = self.data[self.pos]
                self.pos += 1
                if e in ESCAPES:
                    out.append(ESCAPES[e])
                elif ord("0") <= e <= ord("7"):
                    digits = bytes([e])
                    while len(digits) < 3 and self.pos < len(self.data) and ord("0") <= self.data[self.pos] <= ord("7"):
                        digits += bytes([self.data[self.pos]])
                        self.pos += 1
                    out.append(int(digits, 8) & 0xFF)
                elif e in b"\r\n":
                    if e == ord("\r") and self.data[self.pos:self.pos + 1] == b"\n":
                        self.pos += 1
                else:
                    out.append(e)
            elif c == ord("("):
                depth += 1
                out.append(c)
            elif c == ord(")"):
                depth -= 1
                if depth == 0:
                    break
                out.append(c)
            else:
                out.append(c)
        return "b:" + bytes(out).hex()

    def value(self):
        self.skip()
        d = self.data
        if self.pos >= len(d):
            raise ValueError("end of line")
        c = d[self.pos]
        if d.startswith(b"<<", self.pos):
            self.pos += 2
            out = {}
            while True:
                self.skip()
                if d.startswith(b">>", self.pos):
                    self.pos += 2
                    return out
                key = self.value()
                if not annot_fields.is_name(key):
                    raise ValueError("key is no name")
                out[key] = self.value()
        if c == ord("["):
            self.pos += 1
            out = []
            while True:
                self.skip()
                if d.startswith(b"]", self.pos):
                    self.pos += 1
                    return out
                out.append(self.value())
        if c == ord("<"):
            end = d.index(b">", self.pos)
            digits = re.sub(rb"\s", b"", d[self.pos + 1:end])
            self.pos = end + 1
            if len(digits) % 2:
                digits += b"0"
            return "b:" + digits.decode("ascii").lower()
        if c == ord("("):
            return self.string()
        if c == ord("/"):
            self.pos += 1
            return "/" + self.token().decode("utf-8", errors="surrogateescape")
        word = self.token()
        if not word:
            raise ValueError("unexpected byte")
        if word == b"null":
            return None
        if word in (b"true", b"false"):
            return word == b"true"
        # "N G R" where a number is followed by a number and R.
        m = re.match(rb"\s*(\d+)\s+R(?=[\s/<>\[\]()]|$)", d[self.pos:])
        if re.fullmatch(rb"\d+", word) and m:
            self.pos += m.end()
            return "%s %s R" % (word.decode(), m.group(1).decode())
        try:
            return int(word) if re.fullmatch(rb"[+-]?\d+", word) else float(word)
        except ValueError:
            raise ValueError("unknown word %r" % word)


def load(path, password):
    args = ["mutool", "show", "-g"] + (["-p", password] if password else []) + [path, "pages", "grep"]
    out = subprocess.run(args, capture_output=True, timeout=120)
    if out.returncode != 0:
        sys.exit("mutool failed: " + out.stderr.decode(errors="replace"))
    pages, objects = [], {}
    for line in out.stdout.split(b"\n"):
        m = re.match(rb"page (\d+) = (\d+ \d+ R)", line)
        if m:
            pages.append((int(m.group(1)), m.group(2).decode()))
            continue
        m = re.match(rb"(\d+) (\d+) obj ", line)
        if not m:
            continue
        ref = "%s %s R" % (m.group(1).decode(), m.group(2).decode())
        text = Text(line[m.end():])
        try:
            v = text.value()
        except ValueError:
            continue
        text.skip()
        if text.data[text.pos:].startswith(b"stream"):
            objects["obj:" + ref] = {"stream": {"dict": v if isinstance(v, dict) else {}}}
        else:
            objects["obj:" + ref] = {"value": v}
    return pages, objects


def main():
    sys.stdout.reconfigure(errors="surrogateescape")
    path = sys.argv[1]
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    pages, objects = load(path, password)
    annot_fields.emit(objects, pages, sys.stdout)


main()
