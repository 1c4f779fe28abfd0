#!/usr/bin/env python3
"""Ruled tables of the corpus pages, found from their drawing, written as
recognised-zone JSON for text-dump --zones.

The page's vector drawing comes from mutool trace (an independent reader):
every stroke_path and fill_path with its transform, in MuPDF's page space
(origin at the top-left corner of the displayed page box, y down, one unit a
point), which is the frame the recogniser JSON uses.

Rulings:
  - each straight segment of a stroked path (closing segments included) that
    is horizontal or vertical within 0.5 pt over its length;
  - each filled subpath that is an axis-aligned rectangle at most 3 pt thick
    and at least 3 pt long: a ruling along its middle.
  Strokes and fills painted white, pattern tiles, clip paths and curves do
  not count.
Collinear rulings (positions within 1 pt) are joined where they overlap or
leave a gap under 3 pt (dashes). A horizontal and a vertical ruling meet
when each reaches the other within 2.5 pt. A cell is the smallest rectangle
whose four corners are meeting points and whose four sides lie on rulings;
cells that share a corner form one table. The table's grid lines are the
distinct cell sides; a table is kept when it has at least 2 rows and 2
columns of grid and at least 2 of its cells hold a word of pdftotext
-bbox-layout -cropbox (a word counts for the cell holding its box centre);
grids without text (chart grids, graph paper) are listed apart in grids.tsv.
A kept grid is a "figure" when 4 or more slanted segments or curves are
drawn inside it (plots, diagrams), else a "table" when at least half of its
cells hold text, else "sparse" (form boxes, mostly empty). All kept grids go
into the JSON.

Output, in the folder given by --out:
  zones/<file>.p<N>.json   one per page with tables: the JSON array of
                           {"type": "table", "rect", "confidence": 1.0,
                           "cells": [{"rect", "rowStart", "rowEnd",
                           "columnStart", "columnEnd"}], "rowSeparators",
                           "columnSeparators"}
  tables.tsv               one line per grid with text: file, page, table
                           (its index in the page's JSON), kind, rows,
                           columns, cells, cells with text, slanted
                           segments inside, rect, page size
  grids.tsv                the same for the grids left out
  status.tsv               per file: the mutool run's status and counts

  tables-find.py [--corpus DIR] [--out DIR] [-j N] [--only SUBSTR]
"""
import argparse, bisect, concurrent.futures, html, json, os, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from textref import default_corpus, password_bytes, read_manifest, run  # limits per tool run there

STRAIGHT = 0.5              # a segment is horizontal/vertical within this
THIN = 3.0                  # a filled rectangle this thin is a ruling
MIN_LEN = 3.0               # shorter rulings are ignored
SNAP = 1.0                  # collinear rulings within this share a position
JOIN = 3.0                  # gaps under this are joined (dashed lines)
MEET = 2.5                  # rulings meet when they reach within this
OBLIQUE_FIGURE = 4          # slanted segments or curves inside: a figure
TABLE_SHARE = 0.5           # share of cells with text of a table; below: sparse
MAX_RULINGS = 20000         # per direction and page, and
MAX_CORNER_TESTS = 5000000  # corner tests of the cell search per page:
                            # beyond either the page is reported as too
                            # dense and skipped


def cache_name(rel):
    return rel.replace('/', '__')


def passwords(rec):
    return [p for p in (rec.get('password', ''), rec.get('ref_password', '')) if p]


# ---------------------------------------------------------------- drawing

ATTR = re.compile(r'(\w+)="([^"]*)"')
WHITE = {'1', '1 1 1', '0 0 0 0'}


def attrs(tag):
    return {k: v for k, v in ATTR.findall(tag)}


def matrix(text):
    try:
        m = [float(v) for v in text.split()]
        return m if len(m) == 6 else [1, 0, 0, 1, 0, 0]
    except ValueError:
        return [1, 0, 0, 1, 0, 0]


def apply(m, x, y):
    return (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])


def is_white(a):
    cs = a.get('colorspace', '')
    c = a.get('color', '').strip()
    if cs == 'DeviceCMYK':
        return c in ('0 0 0 0', '0')
    return c in WHITE


class Page:
    def __init__(self, number, box):
        self.number = number
        self.box = box          # x0 y0 x1 y1 of the displayed page
        self.h = []             # (y, x1, x2)
        self.v = []             # (x, y1, y2)
        self.oblique = []       # midpoints of slanted segments and curves


