#!/usr/bin/python3
"""Paragraph lines of `flow-render --paginate` against weasyprint on equal
pages: 300 paragraphs of generated words in Liberation Serif 11 pt with a
fixed leading of 14 pt, at six content widths from 200 to 468 pt, left
aligned and justified (25 paragraphs of each width and alignment, one
document per pair). The flow document comes from rich text, each paragraph
a "p" with its alignment and line height; weasyprint gets the same
paragraphs as HTML, with the paragraph spacing the flow layout gives them:
the rich-text paragraphs have space before and after 0, so a paragraph's
first line follows the one before it at the line pitch, in CSS
p { margin: 0 }, and, as the flow layout, no
widow or orphan control.

Both PDFs are read by `pdftotext -bbox-layout`; a line is the words of a
page that share a baseline (pdftotext's own lines split justified lines at
wide gaps). The words of the two are the same, so each line is the range of
word numbers it holds.

Counted: lines whose last word is the last word of a line of the other
layout (over the larger count of lines), baselines of the lines that start
and end alike (the word boxes' bottom less the face's descent, both on the
same page), and the pages of each document.

Passes when at least 97 % of lines end alike, every compared baseline is
within 0.5 pt and the page counts are equal.

Usage: paragraph-lines-figure.py FLOW_RENDER [--keep DIR]. Exit 0 when the
figure holds, 1 otherwise, 77 when weasyprint, pdftotext or the font is
missing (1 under CI=true).
"""
import html
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

WIDTHS = [200, 254, 307, 361, 414, 468]
ALIGNS = ["left", "justify"]
PER_DOCUMENT = 25
MARGIN = 36
PAGE_HEIGHT = 500
SIZE = 11
LEADING = 14
# Liberation Serif's descent below the baseline, as pdftotext places the
# bottom of a word box (hhea descender 434 of 2048 units).
DESCENT = 434 / 2048 * SIZE

WORD = re.compile(r'<page |<line |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>')


def skip(why):
    print("skipped: " + why)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)


def words_for(rng, count):
    letters = "etaoinshrdlucmfwypvbgkjqxz"
    weights = [12, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1]
    out = []
    for _ in range(count):
        n = min(max(int(rng.expovariate(1 / 5.0)) + 1, 1), 14)
        out.append("".join(rng.choices(letters, weights, k=n)))
    return out


def read_lines(path):
    """Pages of lines, each line (words left to right, bottom of its words)."""
    out = subprocess.run(["pdftotext", "-bbox-layout", path, "-"], capture_output=True, text=True, check=True).stdout
    pages = []
    for m in WORD.finditer(out):
        if m.group(0) == "<page ":
            pages.append({})
        elif m.group(0) != "<line ":
            bottom = float(m.group(4))
            key = round(bottom * 4)
            pages[-1].setdefault(key, []).append((float(m.group(1)), html.unescape(m.group(5)), bottom))
    lines = []
    for page in pages:
        lines.append([[[w[1] for w in sorted(words)], max(w[2] for w in words)] for _, words in sorted(page.items())])
    return lines


def line_ranges(pages):
    """(first word, last word, page, baseline) of each line, words counted over the document."""
    ranges = []
    n = 0
    for p, page in enumerate(pages):
        for words, bottom in page:
            if not words:
                continue
            ranges.append((n, n + len(words) - 1, p, bottom - DESCENT))
            n += len(words)
    return ranges, n


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    tool = sys.argv[1]
    keep = sys.argv[sys.argv.index("--keep") + 1] if "--keep" in sys.argv else None
    for t in ("weasyprint", "pdftotext", "fc-match"):
        if not shutil.which(t):
            skip(t + " is missing")
    family = subprocess.run(["fc-match", "-f", "%{family}", "Liberation Serif"], capture_output=True, text=True).stdout
    if "Liberation Serif" not in family:
        skip("Liberation Serif is not installed")
    rng = random.Random(300)
    work = keep or tempfile.mkdtemp(prefix="kzr-paragraph-lines-")
    os.makedirs(work, exist_ok=True)
    total_lines = ends_alike = compared = within = 0
    worst = 0.0
    page_problems = []
    paragraphs = 0
    try:
        for width in WIDTHS:
            for align in ALIGNS:
                paras = [" ".join(words_for(rng, rng.randint(20, 110))) for _ in range(PER_DOCUMENT)]
                paragraphs += len(paras)
                name = "w%d-%s" % (width, align)
                text = os.path.join(work, name + ".xhtml")
                with open(text, "w") as f:
                    f.write('<body xmlns="http://www.w3.org/1999/xhtml">')
                    for p in paras:
                        f.write('<p style="line-height: %gpt; text-align: %s">%s</p>' % (LEADING, align, html.escape(p)))
                    f.write("</body>\n")
                page_width = width + 2 * MARGIN
                ours = os.path.join(work, name + "-flow.pdf")
                css = "font-family: Liberation Serif; font-size: %gpt" % SIZE
                subprocess.run([tool, "--paginate", "--rich-text", "--default-style", css, "--page-size",
                                str(page_width), str(PAGE_HEIGHT), "--margins"] + [str(MARGIN)] * 4 +
                               ["-o", ours, text], check=True)
                source = os.path.join(work, name + ".html")
                with open(source, "w") as f:
                    f.write("<html><head><style>@page { size: %dpt %dpt; margin: %dpt } "
                            "body { margin: 0; font-family: 'Liberation Serif'; font-size: %gpt; line-height: %gpt; "
                            "text-align: %s } p { margin: 0; orphans: 1; widows: 1 }</style></head><body>\n" % (
                                page_width, PAGE_HEIGHT, MARGIN, SIZE, LEADING, align))
                    for p in paras:
                        f.write("<p>%s</p>\n" % html.escape(p))
                    f.write("</body></html>\n")
                theirs = os.path.join(work, name + "-ref.pdf")
                subprocess.run(["weasyprint", source, theirs], check=True, capture_output=True)
                a_pages, b_pages = read_lines(ours), read_lines(theirs)
                a, na = line_ranges(a_pages)
                b, nb = line_ranges(b_pages)
                if na != nb:
                    print("%s: %d words against %d" % (name, na, nb))
                if len(a_pages) != len(b_pages):
                    page_problems.append("%s: %d pages against %d" % (name, len(a_pages), len(b_pages)))
                b_ends = {r[1] for r in b}
                alike = sum(1 for r in a if r[1] in b_ends)
                total_lines += max(len(a), len(b))
                ends_alike += alike
                by_range = {(r[0], r[1]): r for r in b}
                doc_worst = 0.0
                for r in a:
                    other = by_range.get((r[0], r[1]))
                    if not other or other[2] != r[2]:
                        continue
                    compared += 1
                    d = abs(r[3] - other[3])
                    doc_worst = max(doc_worst, d)
                    if d <= 0.5:
                        within += 1
                worst = max(worst, doc_worst)
                print("%-14s lines %4d/%4d, ends alike %4d, pages %d/%d, worst baseline %.3f pt" % (
                    name, len(a), len(b), alike, len(a_pages), len(b_pages), doc_worst))
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    share = ends_alike / total_lines if total_lines else 0
    print("paragraphs %d, lines %d, ends alike %d (%.2f %%), baselines within 0.5 pt %d of %d (worst %.3f pt), "
          "documents with unequal pages %d" % (paragraphs, total_lines, ends_alike, 100 * share, within, compared,
                                               worst, len(page_problems)))
    for p in page_problems:
        print(p)
    return 0 if share >= 0.97 and within == compared and compared > 0 and not page_problems else 1


if __name__ == "__main__":
    sys.exit(main())
