#!/usr/bin/python3
"""Labels of 50 three-level ordered lists as `flow-render --lists --dump-tree`
numbers them, against the same lists as nested HTML lists numbered with CSS
counters() ("1.", "1.1.", "1.1.1."), rendered by weasyprint and read back
with `pdftotext -layout`.

Usage: list-labels-figure.py FLOW_RENDER. Exit 0 when every label agrees,
1 otherwise, 77 when weasyprint or pdftotext is missing (1 under CI=true).
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile


def random_levels(rng):
    """Each item at most one level deeper than the one before, three levels."""
    levels = [0]
    for _ in range(rng.randint(3, 14)):
        levels.append(rng.randint(0, min(levels[-1] + 1, 2)))
    return levels


def list_html(levels, first_item):
    html = "<ol>"
    depth = 0
    for i, level in enumerate(levels):
        if i > 0:
            if level > depth:
                html += "<ol>"
            else:
                html += "</li>"
                while depth > level:
                    html += "</ol></li>"
                    depth -= 1
        depth = level
        html += "<li>item%d" % (first_item + i)
    html += "</li>"
    while depth > 0:
        html += "</ol></li>"
        depth -= 1
    return html + "</ol>\n"


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 1
    missing = [tool for tool in ("weasyprint", "pdftotext") if not shutil.which(tool)]
    if missing:
        print("skipped: no %s" % ", ".join(missing))
        return 1 if os.environ.get("CI") == "true" else 77
    rng = random.Random(88)
    lists = [random_levels(rng) for _ in range(50)]
    html = ("<html><head><style>ol { counter-reset: item; list-style: none; margin: 0; padding-left: 1em }"
            " li { counter-increment: item } li::before { content: counters(item, \".\") \". \" }"
            "</style></head><body>\n")
    item = 0
    for levels in lists:
        html += list_html(levels, item)
        item += len(levels)
    html += "</body></html>\n"
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "lists.html")
        with open(source, "w") as out:
            out.write(html)
        pdf = os.path.join(scratch, "lists.pdf")
        subprocess.run(["weasyprint", source, pdf], check=True, capture_output=True)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, capture_output=True).stdout.decode()
        expected = {}
        for line in text.splitlines():
            match = re.fullmatch(r"\s*([0-9.]+)\s+item([0-9]+)\s*", line)
            if match:
                expected[int(match.group(2))] = match.group(1)
        levels_file = os.path.join(scratch, "lists.txt")
        with open(levels_file, "w") as out:
            out.write("".join(" ".join(str(level) for level in levels) + "\n" for levels in lists))
        dump = subprocess.run([sys.argv[1], "--lists", "--dump-tree", levels_file], check=True,
                              capture_output=True).stdout.decode()
    ours = {}
    for paragraph in json.loads(dump)["Paragraphs"]:
        name = paragraph["Items"][0]["Text"]
        ours[int(name[len("item"):])] = paragraph.get("Label")
    differences = [(n, ours.get(n), expected.get(n)) for n in range(item) if ours.get(n) != expected.get(n)]
    print("lists: %d, items: %d, labels read from the rendering: %d" % (len(lists), item, len(expected)))
    print("agree: %d of %d" % (item - len(differences), item))
    for n, a, b in differences[:20]:
        print("difference: item%d: ours %r, counters() %r" % (n, a, b))
    return 0 if not differences and len(expected) == item else 1


if __name__ == "__main__":
    sys.exit(main())
