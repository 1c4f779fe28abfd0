#!/usr/bin/python3
# Character references of template HTML through flow-render --html
# --dump-tree, against Python's own tables and UTF-8 encoder:
#   - the 252 names of html.entities.name2codepoint and AMP, GT, LT, QUOT
#     decode to their code points with ";", and without it exactly those up
#     to 254 (the others stay as typed); "&apos;" stays as typed;
#   - every numeric reference from 0 to 0x110010, decimal and hexadecimal,
#     decodes to its code point, except 0, 13, 0x80-0x9F, the surrogates and
#     everything above U+10FFFF, which stay as typed.
# Each difference is one line; exit 0 when all hold.
#   markup-references-figure.py FLOW_RENDER
import html.entities
import json
import os
import subprocess
import sys
import tempfile

EXTRA = {"AMP": 38, "GT": 62, "LT": 60, "QUOT": 34}
LAST = 0x110010


def refused(cp):
    return cp in (0, 13) or 0x80 <= cp <= 0x9F or 0xD800 <= cp <= 0xDFFF or cp > 0x10FFFF


def rendered_text(tool, work, name, markup):
    path = os.path.join(work, name + ".html")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(markup)
    out = subprocess.run([tool, "--html", path, "--dump-tree"], capture_output=True, check=False)
    if out.returncode != 0:
        raise RuntimeError("%s: status %d: %s" % (name, out.returncode, out.stderr.decode(errors="replace").strip()))
    text = []
    for line in out.stdout.decode("utf-8", errors="surrogateescape").split("\n"):
        if not line:
            continue
        for run in json.loads(line)["Runs"]:
            text.append(run["Text"])
    return "".join(text)


def compare(name, tokens, expected, got, problems):
    want = "".join(expected)
    if got == want:
        return
    # Find the first token whose expectation no longer lines up.
    at = 0
    for token, piece in zip(tokens, expected):
        if got[at:at + len(piece)] != piece:
            problems.append("%s: %s gave %r, expected %r" % (name, token, got[at:at + len(piece) + 8], piece))
            return
        at += len(piece)
    problems.append("%s: %d characters more than expected" % (name, len(got) - len(want)))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: markup-references-figure.py FLOW_RENDER")
    tool = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        names = dict(html.entities.name2codepoint)
        if len(names) != 252:
            problems.append("name2codepoint holds %d names" % len(names))
        names.update(EXTRA)
        tokens, expected = [], []
        for name, cp in sorted(names.items()):
            # A "|" after each: it is no name character and ends a bare name.
            tokens += ["&%s;" % name, "&%s" % name]
            expected += [chr(cp) + "|", (chr(cp) if cp <= 254 else "&" + name) + "|"]
        tokens.append("&apos;")
        expected.append("&apos;|")
        markup = "".join(t + "|" for t in tokens)
        compare("names", tokens, expected, rendered_text(tool, work, "names", markup), problems)

        for form, fmt in (("decimal", "&#%d;"), ("hex", "&#x%X;")):
            tokens = [fmt % cp for cp in range(LAST + 1)]
            expected = [(t if refused(cp) else chr(cp)) for cp, t in enumerate(tokens)]
            got = rendered_text(tool, work, form, "<p>" + "".join(tokens) + "</p>")
            compare(form, tokens, expected, got, problems)
    for p in problems:
        print(p)
    print("references: %d differences" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
