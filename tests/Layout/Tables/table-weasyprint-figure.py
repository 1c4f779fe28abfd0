#!/usr/bin/python3
"""A long table paginated by `flow-render --paginate` against weasyprint on
the same content: 300 rows of 5 columns of fixed widths, 2 header rows
repeated on every page, every seventh row three lines high and kept
together, and every fifth row starting a cell of column 1 merged over three
rows (several of them across a page end). Both sides get the same page,
margins, column widths, font (Liberation Serif 10 pt), cell padding and
0.5 pt cell borders; the flow document is the properties JSON form, the
peer's input HTML with table-layout fixed and collapsed borders.

Both PDFs are read by `pdftotext -bbox` (words) and `mutool trace` (the
vertical rules: stroked segments, or filled rectangles narrower than 2 pt).

Checked on our side: each body cell's text once, in row order and inside
its own column, both header rows on every page, no kept row over two pages. Against the peer:
page count within 1, the page of each row alike for at least 95 % of rows,
on every page as many column rules as the peer's, each within 0.5 pt of one
of them.

Usage: table-weasyprint-figure.py FLOW_RENDER [--keep DIR]. Exit 0 when the
figures hold, 1 otherwise, 77 when weasyprint, pdftotext, mutool or the font
is missing (1 under CI=true).
"""
import html
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_figures import figure_main, skip  # noqa: E402

ROWS = 300
HEADERS = 2
WIDTHS = [60, 90, 120, 90, 80]
PAGE_W, PAGE_H, MARGIN = 500, 700, 36
FONT, SIZE = "Liberation Serif", 10
PAD_X, PAD_Y = 2, 1
BORDER = 0.5
KEEP_EVERY = 7
MERGE_EVERY, MERGE_ROWS, MERGE_COLUMN = 5, 3, 1

WORD = re.compile(r'<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>')
NUMBERS = re.compile(r'([a-z]+)="([-0-9. ]+)"')


def is_kept(r):
    return r % KEEP_EVERY == 3


def merge_start(r):
    """True when row r starts a merged cell (its rows stay within the table)."""
    return r % MERGE_EVERY == 1 and r + MERGE_ROWS <= ROWS


def covered(r, c):
    """True when (row, column) lies under a merged cell begun above it."""
    return c == MERGE_COLUMN and any(merge_start(r - k) for k in range(1, MERGE_ROWS))


def cell_lines(r, c):
    """The lines of body cell (r, c): one, or three in column 4 of a kept row."""
    base = "r%03dc%d" % (r, c)
    if is_kept(r) and c == 4:
        return [base, base + "x", base + "y"]
    return [base]


def table_description():
    """Rows of cells: (text lines, vertical span), None for a covered place."""
    rows = [[(["h%dc%d" % (h, c)], 1) for c in range(len(WIDTHS))] for h in range(HEADERS)]
    for r in range(ROWS):
        row = []
        for c in range(len(WIDTHS)):
            if covered(r, c):
                row.append(None)
            else:
                row.append((cell_lines(r, c), MERGE_ROWS if merge_start(r) and c == MERGE_COLUMN else 1))
        rows.append(row)
    return rows


def flow_document(rows):
    units = lambda points: int(round(points * 40))
    border = {"102": units(BORDER), "23": 0xFF000000}
    text_style = {"28": FONT, "34": SIZE}
    table_rows = []
    for y, row in enumerate(rows):
        cells = []
        for x, cell in enumerate(row):
            if cell is None:
                continue
            lines, span = cell
            made = {"1": 15, "156": y, "157": x,
                    "40": {"11": units(PAD_X), "12": units(PAD_Y), "13": units(PAD_X), "14": units(PAD_Y)},
                    "81": {"11": border, "12": border, "13": border, "14": border},
                    "5": [{"1": 14, "5": [{"1": 7, "4": line, "3": text_style}]} for line in lines]}
            if span > 1:
                made["155"] = span
            cells.append(made)
        flags = 0
        if y < HEADERS:
            flags |= (1 << 1) | (1 << 5)  # repeated header, header row
        elif is_kept(y - HEADERS):
            flags |= 1 << 2
        made_row = {"1": 17, "5": cells}
        if flags:
            made_row["147"] = flags
        table_rows.append(made_row)
    table = {"1": 16, "143": len(WIDTHS), "145": [units(w) for w in WIDTHS], "5": table_rows}
    return {"1": 8, "5": [{"1": 23, "5": [table]}]}