def add_segment(page, p, q):
    (x1, y1), (x2, y2) = p, q
    dx, dy = abs(x2 - x1), abs(y2 - y1)
    if dy <= STRAIGHT and dx >= MIN_LEN:
        page.h.append(((y1 + y2) / 2, min(x1, x2), max(x1, x2)))
    elif dx <= STRAIGHT and dy >= MIN_LEN:
        page.v.append(((x1 + x2) / 2, min(y1, y2), max(y1, y2)))
    elif dx > STRAIGHT and dy > STRAIGHT:
        page.oblique.append(((x1 + x2) / 2, (y1 + y2) / 2))


def add_stroke(page, subpaths):
    for pts, closed in subpaths:
        for a, b in zip(pts, pts[1:]):
            if a is not None and b is not None:
                add_segment(page, a, b)
        if closed and len(pts) > 2 and pts[0] is not None and pts[-1] is not None:
            add_segment(page, pts[-1], pts[0])


def add_fill(page, subpaths):
    for pts, _ in subpaths:
        if any(p is None for p in pts):
            page.oblique.extend(p for p in pts if p is not None)
            continue
        if len(pts) == 5 and abs(pts[0][0] - pts[4][0]) < 1e-6 and abs(pts[0][1] - pts[4][1]) < 1e-6:
            pts = pts[:4]
        slanted = [((a[0] + b[0]) / 2, (a[1] + b[1]) / 2) for a, b in zip(pts, pts[1:] + pts[:1])
                   if abs(a[0] - b[0]) > STRAIGHT and abs(a[1] - b[1]) > STRAIGHT]
        if slanted:
            page.oblique.extend(slanted)
            continue
        if len(pts) != 4:
            continue
        xs = sorted({round(p[0], 3) for p in pts})
        ys = sorted({round(p[1], 3) for p in pts})
        if len(xs) > 2 or len(ys) > 2:
            continue
        w, h = xs[-1] - xs[0], ys[-1] - ys[0]
        if h <= THIN and w >= MIN_LEN and w > h:
            page.h.append(((ys[0] + ys[-1]) / 2, xs[0], xs[-1]))
        elif w <= THIN and h >= MIN_LEN and h > w:
            page.v.append(((xs[0] + xs[-1]) / 2, ys[0], ys[-1]))


NUM = re.compile(r'(\w+)="([-0-9.eE+]+)"')


def trace_pages(data):
    """Pages of mutool trace with their horizontal and vertical rulings."""
    pages = []
    page = None
    path_kind = None    # 'stroke' / 'fill' while inside a path element
    path_m = None
    subpaths = []
    tile = 0
    for raw in data.split(b'\n'):
        s = raw.lstrip()
        if not s.startswith(b'<') or s.startswith(b'<g '):
            continue
        line = s.decode('utf-8', 'replace')
        if line.startswith('<page '):
            a = attrs(line)
            try:
                box = [float(v) for v in a.get('mediabox', '0 0 0 0').split()]
            except ValueError:
                box = [0, 0, 0, 0]
            page = Page(int(a.get('number', len(pages) + 1)), box)
            pages.append(page)
            tile = 0
        elif line.startswith('<tile') and not line.startswith('<tile/>'):
            tile += 1
        elif line.startswith('</tile'):
            tile = max(0, tile - 1)
        elif line.startswith('<stroke_path ') or line.startswith('<fill_path '):
            a = attrs(line)
            kind = 'stroke' if line.startswith('<stroke') else 'fill'
            path_kind = None if (tile or is_white(a) or page is None) else kind
            path_m = matrix(a.get('transform', '1 0 0 1 0 0'))
            subpaths = []
        elif path_kind and line.startswith('<moveto '):
            a = dict(NUM.findall(line))
            subpaths.append(([apply(path_m, float(a['x']), float(a['y']))], False))
        elif path_kind and line.startswith('<lineto '):
            a = dict(NUM.findall(line))
            if subpaths:
                subpaths[-1][0].append(apply(path_m, float(a['x']), float(a['y'])))
        elif path_kind and line.startswith('<curveto '):
            # A curve breaks the run of straight segments; its end point
            # starts the next one.
            a = dict(NUM.findall(line))
            if subpaths and 'x3' in a:
                page.oblique.append(apply(path_m, float(a['x1']), float(a['y1'])))
                subpaths[-1][0].append(None)
                subpaths[-1][0].append(apply(path_m, float(a['x3']), float(a['y3'])))
        elif path_kind and line.startswith('<closepath'):
            if subpaths:
                pts, _ = subpaths[-1]
                subpaths[-1] = (pts, True)
                # A path may go on from the start point after closing.
                subpaths.append(([pts[0]], False))
        elif line.startswith('</stroke_path') or line.startswith('</fill_path'):
            if path_kind == 'stroke':
                add_stroke(page, subpaths)
            elif path_kind == 'fill':
                add_fill(page, subpaths)
            path_kind = None
            subpaths = []
    return pages


