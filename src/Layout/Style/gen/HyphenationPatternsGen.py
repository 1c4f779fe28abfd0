#!/usr/bin/env python3
"""Writes src/Layout/Style/HyphenationPatternTable.cpp, the built-in
hyphenation patterns of the flow layout.

Usage: HyphenationPatternsGen.py <patterns folder> <output .cpp>

The folder is Debian's librust-hyphenation-dev copy of the hyph-utf8
collection, each language in three parts: its comment header with the
licence (.lic.txt), its patterns one per line (.pat.txt) and its exception
words (.hyp.txt). Each chosen language (German from its 1996 spelling)
becomes one chunk named by its two-letter code: a TeX pattern file, the header first, unchanged, as the licences ask
of a redistributed copy, then a \\patterns{ and a \\hyphenation{ block.
English is left out: the hyphenator has its own British English patterns.

The chunks are Flate-compressed into the chunked container format read by
kzr::Filters::ChunkedFileContainer and written as one constexpr array.
"""
import os
import subprocess
import sys
import zlib

PACKAGE = "librust-hyphenation-dev"
# The languages carried and the file each comes from; the rest of the
# collection would make the table seven times larger.
CHOSEN = {"ca": "ca", "cs": "cs", "da": "da", "de": "de-1996", "es": "es", "fi": "fi",
          "fr": "fr", "it": "it", "nl": "nl", "pl": "pl", "pt": "pt", "sv": "sv"}
NAME_SCRAMBLE = bytes([0x5A, 0xC3, 0x96, 0x3C])


def package_version():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE],
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()


def read_utf8(path):
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    if "\x00" in text:
        sys.exit(f"{path}: holds a NUL byte")
    return text


def languages(folder):
    names = set(os.listdir(folder))
    for stem in CHOSEN.values():
        for part in ("lic", "pat", "hyp"):
            if f"hyph-{stem}.{part}.txt" not in names:
                sys.exit(f"{folder}: hyph-{stem}.{part}.txt is missing")
    return sorted(CHOSEN.items())


def tex_file(folder, code, stem):
    base = os.path.join(folder, "hyph-" + stem)
    header = read_utf8(base + ".lic.txt")
    patterns = [p for p in read_utf8(base + ".pat.txt").split("\n") if p.strip()]
    exceptions = [e for e in read_utf8(base + ".hyp.txt").split("\n") if e.strip()]
    for p in patterns + exceptions:
        if any(c in p for c in "{}\\%") or p != p.strip():
            sys.exit(f"{base}: an entry the TeX reader would misread: {p!r}")
    lines = [f"% hyph-{stem}.tex ({code}), joined by src/Layout/Style/gen/HyphenationPatternsGen.py"]
    for line in header.splitlines():
        lines.append(line if line.startswith("%") else "% " + line)
    body = "\n".join(lines) + "\n"
    body += "\\patterns{\n" + "".join(p + "\n" for p in patterns) + "}\n"
    body += "\\hyphenation{\n" + "".join(e + "\n" for e in exceptions) + "}\n"
    return body.encode("utf-8")


def section(data):
    pad = (-len(data)) % 4
    return (len(data).to_bytes(4, "little") + data + b"\0" * pad
            + (zlib.crc32(data) & 0xFFFFFFFF).to_bytes(4, "little"))


def container(items):
    records, names, chunks = b"", b"", b""
    for name, data in items:
        name_offset = len(names)
        names += name.encode("ascii") + b"\0"
        chunk_offset = len(chunks)
        chunks += b"\x01" + zlib.compress(data, 9)
        records += b"".join(v.to_bytes(4, "little")
                            for v in (name_offset, chunk_offset, 0, len(data)))
    scrambled = bytearray(names)
    for i in range(0, len(scrambled) - len(scrambled) % 4):
        scrambled[i] ^= NAME_SCRAMBLE[i % 4]
    return section(records) + section(bytes(scrambled)) + section(chunks)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    folder, out_path = argv
    chosen = languages(folder)
    if not chosen:
        sys.exit(f"{folder}: no pattern files")
    items = [(code, tex_file(folder, code, stem)) for code, stem in chosen]
    blob = container(items)
    out = [
        "// HyphenationPatternTable.cpp: written by src/Layout/Style/gen/HyphenationPatternsGen.py; do not edit.",
        "// python3 src/Layout/Style/gen/HyphenationPatternsGen.py <patterns folder of the package> "
        "src/Layout/Style/HyphenationPatternTable.cpp",
        f"// Input: Debian {PACKAGE} {package_version()}, hyph-utf8 pattern files with their licence headers.",
        "// Languages: " + " ".join(f"{c}={s}" for c, s in chosen),
        '#include "Layout/Style/HyphenationPatternTable.h"',
        "",
        "namespace kzr::Layout {",
        "",
        "namespace {",
        f"constexpr unsigned char kData[{len(blob)}] = {{",
    ]
    for i in range(0, len(blob), 32):
        out.append(",".join(str(b) for b in blob[i:i + 32]) + ",")
    out += [
        "};",
        "}  // namespace",
        "",
        "const unsigned char* HyphenationPatternData() { return kData; }",
        "UInt64 HyphenationPatternDataSize() { return sizeof kData; }",
        "",
        "}  // namespace kzr::Layout",
    ]
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