def peer_html(rows):
    out = ["<html><head><style>@page { size: %dpt %dpt; margin: %dpt } body { margin: 0; font-family: '%s'; "
           "font-size: %gpt } table { border-collapse: collapse; table-layout: fixed; width: %gpt } "
           "td { border: %gpt solid black; padding: %gpt %gpt; vertical-align: top } td div { margin: 0 } "
           "tr.kept { break-inside: avoid }</style></head><body><table><colgroup>" % (
               PAGE_W, PAGE_H, MARGIN, FONT, SIZE, sum(WIDTHS), BORDER, PAD_Y, PAD_X)]
    out += ['<col style="width: %gpt">' % w for w in WIDTHS]
    out.append("</colgroup>")
    for y, row in enumerate(rows):
        if y == 0:
            out.append("<thead>")
        if y == HEADERS:
            out.append("</thead><tbody>")
        kept = y >= HEADERS and is_kept(y - HEADERS)
        out.append('<tr class="kept">' if kept else "<tr>")
        for cell in row:
            if cell is None:
                continue
            lines, span = cell
            cell_html = "".join("<div>%s</div>" % html.escape(line) for line in lines)
            out.append('<td rowspan="%d">%s</td>' % (span, cell_html) if span > 1 else "<td>%s</td>" % cell_html)
        out.append("</tr>")
    out.append("</tbody></table></body></html>\n")
    return "\n".join(out)


def read_words(pdf):
    """Per page, the words (text, xMin, yMin) in reading order of the boxes."""
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
    pages = []
    for m in WORD.finditer(out):
        if m.group(0) == "<page ":
            pages.append([])
        else:
            pages[-1].append((html.unescape(m.group(5)), float(m.group(1)), float(m.group(2))))
    return pages


def transform(matrix, x, y):
    a, b, c, d, e, f = matrix
    return a * x + c * y + e, b * x + d * y + f


def vertical_rules(pdf, page=1):
    """The x of each vertical rule of a page (points from the left), sorted, merged within 0.1 pt."""
    out = subprocess.run(["mutool", "trace", pdf, str(page)], capture_output=True, text=True, check=True).stdout
    xs = []
    kind, matrix, points = None, None, []

    def finish():
        if kind == "stroke":
            # Each moveto starts a segment; a segment of one x is a rule.
            for start, end in zip(points, points[1:]):
                if end[2] == "lineto" and abs(start[0] - end[0]) < 0.01 and abs(start[1] - end[1]) > 2:
                    xs.append(start[0])
        elif kind == "fill" and points:
            left = min(p[0] for p in points)
            right = max(p[0] for p in points)
            top = min(p[1] for p in points)
            bottom = max(p[1] for p in points)
            if right - left < 2 and bottom - top > 2:
                xs.append((left + right) / 2)

    for line in out.splitlines():
        s = line.strip()
        if s.startswith("<stroke_path") or s.startswith("<fill_path"):
            kind = "stroke" if s.startswith("<stroke_path") else "fill"
            attrs = dict(NUMBERS.findall(s))
            matrix = [float(v) for v in attrs.get("transform", "1 0 0 1 0 0").split()]
            points = []
        elif s.startswith("</stroke_path") or s.startswith("</fill_path"):
            finish()
            kind = None
        elif kind and (s.startswith("<moveto") or s.startswith("<lineto")):
            attrs = dict(NUMBERS.findall(s))
            x, y = transform(matrix, float(attrs["x"]), float(attrs["y"]))
            points.append((x, y, "moveto" if s.startswith("<moveto") else "lineto"))
    merged = []
    for x in sorted(xs):
        if not merged or x - merged[-1] > 0.1:
            merged.append(x)
    return merged


def row_pages(pages, rows):
    """The page (from 1) of each body row's first word, None when absent."""
    where = {}
    for p, words in enumerate(pages, 1):
        for text, _, _ in words:
            where.setdefault(text, p)
    out = []
    for y in range(HEADERS, len(rows)):
        first = next(cell[0][0] for cell in rows[y] if cell is not None)
        out.append(where.get(first))
    return out


