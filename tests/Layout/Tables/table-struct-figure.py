#!/usr/bin/python3
"""The structure tree of a table over three pages, as `pdfinfo -struct-text`
reads it from `flow-render --paginate`: a table of one header row and 44
body rows of 3 columns (the header row's cells are header cells) on pages
of 300 x 260 pt, where 15 body rows fill a page.

Checked: three pages; one Table element in the whole document; one TR per
row, in row order; in each TR one cell element per column, TH for the
header row and TD for the others, holding its cell's text and nothing else.

Then a second table of 30 rows whose header row repeats on the next page,
with a cell merged over two columns, one over two rows, a spacer cell and
a row short of a cell: the header is drawn on both pages but read once (the
repeat is an artifact); one TR per row; every TR one cell element per
column (empty ones where a merge covers a column, for the spacer and the
missing cell), the merged cells' texts in the rows that hold them.

Usage: table-struct-figure.py FLOW_RENDER [--keep DIR]. Exit 0 when it all
holds, 1 otherwise, 77 when pdfinfo or pdftotext is missing (1 under
CI=true).
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_figures import figure_main  # noqa: E402

COLUMNS = 3
BODY_ROWS = 44
PAGE_W, PAGE_H, MARGIN = 300, 260, 20
PAGES = 3
QUOTED = re.compile(r'^"(.*)"$')


def cell_text(y, x):
    return "h%d" % x if y == 0 else "r%02dc%d" % (y - 1, x)


def flow_document():
    border = {"102": 20, "23": 0xFF000000}
    rows = []
    for y in range(BODY_ROWS + 1):
        cells = [{"1": 15, "81": {"11": border, "12": border, "13": border, "14": border},
                  "5": [{"1": 14, "5": [{"1": 7, "4": cell_text(y, x)}]}]} for x in range(COLUMNS)]
        row = {"1": 17, "5": cells}
        if y == 0:
            row["147"] = 1 << 5  # header row: its cells are header cells
        rows.append(row)
    table = {"1": 16, "143": COLUMNS, "145": [3200] * COLUMNS, "5": rows}
    return {"1": 8, "5": [{"1": 23, "5": [table]}]}


MERGED_ROWS = 30
H_MERGE, V_MERGE, SPACER, SHORT = 5, 7, 10, 3  # rows: columns 1-2, rows 7-8 at column 0, column 1, no column 2


def merged_text(y, x):
    return "h%d" % x if y == 0 else "m%02dc%d" % (y, x)


def merged_document():
    """The second table and, per row, the texts its cell elements hold in
    column order ("" for an empty element)."""
    border = {"102": 20, "23": 0xFF000000}
    rows, expected = [], []
    for y in range(MERGED_ROWS):
        cells, want = [], []
        for x in range(COLUMNS):
            covered = (y == H_MERGE and x == 2) or (y == V_MERGE + 1 and x == 0)
            if covered or (y == SHORT and x == 2):
                want.append("")
                continue
            cell = {"1": 15, "81": {"11": border, "12": border, "13": border, "14": border},
                    "5": [{"1": 14, "5": [{"1": 7, "4": merged_text(y, x)}]}]}
            if y == H_MERGE and x == 1:
                cell["154"] = 2
            if y == V_MERGE and x == 0:
                cell["155"] = 2
            if y == SPACER and x == 1:
                cell["148"] = True
            cells.append(cell)
            # A merge over rows is laid out, and tagged, in its last row.
            want.append("" if (y == V_MERGE and x == 0) or (y == SPACER and x == 1) else merged_text(y, x))
        if y == V_MERGE + 1:
            want[0] = merged_text(V_MERGE, 0)
        row = {"1": 17, "5": cells}
        if y == 0:
            row["147"] = (1 << 1) | (1 << 5)  # repeated header, header row
        rows.append(row)
        expected.append(want)
    table = {"1": 16, "143": COLUMNS, "145": [3200] * COLUMNS, "5": rows}
    return {"1": 8, "5": [{"1": 23, "5": [table]}]}, expected


def check_merged(tool, work, problems):
    document, expected = merged_document()
    source = os.path.join(work, "merged.json")
    pdf = os.path.join(work, "merged.pdf")
    with open(source, "w") as f:
        json.dump(document, f)
    subprocess.run([tool, "--paginate", "--page-size", str(PAGE_W), str(PAGE_H), "--margins"] + [str(MARGIN)] * 4 +
                   ["-o", pdf, source], check=True)
    pages = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                           check=True).stdout.split("\f")
    drawn = sum(1 for page in pages if re.search(r"^h0\s+h1\s+h2\s*$", page, re.M))
    if drawn < 2:
        problems.append("the header row is drawn on %d pages, not on each of the 2" % drawn)
    tree = struct_tree(pdf)
    read = sum(t == "h0" for n in walk(tree) for t in n[2])
    if read != 1:
        problems.append("the header's first cell is read %d times, not once" % read)
    rows = [n for n in walk(tree) if n[0] == "TR"]
    if len(rows) != MERGED_ROWS:
        problems.append("merged table: %d TR elements, not %d" % (len(rows), MERGED_ROWS))
    right, wrong = 0, []
    for y, row in enumerate(rows[:MERGED_ROWS]):
        # A cell with attributes is listed as "TD:".
        got = [all_text(n) for n in row[1] if n[0].rstrip(":") in ("TD", "TH")]
        if got == expected[y]:
            right += 1
        else:
            wrong.append("row %d: %s, not %s" % (y, got, expected[y]))
    if wrong:
        problems.append("%d merged-table rows whose cell elements differ, first: %s" % (len(wrong), wrong[0]))
    print("merged table: header drawn on %d pages and read %d time(s), TR %d/%d, rows with one cell element per "
          "column %d/%d" % (drawn, read, len(rows), MERGED_ROWS, right, MERGED_ROWS))


def struct_tree(pdf):
    """The tree of pdfinfo -struct-text: nodes [name, children, texts]."""
    out = subprocess.run(["pdfinfo", "-struct-text", pdf], capture_output=True, text=True, check=True).stdout
    root = ["", [], []]
    stack = [(-1, root)]
    for line in out.splitlines():
        if not line.strip():
            continue
        depth = len(line) - len(line.lstrip(" "))
        text = line.strip()
        while stack[-1][0] >= depth:
            stack.pop()
        parent = stack[-1][1]
        quoted = QUOTED.match(text)
        if quoted:
            parent[2].append(quoted.group(1))
            continue
        node = [re.sub(r" \((block|inline)\)$", "", text), [], []]
        parent[1].append(node)
        stack.append((depth, node))
    return root


def walk(node):
    yield node
    for child in node[1]:
        yield from walk(child)


def all_text(node):
    return "".join(t for n in walk(node) for t in n[2]).strip()


def check_all(tool, work, problems):
    source = os.path.join(work, "table.json")
    pdf = os.path.join(work, "table.pdf")
    with open(source, "w") as f:
        json.dump(flow_document(), f)
    subprocess.run([tool, "--paginate", "--page-size", str(PAGE_W), str(PAGE_H), "--margins"] + [str(MARGIN)] * 4 +
                   ["-o", pdf, source], check=True)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    if pages != PAGES:
        problems.append("pages %d, not %d" % (pages, PAGES))
    tree = struct_tree(pdf)
    tables = [n for n in walk(tree) if n[0] == "Table"]
    if len(tables) != 1:
        problems.append("%d Table elements, not 1" % len(tables))
    rows = [n for t in tables for n in walk(t) if n[0] == "TR"]
    if len(rows) != BODY_ROWS + 1:
        problems.append("%d TR elements, not %d" % (len(rows), BODY_ROWS + 1))
    cells_right = headers = 0
    wrong = []
    for y, row in enumerate(rows[:BODY_ROWS + 1]):
        cells = [n for n in row[1] if n[0] in ("TD", "TH")]
        got = [(n[0], all_text(n)) for n in cells]
        want = [("TH" if y == 0 else "TD", cell_text(y, x)) for x in range(COLUMNS)]
        for g, w in zip(got, want):
            if g == w:
                cells_right += 1
                headers += g[0] == "TH"
        if got != want:
            wrong.append("row %d: %s" % (y, " ".join("%s %s" % g for g in got) or "no cell elements"))
    total = (BODY_ROWS + 1) * COLUMNS
    if wrong:
        problems.append("%d rows whose cell elements differ, first: %s" % (len(wrong), wrong[0]))
    print("pages %d, Table elements %d, TR %d/%d, cells with their text %d/%d, TH %d/%d" % (
        pages, len(tables), len(rows), BODY_ROWS + 1, cells_right, total, headers, COLUMNS))
    check_merged(tool, work, problems)


if __name__ == "__main__":
    sys.exit(figure_main(__doc__, ("pdfinfo", "pdftotext"), "kzr-table-struct-", check_all))
