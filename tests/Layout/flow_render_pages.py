# What the flow-render page figures share: the page and its margins, a
# properties-JSON document paginated by flow-render, and its words read back
# page by page by pdftotext.
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

PAGE_W, PAGE_H = 300, 400
LEFT, TOP, RIGHT, BOTTOM = 20, 40, 20, 20

WORD = re.compile(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>')


def para(text):
    """A paragraph of one text run, without a style of its own."""
    return {"1": 14, "5": [{"1": 7, "4": text}]}


def missing_tools():
    """None when pdftotext and pdfinfo are there, else the exit status."""
    for tool in ("pdftotext", "pdfinfo"):
        if not shutil.which(tool):
            print("missing: " + tool, file=sys.stderr)
            return 1 if os.environ.get("CI") == "true" else 77
    return None


def page_words(pdf, page):
    """The words of one page: (text, xMin, yMin, yMax), in points from the top left."""
    out = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-bbox", pdf, "-"],
                         check=True, capture_output=True, text=True).stdout
    return [(m.group(5), float(m.group(1)), float(m.group(2)), float(m.group(4))) for m in WORD.finditer(out)]


def paginate(tool, work, name, document):
    """The document laid out on the figures' pages: {page number: words}."""
    source = os.path.join(work, name + ".json")
    pdf = os.path.join(work, name + ".pdf")
    with open(source, "w") as f:
        json.dump(document, f)
    subprocess.run([tool, "--paginate", "--page-size", str(PAGE_W), str(PAGE_H), "--margins", str(LEFT), str(TOP),
                    str(RIGHT), str(BOTTOM), "-o", pdf, source], check=True)
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    return {page: page_words(pdf, page) for page in range(1, pages + 1)}


def figure_main(script, check_all):
    """A figure's main: check_all(tool, work, problems) in a scratch folder,
    then one line a problem; exit 0 when there is none, 77 without the tools."""
    if len(sys.argv) != 2:
        print("usage: %s FLOW_RENDER" % script, file=sys.stderr)
        return 2
    missing = missing_tools()
    if missing is not None:
        return missing
    problems = []
    with tempfile.TemporaryDirectory() as work:
        check_all(sys.argv[1], work, problems)
    for line in problems:
        print(line)
    return 1 if problems else 0
