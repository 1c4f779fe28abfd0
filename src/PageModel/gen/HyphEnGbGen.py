#!/usr/bin/env python3
"""Writes src/PageModel/gen/hyph-en-gb.tex, the built-in hyphenation patterns.

Usage: HyphEnGbGen.py <hyph-en-gb.lic.txt> <hyph-en-gb.pat.txt> <hyph-en-gb.hyp.txt> <output .tex>
       HyphEnGbGen.py --embed <input .tex> <output .inc>

Debian's librust-hyphenation-dev ships the British English file of the
hyph-utf8 collection in three parts: its comment header with the licence
(.lic), its patterns one per line (.pat) and its exception words (.hyp).
The first form joins them again into one TeX pattern file: the header
verbatim, as the licence asks of a redistributed copy, then a \\patterns{
block and a \\hyphenation{ block. It refuses parts that are not the 8,527
patterns and 8 exception words of that file, or that hold anything but
ASCII.

The second form (run by the build) writes the .tex file as the body of a C
string literal, so the library carries it without reading any file.
"""
import re
import subprocess
import sys

PACKAGE = "librust-hyphenation-dev"
COMMAND = ("python3 src/PageModel/gen/HyphEnGbGen.py "
           "/usr/share/cargo/registry/hyphenation-0.7.1/patterns/hyph-en-gb.lic.txt "
           "/usr/share/cargo/registry/hyphenation-0.7.1/patterns/hyph-en-gb.pat.txt "
           "/usr/share/cargo/registry/hyphenation-0.7.1/patterns/hyph-en-gb.hyp.txt "
           "src/PageModel/gen/hyph-en-gb.tex")
PATTERN = re.compile(r"^\.?[0-9]?(?:[a-z][0-9]?)+\.?$")
EXCEPTION = re.compile(r"^[a-z]+(?:-[a-z]+)*$")


def package_version():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE],
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()


def read_ascii(path):
    with open(path, "rb") as f:
        data = f.read()
    if any(b > 0x7E or (b < 0x20 and b != 0x0A) for b in data):
        sys.exit(f"{path}: not plain ASCII text")
    text = data.decode("ascii")
    if text and not text.endswith("\n"):
        sys.exit(f"{path}: the last line has no line feed")
    return text


def join(lic_path, pat_path, hyp_path, out_path):
    header = read_ascii(lic_path)
    patterns = read_ascii(pat_path).splitlines()
    exceptions = read_ascii(hyp_path).splitlines()
    for line in header.splitlines():
        if not line.startswith("%"):
            sys.exit(f"{lic_path}: a header line that is no comment: {line!r}")
    bad = [p for p in patterns if not PATTERN.match(p)]
    if bad:
        sys.exit(f"{pat_path}: {len(bad)} lines are no pattern, first {bad[0]!r}")
    bad = [e for e in exceptions if not EXCEPTION.match(e)]
    if bad:
        sys.exit(f"{hyp_path}: {len(bad)} lines are no exception word, first {bad[0]!r}")
    if len(patterns) != 8527 or len(set(patterns)) != len(patterns):
        sys.exit(f"{pat_path}: {len(patterns)} patterns ({len(set(patterns))} different), not 8527")
    if len(exceptions) != 8:
        sys.exit(f"{hyp_path}: {len(exceptions)} exception words, not 8")
    lines = [
        "% hyph-en-gb.tex: written by src/PageModel/gen/HyphEnGbGen.py; do not edit.",
        "% " + COMMAND,
        f"% Input: Debian {PACKAGE} {package_version()}, the licence header, patterns and",
        "% exceptions of the hyph-utf8 file hyph-en-gb.tex, joined again unchanged.",
    ]
    body = "\n".join(lines) + "\n" + header
    body += "\\patterns{\n" + "".join(p + "\n" for p in patterns) + "}\n"
    body += "\\hyphenation{\n" + "".join(e + "\n" for e in exceptions) + "}\n"
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write(body)


def embed(tex_path, out_path):
    text = read_ascii(tex_path)
    out = ["// The text of src/PageModel/gen/hyph-en-gb.tex as a string literal, written",
           "// by src/PageModel/gen/HyphEnGbGen.py --embed at build time; do not edit."]
    for line in text.splitlines(keepends=True):
        escaped = line.replace("\\", "\\\\").replace('"', '\\"').replace("?", "\\?")
        out.append('"' + escaped.replace("\n", "\\n") + '"')
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def main(argv):
    if len(argv) == 3 and argv[0] == "--embed":
        embed(argv[1], argv[2])
    elif len(argv) == 4:
        join(*argv)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
