#!/usr/bin/python3
# flow-render --paginate on a document of six sections, read back by
# pdftotext page by page (-f N -l N, word boxes):
#   1. two equal columns with odd and even headers, over two pages; its last
#      page balanced because
#   2. a continuous section follows, which starts below the taller column;
#   3. next page, with headers of its own, a first-page one among them;
#      its paragraphs have no style, their lines still make its first page;
#   4. odd page: page 6 is left empty, without header, the section starts on 7;
#   5. next column (current layout version): a new page;
#   6. next page, columns of weights 1 and 2 running right to left.
# Each fact that differs is one line; exit 0 when all hold, 77 without the
# tools.
#   flow-render-sections-figure.py FLOW_RENDER
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flow_render_pages import BOTTOM, LEFT, PAGE_H, PAGE_W, RIGHT, TOP, figure_main, paginate, para  # noqa: E402


def section(prefix, count, brk=None, columns=None, heads=None, rtl=False):
    s = {"1": 23}
    if brk:
        s["101"] = brk
    if columns:
        s["158"] = columns
    if rtl:
        s["94"] = True
    # Headers, then footers, in their written order: first, even, odd.
    order = {"175": 0, "177": 1, "176": 2, "178": 3, "180": 4, "179": 5}
    for key, text in sorted((heads or {}).items(), key=lambda item: order[item[0]]):
        s[key] = {"5": [para(text)]}
    s["5"] = [para("%s%02d" % (prefix, i)) for i in range(count)]
    return s


EQUAL = [{"38": 1, "67": 12}, {"38": 1}]
ONE_TWO = [{"38": 1, "67": 12}, {"38": 2}]
DOCUMENT = {"1": 8, "5": [
    section("alpha", 70, columns=EQUAL,
            heads={"176": "HeadOdd", "177": "HeadEven", "179": "FootOdd", "180": "FootEven"}),
    section("beta", 4, brk=4),
    section("gamma", 60, brk=1, heads={"175": "GammaFirst", "176": "GammaOdd", "177": "GammaEven"}),
    section("delta", 3, brk=2),
    section("eps", 3, brk=5),
    section("zeta", 40, brk=1, columns=ONE_TWO, rtl=True),
]}

def near(a, b, tolerance=0.05):
    return abs(a - b) <= tolerance


def check_all(tool, work, problems):
    def check(ok, text):
        if not ok:
            problems.append(text)

    words = paginate(tool, work, "sections", DOCUMENT)
    pages = len(words)
    check(pages == 9, "pages: %d, not 9" % pages)

    def on(page, prefix):
        return [w for w in words.get(page, []) if w[0].startswith(prefix)]

    # Headers and footers: one per page, by the page's parity (the section's
    # first page by its own), of the section on it.
    heads = {1: "HeadOdd", 2: "HeadEven", 3: "GammaFirst", 4: "GammaEven", 5: "GammaOdd"}
    feet = {1: "FootOdd", 2: "FootEven"}
    for page in range(1, 10):
        found = [w[0] for w in words.get(page, []) if w[0].startswith(("Head", "Gamma"))]
        check(found == ([heads[page]] if page in heads else []), "page %d headers: %s" % (page, found))
        check(all(w[2] < TOP for w in words.get(page, []) if w[0] in found), "page %d: header below the top" % page)
        found = [w for w in words.get(page, []) if w[0].startswith("Foot")]
        check([w[0] for w in found] == ([feet[page]] if page in feet else []),
              "page %d footers: %s" % (page, [w[0] for w in found]))
        check(all(w[3] > PAGE_H - BOTTOM for w in found), "page %d: footer above the bottom margin" % page)

    # Section 1: two columns of 124 pt at 20 and 156; 26 lines a column on
    # page 1, the rest balanced on page 2 (9 and 9).
    for page, first_rows in ((1, 26), (2, 9)):
        alpha = on(page, "alpha")
        left = [w for w in alpha if near(w[1], LEFT)]
        right = [w for w in alpha if near(w[1], LEFT + 124 + 12)]
        check(len(left) + len(right) == len(alpha), "page %d: alpha words off the columns" % page)
        check(len(left) == first_rows and len(right) == first_rows,
              "page %d columns: %d and %d lines, not %d each" % (page, len(left), len(right), first_rows))
        if left and right:
            check(near(left[-1][2], right[-1][2]), "page %d: columns end at %.2f and %.2f" %
                  (page, left[-1][2], right[-1][2]))
            check(right[0][0] == "alpha%02d" % (52 + first_rows if page == 2 else first_rows),
                  "page %d: right column starts with %s" % (page, right[0][0]))
    # Section 2 on the same page, below both columns, at the left margin.
    beta = on(2, "beta")
    check(len(beta) == 4, "page 2: %d beta lines, not 4" % len(beta))
    if beta and on(2, "alpha"):
        bottom = max(w[3] for w in on(2, "alpha"))
        check(beta[0][2] >= bottom - 0.05 and near(beta[0][1], LEFT),
              "beta starts at %.2f, %.2f; the columns end at %.2f" % (beta[0][1], beta[0][2], bottom))
    # Sections 3 to 5: where the page breaks put them.
    for page, prefix, lines in ((3, "gamma", 26), (4, "gamma", 26), (5, "gamma", 8), (7, "delta", 3), (8, "eps", 3)):
        found = on(page, prefix)
        check(len(found) == lines, "page %d: %d %s lines, not %d" % (page, len(found), prefix, lines))
        if found:
            check(near(found[0][2], TOP, 1.0), "page %d: %s starts at %.2f, not the top" % (page, prefix, found[0][2]))
    check(words.get(6) == [], "page 6 is not empty: %s" % [w[0] for w in words.get(6, [])])
    # Section 6: weights 1 and 2 share 248 pt (82.675 and 165.325); right to
    # left, column 0 against the right margin.
    zeta = on(9, "zeta")
    first = [w for w in zeta if near(w[1], PAGE_W - RIGHT - 82.675)]
    second = [w for w in zeta if near(w[1], LEFT)]
    check(len(first) + len(second) == 40 and len(first) == 26,
          "page 9 columns: %d and %d lines of %d, not 26 and 14" % (len(first), len(second), len(zeta)))
    if first:
        check(first[0][0] == "zeta00", "page 9: the right column starts with %s" % first[0][0])


if __name__ == "__main__":
    sys.exit(figure_main("flow-render-sections-figure.py", check_all))
