#!/usr/bin/env python3
"""Our table output on the corpus's ruled tables, against the ruling grid
and against what pdftotext -layout lines up.

Input: the folder tables-find.py wrote (tables.tsv and zones/*.json). Per
table, three views:

grid       the ruling grid of tables-find.py: rows x columns, cells; and,
           with pdftotext -bbox-layout -cropbox words (a word belongs to the
           cell holding its box centre), the cells, rows and columns that
           hold text.
pdftotext  pdftotext -layout -cropbox cropped to the table's rectangle (grown
           by 1 pt on each side): "lines" = the lines holding text; a line's
           text runs are the pieces between gaps of 2 or more spaces; "runs"
           = the most runs on one line; "columns" = the most runs on one line
           that are aligned, i.e. share a character position with a run of
           another line (at least 1 when there is text).
ours       text-dump --zones <the page's JSON> FILE N N: our table record
           matched to the grid table by the largest overlap of their
           rectangles (in the JSON's frame); its rows x columns, its CELL
           records (grid slots not covered by another cell, so slots the
           JSON gives no cell for count too) and those at the position and
           spans of a JSON cell, the cells with text and the rows and
           columns those cells cover. Our cells are put on the grid by their
           boxes (the grid as displayed); a table the extractor turned into
           its text's frame (rotation 1 to 3) numbers its cells there, and a
           cell counts as "given" only when that numbering is the displayed
           position turned accordingly. (pdftotext's crop is not reliable on
           turned pages: there the pdftotext figures say little.)

Cell text agreement: each word of each of our cells (text split on white
space, NFKC) is looked up in the words of pdftotext -layout cropped to the
cell's grid rows (the band from its first row's top to its last row's
bottom, across the whole table): "row" agreement; a word not found there is
"misplaced" when it is in the table's pdftotext -layout text elsewhere,
else its text differs. "cell" agreement looks it
up among the pdftotext -bbox-layout words of the grid cell at the same grid
position. Each word of the band or cell is used once.

Output in --out (default: the finder's folder): tables-compare.tsv, one line
per table; tables-compare-misses.tsv, each of our cell words not found (cell
position, "row" or "cell" look-up, word); and the summary printed (and kept
as tables-compare.txt), per kind of grid (table, sparse, figure; see
tables-find.py).

  tables-compare.py [--find DIR] [--tool PATH] [--corpus DIR] [--out DIR] [-j N]
                    [--no-ours]
"""
import argparse, collections, concurrent.futures, importlib.util, json, math, os, resource, subprocess, sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location('tables_find', os.path.join(HERE, 'tables-find.py'))
finder = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(finder)

TIME_LIMIT = 300
MEMORY_LIMIT = 4 << 30
MARGIN = 1.0


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def norm_words(text):
    return unicodedata.normalize('NFKC', text).split()


# ---------------------------------------------------------------- pdftotext

def poppler(rec, path, args):
    pw = finder.passwords(rec)
    tries = [['-upw', finder.password_bytes(p)] for p in pw] + [['-opw', finder.password_bytes(p)] for p in pw] + [[]]
    rc, data = None, b''
    for extra in tries:
        rc, data = finder.run(['pdftotext'] + args + extra + [path, '-'])
        if rc == 0:
            break
    return data.decode('utf-8', 'replace') if rc == 0 else None


def crop_args(page, r):
    x1, y1 = math.floor(r[0] - MARGIN), math.floor(r[1] - MARGIN)
    x2, y2 = math.ceil(r[2] + MARGIN), math.ceil(r[3] + MARGIN)
    return ['-layout', '-cropbox', '-f', str(page), '-l', str(page),
            '-x', str(max(0, x1)), '-y', str(max(0, y1)), '-W', str(x2 - max(0, x1)), '-H', str(y2 - max(0, y1))]


def runs_of(line):
    """(start, end) character spans of the text runs of a layout line."""
    out = []
    i, n = 0, len(line)
    while i < n:
        if line[i] == ' ':
            i += 1
            continue
        j = i
        while j < n and not (line[j] == ' ' and (j + 1 >= n or line[j + 1] == ' ')):
            j += 1
        out.append((i, j))
        i = j
    return out


