#!/usr/bin/python3
# flow-render --paginate on ninety one-word paragraphs with seven
# footnotes of two paragraphs each, in one column and in two, read back by
# pdftotext page by page (-f N -l N, word boxes). On every page:
#   - the body and the footnotes lie inside the margins, the footnotes below
#     all of the body;
#   - each footnote stands on the page of its reference;
#   - in two columns the body and the footnotes keep to the columns, and the
#     footnotes read down the first column, then down the second;
# and over the document every word is there once, in order. Each fact that
# differs is one line; exit 0 when all hold, 77 without the tools.
#   flow-render-footnotes-figure.py FLOW_RENDER
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from flow_render_pages import BOTTOM, LEFT, PAGE_H, TOP, figure_main, paginate, para  # noqa: E402

REFERENCES = (3, 10, 25, 30, 44, 45, 70)
PARAGRAPHS = 90


def document(columns):
    body = []
    for i in range(PARAGRAPHS):
        body.append(para("body%02d" % i))
        if i in REFERENCES:
            # A reference whose own content is the footnote's text.
            body.append({"1": 38, "5": [para("note%02d" % i), para("more%02d" % i)]})
    section = {"1": 23, "5": body}
    if columns:
        section["158"] = [{"38": 1, "67": 12}, {"38": 1}]
    return {"1": 8, "5": [section]}


def check_document(tool, work, columns, problems):
    name = "two columns" if columns else "one column"
    words_by_page = paginate(tool, work, "notes%d" % columns, document(columns))

    def check(ok, text):
        if not ok:
            problems.append("%s: %s" % (name, text))

    column_x = [LEFT, LEFT + 124 + 12] if columns else [LEFT]
    body_order, note_order, page_of = [], [], {}
    for page, words in sorted(words_by_page.items()):
        body = [w for w in words if w[0].startswith("body")]
        notes = [w for w in words if w[0].startswith(("note", "more"))]
        check(len(body) + len(notes) == len(words), "page %d: words of neither kind" % page)
        for w in words:
            page_of[w[0]] = page
            check(w[2] >= TOP - 0.5 and w[3] <= PAGE_H - BOTTOM + 0.5, "page %d: %s outside the margins" % (page, w[0]))
            check(any(abs(w[1] - x) < 0.05 for x in column_x), "page %d: %s at x %.2f" % (page, w[0], w[1]))
        if body and notes:
            check(min(w[2] for w in notes) >= max(w[3] for w in body) - 0.05,
                  "page %d: footnotes reach into the body" % page)
        # Reading order: down each column in turn.
        by_column = lambda w: (min(range(len(column_x)), key=lambda i: abs(w[1] - column_x[i])), w[2])
        body_order += [w[0] for w in sorted(body, key=by_column)]
        note_order += [w[0] for w in sorted(notes, key=by_column)]
    check(body_order == ["body%02d" % i for i in range(PARAGRAPHS)], "body words lost or out of order: %s" % body_order)
    expected_notes = [w % i for i in REFERENCES for w in ("note%02d", "more%02d")]
    check(note_order == expected_notes, "footnotes lost or out of order: %s" % note_order)
    for i in REFERENCES:
        ref, note = page_of.get("body%02d" % i), page_of.get("note%02d" % i)
        check(ref == note, "the footnote of body%02d is on page %s, its reference on page %s" % (i, note, ref))


def check_all(tool, work, problems):
    for columns in (False, True):
        check_document(tool, work, columns, problems)


if __name__ == "__main__":
    sys.exit(figure_main("flow-render-footnotes-figure.py", check_all))