# ---------------------------------------------------------------- grids

def merge_rulings(segs):
    """Collinear rulings joined: list of (position, start, end)."""
    segs = sorted(segs)
    out = []
    i = 0
    while i < len(segs):
        j = i
        while j + 1 < len(segs) and segs[j + 1][0] - segs[j][0] <= SNAP and segs[j + 1][0] - segs[i][0] <= 2 * SNAP:
            j += 1
        group = segs[i:j + 1]
        pos = sum(g[0] for g in group) / len(group)
        spans = sorted((g[1], g[2]) for g in group)
        cur = list(spans[0])
        for a, b in spans[1:]:
            if a <= cur[1] + JOIN:
                cur[1] = max(cur[1], b)
            else:
                out.append((pos, cur[0], cur[1]))
                cur = [a, b]
        out.append((pos, cur[0], cur[1]))
        i = j + 1
    return out


class TooDense(Exception):
    pass


def find_cells(hs, vs):
    """Smallest ruled rectangles: list of (x1, y1, x2, y2)."""
    # Meeting points and the rulings through them.
    points = {}  # (x, y) -> (set of h ids, set of v ids)
    vs_by_x = sorted(range(len(vs)), key=lambda k: vs[k][0])
    v_xs = [vs[k][0] for k in vs_by_x]
    for hi, (y, x1, x2) in enumerate(hs):
        lo = bisect.bisect_left(v_xs, x1 - MEET)
        hi_ = bisect.bisect_right(v_xs, x2 + MEET)
        for k in vs_by_x[lo:hi_]:
            x, y1, y2 = vs[k]
            if y1 - MEET <= y <= y2 + MEET:
                e = points.setdefault((x, y), (set(), set()))
                e[0].add(hi)
                e[1].add(k)
    by_x, by_y = {}, {}
    for (x, y) in points:
        by_x.setdefault(x, []).append(y)
        by_y.setdefault(y, []).append(x)
    for l in by_x.values():
        l.sort()
    for l in by_y.values():
        l.sort()
    cells = []
    budget = MAX_CORNER_TESTS
    for (x, y), (hset, vset) in sorted(points.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        col = by_x[x]
        row = by_y[y]
        below = [yy for yy in col[bisect.bisect_right(col, y):] if points[(x, yy)][1] & vset]
        right = [xx for xx in row[bisect.bisect_right(row, x):] if points[(xx, y)][0] & hset]
        found = None
        for yy in below:
            budget -= len(right)
            if budget < 0:
                raise TooDense()
            for xx in right:
                c = points.get((xx, yy))
                if c is None:
                    continue
                if c[0] & points[(x, yy)][0] and c[1] & points[(xx, y)][1]:
                    found = (x, y, xx, yy)
                    break
            if found:
                break
        if found:
            cells.append(found)
    return cells


def group_tables(cells):
    parent = list(range(len(cells)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    corner_owner = {}
    for i, (x1, y1, x2, y2) in enumerate(cells):
        for c in ((x1, y1), (x2, y1), (x1, y2), (x2, y2)):
            j = corner_owner.setdefault(c, i)
            if j != i:
                parent[root(i)] = root(j)
    groups = {}
    for i in range(len(cells)):
        groups.setdefault(root(i), []).append(cells[i])
    return list(groups.values())


def positions(values):
    """Distinct positions, values within SNAP taken as one."""
    out = []
    for v in sorted(values):
        if out and v - out[-1] <= SNAP:
            continue
        out.append(v)
    return out


def index_of(ps, v):
    i = bisect.bisect_left(ps, v - SNAP)
    return i


def make_table(cells):
    xs = positions([c[0] for c in cells] + [c[2] for c in cells])
    ys = positions([c[1] for c in cells] + [c[3] for c in cells])
    out = []
    for x1, y1, x2, y2 in sorted(cells, key=lambda c: (c[1], c[0])):
        c0, c1 = index_of(xs, x1), index_of(xs, x2) - 1
        r0, r1 = index_of(ys, y1), index_of(ys, y2) - 1
        if c1 < c0 or r1 < r0:
            continue
        out.append({'rect': [round(x1, 2), round(y1, 2), round(x2, 2), round(y2, 2)],
                    'rowStart': r0, 'rowEnd': r1, 'columnStart': c0, 'columnEnd': c1})
    rect = [round(min(c[0] for c in cells), 2), round(min(c[1] for c in cells), 2),
            round(max(c[2] for c in cells), 2), round(max(c[3] for c in cells), 2)]
    return {'type': 'table', 'rect': rect, 'confidence': 1.0, 'cells': out,
            'rowSeparators': [round(y, 2) for y in ys],
            'columnSeparators': [round(x, 2) for x in xs]}


def page_tables(page):
    """Grids of at least 2 x 2 cells on the page; None when too dense."""
    hs = merge_rulings(page.h)
    vs = merge_rulings(page.v)
    if len(hs) > MAX_RULINGS or len(vs) > MAX_RULINGS:
        return None
    try:
        cells = find_cells(hs, vs)
    except TooDense:
        return None
    tables = []
    for group in group_tables(cells):
        t = make_table(group)
        if len(t['rowSeparators']) >= 3 and len(t['columnSeparators']) >= 3:
            tables.append(t)
    # The extractor gives a glyph to the first table whose rectangle covers
    # it: a grid lying inside another grid's rectangle (a form's box within
    # a column of boxes) goes first, or the outer one takes its text.
    def inside(a, b):
        return a is not b and b[0] <= a[0] and b[1] <= a[1] and a[2] <= b[2] and a[3] <= b[3]

    rects = [t['rect'] for t in tables]
    tables.sort(key=lambda t: (-sum(1 for r in rects if inside(t['rect'], r)), t['rect'][1], t['rect'][0]))
    return tables


# ---------------------------------------------------------------- text

WORD = re.compile(r'<page [^>]*>|<word [^>]*>.*?</word>', re.S)


def bbox_words(rec, path, first, last):
    """Word boxes per page of pdftotext -bbox-layout -cropbox: {page: [(x1,y1,x2,y2,text)]}."""
    pw = passwords(rec)
    tries = [['-upw', password_bytes(p)] for p in pw] + [['-opw', password_bytes(p)] for p in pw] + [[]]
    for extra in tries:
        rc, data = run(['pdftotext', '-bbox-layout', '-cropbox', '-f', str(first), '-l', str(last)]
                       + extra + [path, '-'])
        if rc == 0:
            break
    if rc != 0:
        return {}
    pages = {}
    n = first - 1
    for m in WORD.finditer(data.decode('utf-8', 'replace')):
        t = m.group(0)
        if t.startswith('<page '):
            n += 1
            pages[n] = []
        else:
            head, _, rest = t.partition('>')
            a = attrs(head)
            pages.setdefault(n, []).append(tuple(float(a[k]) for k in ('xMin', 'yMin', 'xMax', 'yMax'))
                                           + (html.unescape(rest[:-len('</word>')]),))
    return pages


def cells_with_text(table, words):
    held = set()
    for x1, y1, x2, y2, _ in words:
        cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
        for i, c in enumerate(table['cells']):
            r = c['rect']
            if r[0] <= cx <= r[2] and r[1] <= cy <= r[3]:
                held.add(i)
                break
    return len(held)


# ---------------------------------------------------------------- driver

def find(corpus, rec):
    path = os.path.join(corpus, rec['file'])
    rc = None
    for p in [p for p in passwords(rec) if not p.startswith('hex:')] + [None]:
        rc, data = run(['mutool', 'trace'] + (['-p', p] if p else []) + [path])
        if rc == 0:
            break
    result = {'file': rec['file'], 'status': rc, 'pages': 0, 'dense': [], 'tables': [], 'grids': []}
    if rc == 'timeout':
        return result
    # A damaged file may fail after some pages were traced: those count.
    pages = trace_pages(data)
    result['pages'] = len(pages)
    found = []
    for page in pages:
        tables = page_tables(page)
        if tables is None:
            result['dense'].append(page.number)
            continue
        if tables:
            found.append((page, tables))
    if found:
        words = bbox_words(rec, path, min(p.number for p, _ in found), max(p.number for p, _ in found))
        for page, tables in found:
            kept = []
            for t in tables:
                texted = cells_with_text(t, words.get(page.number, []))
                r = t['rect']
                oblique = sum(1 for x, y in page.oblique if r[0] < x < r[2] and r[1] < y < r[3])
                row = {'page': page.number, 'rows': len(t['rowSeparators']) - 1,
                       'cols': len(t['columnSeparators']) - 1, 'cells': len(t['cells']),
                       'texted': texted, 'oblique': oblique, 'rect': r,
                       'kind': ('figure' if oblique >= OBLIQUE_FIGURE else
                                'table' if texted >= TABLE_SHARE * len(t['cells']) else 'sparse'),
                       'size': [round(page.box[2] - page.box[0], 2), round(page.box[3] - page.box[1], 2)]}
                if texted >= 2:
                    kept.append(t)
                    row['table'] = len(kept) - 1
                    result['tables'].append(row)
                else:
                    row['table'] = '-'
                    result['grids'].append(row)
            if kept:
                result.setdefault('json', {})[page.number] = kept
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--corpus', default=default_corpus(here))
    ap.add_argument('--out', default=None)
    ap.add_argument('-j', type=int, default=4)
    ap.add_argument('--only', default=None)
    args = ap.parse_args()
    out = args.out or os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.corpus))),
                                   'tmp', 'text', 'tables')
    zdir = os.path.join(out, 'zones')
    os.makedirs(zdir, exist_ok=True)
    recs = [r for r in read_manifest(args.corpus) if not args.only or args.only in r['file']]
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.j) as ex:
        for res in ex.map(lambda r: find(args.corpus, r), recs):
            results.append(res)
            for n, tables in res.get('json', {}).items():
                with open(os.path.join(zdir, '%s.p%d.json' % (cache_name(res['file']), n)), 'w') as f:
                    json.dump(tables, f, indent=1)
    head = 'file\tpage\ttable\tkind\trows\tcols\tcells\ttexted\toblique\tx1\ty1\tx2\ty2\twidth\theight\n'
    for name, key in (('tables.tsv', 'tables'), ('grids.tsv', 'grids')):
        with open(os.path.join(out, name), 'w') as f:
            f.write(head)
            for res in results:
                for t in res[key]:
                    f.write('\t'.join(str(v) for v in [res['file'], t['page'], t['table'], t['kind'], t['rows'],
                                                         t['cols'], t['cells'], t['texted'], t['oblique']]
                                       + t['rect'] + t['size']) + '\n')
    with open(os.path.join(out, 'status.tsv'), 'w') as f:
        f.write('file\tmutool\tpages\ttables\tgrids\tdense pages\n')
        for res in results:
            f.write('%s\t%s\t%d\t%d\t%d\t%s\n' % (res['file'], res['status'], res['pages'], len(res['tables']),
                                                 len(res['grids']), ','.join(map(str, res['dense']))))
    tables = sum(len(r['tables']) for r in results)
    pages = len({(r['file'], t['page']) for r in results for t in r['tables']})
    files = sum(1 for r in results if r['tables'])
    failed = ['%s (%d pages traced)' % (r['file'], r['pages']) for r in results if r['status'] != 0]
    kinds = {}
    for r in results:
        for t in r['tables']:
            kinds.setdefault(t['kind'], set()).add((r['file'], t['page']))
            kinds.setdefault(t['kind'] + 's', []).append(t)
    print('%d grids with text on %d pages of %d files: %s; %d grids without text left out; '
          'mutool failed on %d files%s'
          % (tables, pages, files,
             ', '.join('%d %s (%d pages)' % (len(kinds.get(k + 's', [])), k, len(kinds.get(k, ())))
                       for k in ('table', 'sparse', 'figure')),
             sum(len(r['grids']) for r in results), len(failed), (': ' + ', '.join(failed)) if failed else ''))


if __name__ == '__main__':
    main()