def layout_figures(text):
    lines = [l.rstrip() for l in text.replace('\f', '').split('\n')]
    lines = [l for l in lines if l.strip()]
    runs = [runs_of(l) for l in lines]
    columns = 0
    for i, rs in enumerate(runs):
        if len(rs) <= columns:
            continue
        aligned = sum(1 for a, b in rs
                      if len(runs) == 1 or any(a < d and c < b for j, other in enumerate(runs) if j != i
                                               for c, d in other))
        columns = max(columns, aligned)
    if lines:
        columns = max(columns, 1)
    return {'lines': len(lines), 'columns': columns, 'runs': max((len(r) for r in runs), default=0)}


# ---------------------------------------------------------------- ours

def to_recognizer(box, rect):
    """A page-space rectangle in the JSON's frame (origin top-left of the crop box, y down)."""
    (cx, cy, cx2, cy2), rot = box
    w, h = cx2 - cx, cy2 - cy
    pts = []
    for X, Y in ((rect[0], rect[1]), (rect[2], rect[3])):
        if rot == 1:
            pts.append((Y - cy, X - cx))
        elif rot == 2:
            pts.append((cx + w - X, Y - cy))
        elif rot == 3:
            pts.append((cy + h - Y, cx + w - X))
        else:
            pts.append((X - cx, cy + h - Y))
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return [min(xs), min(ys), max(xs), max(ys)]