def own_checks(pages, rows, problems):
    """Our side: body texts once and in order, headers on every page, kept rows whole."""
    headers = {"h%dc%d" % (h, c) for h in range(HEADERS) for c in range(len(WIDTHS))}
    expected = [line for row in rows[HEADERS:] for cell in row if cell is not None for line in cell[0]]
    # Reading order: page, then the rows of the table top to bottom, cells left to right.
    order = {text: i for i, text in enumerate(expected)}
    seen = []
    bad_headers = []
    for p, words in enumerate(pages, 1):
        on_page = [w[0] for w in words]
        if any(on_page.count(h) != 1 for h in headers):
            bad_headers.append(p)
        body = [w for w in words if w[0] not in headers]
        seen += [w[0] for w in sorted(body, key=lambda w: order.get(w[0], -1))]
    if bad_headers:
        problems.append("%d pages without both header rows once, first %s" % (
            len(bad_headers), " ".join(map(str, bad_headers[:6]))))
    extra = [t for t in seen if t not in order]
    if extra:
        problems.append("words that are no cell's: %s" % " ".join(extra[:6]))
    counts = {}
    for t in seen:
        counts[t] = counts.get(t, 0) + 1
    lost = [t for t in expected if counts.get(t, 0) == 0]
    twice = [t for t in expected if counts.get(t, 0) > 1]
    if lost:
        problems.append("%d cell lines lost: %s" % (len(lost), " ".join(lost[:6])))
    if twice:
        problems.append("%d cell lines more than once: %s" % (len(twice), " ".join(twice[:6])))
    ranks = [order[t] for t in seen if t in order]
    if ranks != sorted(ranks):
        problems.append("cell lines out of order across pages")
    # Each line in its own column, which a cell pushed aside by a lost merge is not.
    column_of = {line: x for row in rows for x, cell in enumerate(row) if cell is not None for line in cell[0]}
    edges = [MARGIN + sum(WIDTHS[:x]) for x in range(len(WIDTHS) + 1)]
    astray = sorted({w[0] for words in pages for w in words
                     if w[0] in column_of and not edges[column_of[w[0]]] <= w[1] < edges[column_of[w[0]] + 1]})
    if astray:
        problems.append("%d cell lines outside their column: %s" % (len(astray), " ".join(astray[:6])))
    split = 0
    page_of = {}
    for p, words in enumerate(pages, 1):
        for w in words:
            page_of.setdefault(w[0], set()).add(p)
    for y in range(HEADERS, len(rows)):
        if not is_kept(y - HEADERS):
            continue
        spread = set()
        for cell in rows[y]:
            if cell is not None:
                for line in cell[0]:
                    spread |= page_of.get(line, set())
        if len(spread) > 1:
            split += 1
    if split:
        problems.append("%d kept rows over two pages" % split)
    # Merged cells whose rows run over a page end.
    across = 0
    for y in range(HEADERS, len(rows)):
        if merge_start(y - HEADERS):
            spread = set()
            for k in range(MERGE_ROWS):
                spread |= page_of.get(rows[y + k][0][0][0], set())
            across += len(spread) > 1
    return len(expected) - len(lost), len(expected), split, len(astray), across


def check_all(tool, work, problems):
    family = subprocess.run(["fc-match", "-f", "%{family}", FONT], capture_output=True, text=True).stdout
    if FONT not in family:
        skip(FONT + " is not installed")
    rows = table_description()
    source = os.path.join(work, "table.json")
    with open(source, "w") as f:
        json.dump(flow_document(rows), f)
    ours = os.path.join(work, "table-flow.pdf")
    subprocess.run([tool, "--paginate", "--page-size", str(PAGE_W), str(PAGE_H), "--margins"] +
                   [str(MARGIN)] * 4 + ["-o", ours, source], check=True)
    page_html = os.path.join(work, "table.html")
    with open(page_html, "w") as f:
        f.write(peer_html(rows))
    theirs = os.path.join(work, "table-ref.pdf")
    subprocess.run(["weasyprint", page_html, theirs], check=True, capture_output=True)

    a, b = read_words(ours), read_words(theirs)
    found, lines, split, astray, across = own_checks(a, rows, problems)
    peer_problems = []
    peer_found, _, peer_split, peer_astray, peer_across = own_checks(b, rows, peer_problems)
    if abs(len(a) - len(b)) > 1:
        problems.append("pages %d against %d" % (len(a), len(b)))
    pa, pb = row_pages(a, rows), row_pages(b, rows)
    alike = sum(1 for x, y in zip(pa, pb) if x is not None and x == y)
    share = alike / len(pa)
    if share < 0.95:
        problems.append("rows on the peer's page %.1f %%, below 95 %%" % (100 * share))
    # The rules of every page both have, each of ours near one of theirs.
    rule_pages = worst = 0
    for page in range(1, min(len(a), len(b)) + 1):
        ra, rb = vertical_rules(ours, page), vertical_rules(theirs, page)
        gaps = [min(abs(x - y) for y in rb) for x in ra] if rb else [float("inf")] * len(ra)
        worst = max([worst] + gaps)
        if len(ra) == len(rb) and ra and max(gaps) <= 0.5:
            rule_pages += 1
        elif len(problems) < 20:
            problems.append("page %d column rules %s against %s" % (
                page, " ".join("%.2f" % x for x in ra), " ".join("%.2f" % x for x in rb)))
    merges = sum(1 for r in range(ROWS) if merge_start(r))
    print("rows %d, cell lines %d/%d found (peer %d), outside their column %d (peer %d), "
          "kept rows split %d (peer %d), merges %d, across a page end %d (peer %d), pages %d/%d, "
          "rows on the peer's page %d/%d (%.1f %%), pages with the peer's column rules %d/%d (worst %.3f pt)" % (
              ROWS, found, lines, peer_found, astray, peer_astray, split, peer_split, merges, across,
              peer_across, len(a), len(b), alike, len(pa), 100 * share, rule_pages, min(len(a), len(b)), worst))
    for line in peer_problems:
        print("peer: " + line)


if __name__ == "__main__":
    sys.exit(figure_main(__doc__, ("weasyprint", "pdftotext", "mutool", "fc-match"), "kzr-table-figure-", check_all))
