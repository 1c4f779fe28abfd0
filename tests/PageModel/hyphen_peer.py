#!/usr/bin/env python3
"""Hyphenates a word list with independent Liang code, for comparison.

Usage: hyphen_peer.py tex PATTERNS.tex WORDS OUT
       hyphen_peer.py dic HYPH.dic WORDS OUT

tex: the patterns of the \\patterns{ block of a TeX file (comments cut) go
through libhyphen's substrings.pl into its .dic form (UTF-8, hyphen
minimums 1 and 1); dic: a .dic file as it is. Either is loaded by pyphen
with left=1, right=1, and OUT gets one line per word: the word, a tab and
the positions after which a hyphen may go, separated by commas. Exceptions
of the TeX file are not used: the .dic form has none. Exits 77 when pyphen
or substrings.pl is missing.
"""
import os
import subprocess
import sys
import tempfile

SUBSTRINGS = "/usr/share/libhyphen/substrings.pl"


def tex_patterns(path):
    patterns = []
    inside = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("%", 1)[0].strip()
            if not inside:
                if line.startswith("\\patterns{"):
                    inside = True
                    line = line[len("\\patterns{"):]
                else:
                    continue
            if "}" in line:
                line = line.split("}", 1)[0]
                inside = False
            patterns.extend(line.split())
    return patterns


def main(argv):
    if len(argv) != 4 or argv[0] not in ("tex", "dic"):
        sys.exit(__doc__)
    try:
        import pyphen
    except ImportError:
        print("pyphen (python3-pyphen) is missing", file=sys.stderr)
        return 77
    mode, source, words_path, out_path = argv
    with tempfile.TemporaryDirectory() as folder:
        dic = source
        if mode == "tex":
            if not os.path.exists(SUBSTRINGS):
                print(SUBSTRINGS + " (libhyphen-dev) is missing", file=sys.stderr)
                return 77
            pat = os.path.join(folder, "patterns.txt")
            with open(pat, "w", encoding="utf-8") as f:
                f.write("".join(p + "\n" for p in tex_patterns(source)))
            dic = os.path.join(folder, "hyph.dic")
            subprocess.run(["perl", SUBSTRINGS, pat, dic, "UTF-8", "1", "1"], check=True,
                           stdout=subprocess.DEVNULL)
        hyphenator = pyphen.Pyphen(filename=dic, left=1, right=1)
        with open(words_path, encoding="utf-8") as f, open(out_path, "w", encoding="utf-8") as out:
            for word in f.read().split("\n"):
                if word:
                    out.write(word + "\t" + ",".join(str(p) for p in hyphenator.positions(word)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