def parse_dump(text):
    """Pages of a text-dump --zones output: {page: {'box', 'tables': [...]}}.

    Records used (tab-separated, Apps/TextDump.h):
      P page  media x1 y1 x2 y2  crop x1 y1 x2 y2  degrees
      TABLE n rows cols  x1 y1 x2 y2  confidence  rotation  row separators
            column separators
      CELL n row col row-span col-span  x1 y1 x2 y2  text
                                    (one per grid slot not covered by another)
      X message                     the page failed
    """
    pages = {}
    page = None
    for line in text.split('\n'):
        f = line.split('\t')
        tag = f[0]
        try:
            if tag == 'P' and len(f) >= 5:
                crop = [float(v) for v in f[3].split()]
                page = pages.setdefault(int(f[1]), {'box': (crop, (int(f[4]) // 90) % 4), 'tables': {}})
            elif tag == 'TABLE' and page is not None and len(f) >= 5:
                page['tables'][int(f[1])] = {'rows': int(f[2]), 'cols': int(f[3]),
                                             'rect': [float(v) for v in f[4].split()],
                                             'rotation': int(f[6]) if len(f) > 6 else 0, 'cells': []}
            elif tag == 'CELL' and page is not None and len(f) >= 8:
                t = page['tables'].get(int(f[1]))
                if t is not None:
                    t['cells'].append({'row': int(f[2]), 'col': int(f[3]), 'rowspan': int(f[4]),
                                       'colspan': int(f[5]), 'rect': [float(v) for v in f[6].split()],
                                       'text': f[7]})
            elif tag == 'X' and page is not None:
                page['error'] = '\t'.join(f[1:])
        except (ValueError, IndexError):
            continue
    for p in pages.values():
        p['tables'] = [p['tables'][k] for k in sorted(p['tables'])]
    return pages


def run_ours(tool, corpus, rec, page, zones_json):
    cmd = [tool]
    if rec.get('password'):
        cmd += ['--password', rec['password']]
    cmd += ['--zones', zones_json, os.path.join(corpus, rec['file']), str(page), str(page)]
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIME_LIMIT,
                           preexec_fn=limit_child)
    except subprocess.TimeoutExpired:
        return None, 'timeout'
    if p.returncode not in (0, 3):  # 3: a page not read whole, its records kept
        return None, 'status %d: %s' % (p.returncode, ' '.join(p.stderr.decode('utf-8', 'replace').split())[:200])
    return parse_dump(p.stdout.decode('utf-8', 'replace')), ''


def nearest(seps, v):
    """Index of the grid line nearest to v."""
    return min(range(len(seps)), key=lambda i: abs(seps[i] - v))


def overlap(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    inter = w * h
    return inter / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter)


# ---------------------------------------------------------------- per table

def take(words, bag, missed):
    """Words of `words` found in the multiset `bag` (each used once); the
    others are appended to missed."""
    found = 0
    for w in words:
        if bag[w] > 0:
            bag[w] -= 1
            found += 1
        else:
            missed.append(w)
    return found


def grid_cell_words(table, words):
    """Words of pdftotext -bbox-layout per cell index of the grid."""
    out = collections.defaultdict(list)
    for x1, y1, x2, y2, text in words:
        cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
        for i, c in enumerate(table['cells']):
            r = c['rect']
            if r[0] <= cx <= r[2] and r[1] <= cy <= r[3]:
                out[i].extend(norm_words(text))
                break
    return out


def compare_page(args, rec, page, rows):
    path = os.path.join(args.corpus, rec['file'])
    zones_json = os.path.join(args.find, 'zones', '%s.p%d.json' % (finder.cache_name(rec['file']), page))
    with open(zones_json) as f:
        tables = json.load(f)
    words = finder.bbox_words(rec, path, page, page).get(page, [])
    ours, ours_err = (None, 'not run') if args.no_ours else run_ours(args.tool, args.corpus, rec, page, zones_json)
    our_page = (ours or {}).get(page)
    if ours is not None and our_page is None:
        ours_err = 'page missing in the dump'
    elif our_page and our_page.get('error'):
        ours_err = our_page['error'][:200]
    our_tables = []
    if our_page:
        for t in our_page['tables']:
            our_tables.append((to_recognizer(our_page['box'], t['rect']), t))
    out = []
    for row in rows:
        t = tables[int(row['table'])]
        ys, xs = t['rowSeparators'], t['columnSeparators']
        res = {'file': rec['file'], 'page': page, 'table': row['table'], 'kind': row['kind'],
               'grid_rows': len(ys) - 1, 'grid_cols': len(xs) - 1, 'grid_cells': len(t['cells'])}
        cw = grid_cell_words(t, words)
        held = [t['cells'][i] for i in cw]
        res['grid_cells_text'] = len(held)
        res['grid_rows_text'] = len({r for c in held for r in range(c['rowStart'], c['rowEnd'] + 1)})
        res['grid_cols_text'] = len({k for c in held for k in range(c['columnStart'], c['columnEnd'] + 1)})
        res['grid_row_cells'] = max(collections.Counter(c['rowStart'] for c in held).values(), default=0)
        layout = poppler(rec, path, crop_args(page, t['rect']))
        lf = layout_figures(layout) if layout is not None else {'lines': '', 'columns': '', 'runs': ''}
        table_words = collections.Counter(norm_words(layout or ''))
        res.update({'pt_lines': lf['lines'], 'pt_columns': lf['columns'], 'pt_runs': lf['runs']})
        res['status'] = ours_err
        # Ours: the record overlapping the grid most.
        best, best_ov = None, 0.0
        for rect, ot in our_tables:
            ov = overlap(rect, t['rect'])
            if ov > best_ov:
                best, best_ov = ot, ov
        if best is None:
            if ours is not None and not ours_err:
                res['status'] = 'no table record'
            out.append(res)
            continue
        anchors = best['cells']
        rot = best.get('rotation', 0) % 4
        if rot:
            res['status'] = 'table turned %d quarter turns' % rot
        rows, cols = len(ys) - 1, len(xs) - 1
        given = {(c['rowStart'], c['columnStart'], c['rowEnd'], c['columnEnd']) for c in t['cells']}
        # Each of our cells placed on the grid by its box (the grid as
        # displayed), and its own numbering checked against that: a turned
        # table numbers its grid in the text's frame.
        placed = []
        for c in anchors:
            r = to_recognizer(our_page['box'], c['rect'])
            r0, r1 = nearest(ys, r[1]), max(nearest(ys, r[3]) - 1, 0)
            c0, c1 = nearest(xs, r[0]), max(nearest(xs, r[2]) - 1, 0)
            r0, c0 = min(r0, r1), min(c0, c1)
            if rot == 1:
                own = (cols - 1 - c1, r0, cols - 1 - c0, r1)
            elif rot == 2:
                own = (rows - 1 - r1, cols - 1 - c1, rows - 1 - r0, cols - 1 - c0)
            elif rot == 3:
                own = (c0, rows - 1 - r1, c1, rows - 1 - r0)
            else:
                own = (r0, c0, r1, c1)
            numbered = own == (c['row'], c['col'], c['row'] + c['rowspan'] - 1, c['col'] + c['colspan'] - 1)
            placed.append((c, (r0, c0, r1, c1), numbered))
        texted = [(c, pos) for c, pos, _ in placed if c['text'].strip()]
        our_rows, our_cols = (best['cols'], best['rows']) if rot % 2 else (best['rows'], best['cols'])
        res.update({'our_rows': our_rows, 'our_cols': our_cols, 'overlap': round(best_ov, 3),
                    'our_cells': len(anchors),
                    'our_cells_given': sum(1 for _, pos, numbered in placed if numbered and pos in given),
                    'our_cells_text': len(texted),
                    'our_rows_text': len({r for _, pos in texted for r in range(pos[0], pos[2] + 1)}),
                    'our_cols_text': len({k for _, pos in texted for k in range(pos[1], pos[3] + 1)}),
                    'our_row_cells': max(collections.Counter(pos[0] for _, pos in texted).values(), default=0)})
        # Word agreement.
        by_pos = {(c['rowStart'], c['columnStart'], c['rowEnd'], c['columnEnd']): i
                  for i, c in enumerate(t['cells'])}
        band_cache = {}
        words_total = words_row = words_cell = cells_row = cells_cell = cells_text = words_elsewhere = 0
        for c, pos in texted:
            ws = norm_words(c['text'])
            if not ws:
                continue
            cells_text += 1
            # The cell's text lines: its grid rows, or its grid columns when
            # the table is turned a quarter.
            if rot % 2:
                band = [xs[pos[1]], t['rect'][1], xs[pos[3] + 1], t['rect'][3]]
            else:
                band = [t['rect'][0], ys[pos[0]], t['rect'][2], ys[pos[2] + 1]]
            key = tuple(band)
            if key not in band_cache:
                text = poppler(rec, path, crop_args(page, band)) or ''
                band_cache[key] = collections.Counter(norm_words(text))
            bag = collections.Counter(band_cache[key])  # a fresh copy per cell
            missed_row = []
            found_row = take(ws, bag, missed_row)
            gi = by_pos.get(pos)
            missed_cell = []
            found_cell = take(ws, collections.Counter(cw.get(gi, [])) if gi is not None else collections.Counter(),
                              missed_cell)
            for w in missed_row:
                # In the table's text but not in the cell's rows: misplaced;
                # nowhere in it: the text itself differs.
                elsewhere = table_words[w] > 0
                words_elsewhere += elsewhere
                res.setdefault('misses', []).append((c['row'], c['col'], 'row', 'misplaced' if elsewhere else
                                                     'not in the table text', w))
            for w in missed_cell:
                res.setdefault('misses', []).append((c['row'], c['col'], 'cell', '', w))
            words_total += len(ws)
            words_row += found_row
            words_cell += found_cell
            cells_row += found_row == len(ws)
            cells_cell += found_cell == len(ws)
        res.update({'words': words_total, 'words_row': words_row, 'words_elsewhere': words_elsewhere,
                    'words_cell': words_cell,
                    'cells_row': cells_row, 'cells_cell': cells_cell})
        out.append(res)
    return out


COLUMNS = ['file', 'page', 'table', 'kind', 'grid_rows', 'grid_cols', 'grid_cells', 'grid_cells_text',
           'grid_rows_text', 'grid_cols_text', 'grid_row_cells', 'pt_lines', 'pt_columns', 'pt_runs', 'our_rows', 'our_cols',
           'our_cells', 'our_cells_given', 'our_cells_text', 'our_rows_text', 'our_cols_text', 'our_row_cells', 'overlap', 'words', 'words_row',
           'words_elsewhere', 'words_cell', 'cells_row', 'cells_cell', 'status']


def pct(a, b):
    return '%.1f %%' % (100.0 * a / b) if b else '-'


def summary(results):
    lines = []
    for kind in ('table', 'sparse', 'figure'):
        rs = [r for r in results if r['kind'] == kind]
        if not rs:
            continue
        ours = [r for r in rs if 'our_rows' in r]
        lines.append('%s: %d grids on %d pages; our table record found for %d' %
                     (kind, len(rs), len({(r['file'], r['page']) for r in rs}), len(ours)))
        if ours:
            same_grid = sum(1 for r in ours if (r['our_rows'], r['our_cols']) == (r['grid_rows'], r['grid_cols']))
            same_text = sum(1 for r in ours if (r['our_rows_text'], r['our_cols_text'], r['our_cells_text']) ==
                            (r['grid_rows_text'], r['grid_cols_text'], r['grid_cells_text']))
            rows_pt = sum(1 for r in ours if r['our_rows_text'] == r['pt_lines'])
            cols_pt = sum(1 for r in ours if r['our_row_cells'] == r['pt_columns'])
            words = sum(r['words'] for r in ours)
            cells = sum(r['our_cells_text'] for r in ours)
            lines.append('  rows x columns of our record = ruling grid: %d of %d; cells at the grid position and '
                         'spans given: %d of %d' % (same_grid, len(ours), sum(r['our_cells_given'] for r in ours),
                                                   sum(r['grid_cells'] for r in ours)))
            lines.append('  rows, columns and cells holding text, ours = grid (pdftotext words): %d of %d'
                         % (same_text, len(ours)))
            lines.append('  our rows with text = pdftotext -layout text lines: %d of %d; most cells with text '
                         'in one of our rows = pdftotext columns: %d of %d' % (rows_pt, len(ours), cols_pt, len(ours)))
            lines.append('  cell text: %d words in %d cells; found in the same row of pdftotext -layout: %s '
                         '(cells all found: %s; words not found there but elsewhere in the table: %d, nowhere: %d); '
                         'in the same grid cell (pdftotext -bbox-layout): %s (cells %s)'
                         % (words, cells, pct(sum(r['words_row'] for r in ours), words),
                            pct(sum(r['cells_row'] for r in ours), cells),
                            sum(r['words_elsewhere'] for r in ours),
                            words - sum(r['words_row'] for r in ours) - sum(r['words_elsewhere'] for r in ours),
                            pct(sum(r['words_cell'] for r in ours), words),
                            pct(sum(r['cells_cell'] for r in ours), cells)))
        grid_rows_pt = sum(1 for r in rs if r['grid_rows_text'] == r['pt_lines'])
        grid_cols_pt = sum(1 for r in rs if r['grid_row_cells'] == r['pt_columns'])
        lines.append('  grid rows with text = pdftotext text lines: %d of %d; most cells with text in one grid '
                     'row = pdftotext columns: %d of %d' % (grid_rows_pt, len(rs), grid_cols_pt, len(rs)))
        bad = collections.Counter(r['status'] for r in rs if r['status'])
        for s, n in bad.most_common(5):
            lines.append('  %d: %s' % (n, s))
    return '\n'.join(lines)


def main():
    top = os.path.abspath(os.path.join(HERE, '..', '..'))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--find', required=True, help='the folder tables-find.py wrote')
    ap.add_argument('--tool', default=os.path.join(top, 'build', 'src', 'Apps', 'text-dump'))
    ap.add_argument('--corpus', default=finder.default_corpus(HERE))
    ap.add_argument('--out', default=None)
    ap.add_argument('-j', type=int, default=4)
    ap.add_argument('--no-ours', action='store_true', help='the grid and pdftotext views only')
    args = ap.parse_args()
    out = args.out or args.find
    os.makedirs(out, exist_ok=True)
    recs = {r['file']: r for r in finder.read_manifest(args.corpus)}
    pages = collections.OrderedDict()
    with open(os.path.join(args.find, 'tables.tsv'), encoding='utf-8') as f:
        head = f.readline().rstrip('\n').split('\t')
        for line in f:
            row = dict(zip(head, line.rstrip('\n').split('\t')))
            pages.setdefault((row['file'], int(row['page'])), []).append(row)
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.j) as ex:
        futures = [ex.submit(compare_page, args, recs[f], p, rows) for (f, p), rows in pages.items()]
        for fu in futures:
            results.extend(fu.result())
    with open(os.path.join(out, 'tables-compare.tsv'), 'w', encoding='utf-8') as f:
        f.write('\t'.join(COLUMNS) + '\n')
        for r in results:
            f.write('\t'.join(str(r.get(k, '')) for k in COLUMNS) + '\n')
    with open(os.path.join(out, 'tables-compare-misses.tsv'), 'w', encoding='utf-8') as f:
        f.write('file\tpage\ttable\trow\tcolumn\tlooked up in\tclass\tword\n')
        for r in results:
            for m in r.get('misses', []):
                f.write('%s\t%s\t%s\t%d\t%d\t%s\t%s\t%s\n' % ((r['file'], r['page'], r['table']) + m))
    text = summary(results)
    with open(os.path.join(out, 'tables-compare.txt'), 'w', encoding='utf-8') as f:
        f.write(text + '\n')
    print(text)


if __name__ == '__main__':
    main()
