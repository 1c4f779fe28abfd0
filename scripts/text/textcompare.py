#!/usr/bin/env python3
"""Our extracted text against the cached reference readers (textref.py).

Three figures, each over the corpus and per file:

words     Words are NFKC-normalised text split on Unicode white space, taken
          over all pages of a file as a multiset. Agreement of two multisets
          A and B is 2|A & B| / (|A| + |B|) (1 when both are empty, which is
          counted apart). The corpus figure sums numerator and denominator
          over the files (so long files weigh more); the mean of the per-file
          figures is printed too. Our words are compared with pdftotext -raw
          and with mutool stext; pdfminer.six is the third reader where the
          two disagree with each other (below 98 %).

order     Per page, each of our lines (its words joined, NFKC, white space
          removed; lines under 3 characters skipped) is looked up in the
          reference page's text (its lines in the reference's order,
          concatenated the same way). A line is matched when its text occurs
          there exactly once; its position is that offset. The figure is the
          share of consecutive matched lines of ours whose positions
          increase. References: pdftotext's default order, and mutool stext's
          line order. Pages are single-column or multi-column by the
          pdftotext -bbox-layout lines: a line has a neighbour beside it when
          another line overlaps it vertically by at least half the smaller
          height and is horizontally disjoint from it with a gap of at least
          one line height; a page with 4 or more lines of which 25 % or more
          have such a neighbour is multi-column (columns or tables).

geometry  Each of our words is paired with a pdftotext -bbox-layout word of
          the same text on the same page; candidate pairs are taken by
          nearest box centre first, each word used once. Our box (PDF page
          space) is brought into pdftotext's frame (media box, top-left
          origin, /Rotate applied). A pair agrees when every side is within
          1 pt. The others are classed by which sides differ: a side off by
          more than 20 pt is "far"; else "vertical only" (top or bottom),
          "horizontal only" (left or right) or "both".

  textcompare.py [--ours DIR] [--ref DIR] [--out DIR] [--only SUBSTR]
  (defaults: <work>/ours, <work>/ref and <work>/report, see textref.py)
  textcompare.py --refs-only    (reference against reference: the words figure
                                 of pdftotext -raw against mutool, pdfminer)
  textcompare.py --dump-mutool DIR   writes mutool's lines and words as dumps
                                 of ours into DIR: compared with --ours DIR,
                                 the figures against mutool must be 100 %,
                                 and the others are mutool against pdftotext
"""
import argparse, collections, glob, json, os, statistics, sys, unicodedata

THRESHOLD = 0.98


def norm_words(text):
    return unicodedata.normalize('NFKC', text).split()


def squash(text):
    return ''.join(unicodedata.normalize('NFKC', text).split())


def dice(a, b):
    """(numerator, denominator) of 2|A&B|/(|A|+|B|) over Counters."""
    inter = sum((a & b).values())
    return 2 * inter, sum(a.values()) + sum(b.values())


def ratio(num_den):
    n, d = num_den
    return 1.0 if d == 0 else n / d


# --- reading the cache and our dump ---------------------------------------

def load_refs(ref_dir, only):
    refs = {}
    for path in sorted(glob.glob(os.path.join(ref_dir, '*.json'))):
        with open(path, encoding='utf-8') as f:
            r = json.load(f)
        if only and only not in r['file']:
            continue
        refs[r['file']] = r
    return refs


def ref_words(r, which):
    c = collections.Counter()
    if which == 'raw':
        for pg in r.get('raw', []):
            c.update(norm_words(pg))
    elif which == 'mutool':
        for pg in r.get('mutool', []):
            for ln in pg['lines']:
                c.update(norm_words(ln['text']))
    elif which == 'pdfminer':
        for pg in r.get('pdfminer') or []:
            c.update(norm_words(pg))
    return c


def read_dump(path):
    """Our dump: {'pages': [{'media','crop','rotate','lines':[{'box','words':[(box,text)]}]}], 'errors': [...]}"""
    doc = {'pages': [], 'errors': []}
    page = line = None
    with open(path, encoding='utf-8', errors='replace') as f:
        for raw in f:
            raw = raw.rstrip('\n')
            kind, _, rest = raw.partition('\t')
            if kind == 'P':
                fields = rest.split('\t')
                if len(fields) < 4:
                    page = line = None
                    continue
                page = {'n': int(fields[0]), 'media': [float(v) for v in fields[1].split()],
                        'crop': [float(v) for v in fields[2].split()], 'rotate': int(fields[3]) % 360,
                        'lines': []}
                doc['pages'].append(page)
                line = None
            elif kind == 'L' and page is not None:
                line = {'box': [float(v) for v in rest.split()], 'words': []}
                page['lines'].append(line)
            elif kind == 'W' and line is not None:
                box, _, text = rest.partition('\t')
                line['words'].append(([float(v) for v in box.split()], text))
            elif kind == 'X':
                doc['errors'].append(rest)
            elif kind == 'T':
                doc['seconds'], doc['characters'] = (float(v) for v in rest.split('\t')[:2])
    return doc


def our_words(doc):
    c = collections.Counter()
    for pg in doc['pages']:
        for ln in pg['lines']:
            for _, t in ln['words']:
                c.update(norm_words(t))
    return c


# --- reading order ---------------------------------------------------------

def multi_column(bbox_page):
    lines = [l['box'] for l in bbox_page.get('lines', [])]
    if len(lines) < 4:
        return False
    beside = 0
    # Sort by top so that only lines near in y are compared (n log n + local).
    order = sorted(range(len(lines)), key=lambda i: lines[i][1])
    for k, i in enumerate(order):
        x1, y1, x2, y2 = lines[i]
        h = max(y2 - y1, 0.1)
        found = False
        for j in order[max(0, k - 40):k + 40]:
            if j == i:
                continue
            a1, b1, a2, b2 = lines[j]
            hh = max(b2 - b1, 0.1)
            ov = min(y2, b2) - max(y1, b1)
            if ov < 0.5 * min(h, hh):
                continue
            gap = max(a1 - x2, x1 - a2)
            if gap >= max(h, hh):
                found = True
                break
        beside += found
    return beside >= 0.25 * len(lines)


def order_pairs(our_lines, ref_lines):
    """(increasing pairs, pairs, matched lines, considered lines)."""
    ref_text = ''
    for t in ref_lines:
        ref_text += squash(t)
    positions = []
    considered = 0
    for t in our_lines:
        s = squash(t)
        if len(s) < 3:
            continue
        considered += 1
        at = ref_text.find(s)
        if at < 0 or ref_text.find(s, at + 1) >= 0:
            continue
        positions.append(at)
    good = sum(1 for a, b in zip(positions, positions[1:]) if b > a)
    return good, max(len(positions) - 1, 0), len(positions), considered


# --- geometry --------------------------------------------------------------

def to_poppler(box, media, rotate):
    x1, y1, x2, y2 = box
    mx1, my1, mx2, my2 = media
    pts = [(x1, y1), (x2, y2)]
    out = []
    for x, y in pts:
        if rotate == 90:
            out.append((y - my1, x - mx1))
        elif rotate == 180:
            out.append((mx2 - x, y - my1))
        elif rotate == 270:
            out.append((my2 - y, mx2 - x))
        else:
            out.append((x - mx1, my2 - y))
    (a, b), (c, d) = out
    return [min(a, c), min(b, d), max(a, c), max(b, d)]


def classify(ours, ref, tol=1.0):
    d = [ours[i] - ref[i] for i in range(4)]
    bad = [abs(v) > tol for v in d]
    if not any(bad):
        return 'ok'
    if max(abs(v) for v in d) > 20:
        return 'far (>20pt)'
    horiz = bad[0] or bad[2]
    vert = bad[1] or bad[3]
    if vert and not horiz:
        # Same baseline box width, other ascent/descent.
        return 'vertical only'
    if horiz and not vert:
        return 'horizontal only'
    return 'both'


def geometry_page(our_page, bbox_page):
    mine = []
    for ln in our_page['lines']:
        for box, t in ln['words']:
            for w in norm_words(t):
                mine.append((w, to_poppler(box, our_page['media'], our_page['rotate'])))
    theirs = []
    for ln in bbox_page.get('lines', []):
        for w in ln['words']:
            for t in norm_words(w[4]):
                theirs.append((t, w[:4]))
    by_text = collections.defaultdict(lambda: ([], []))
    for t, b in mine:
        by_text[t][0].append(b)
    for t, b in theirs:
        by_text[t][1].append(b)
    classes = collections.Counter()
    examples = []
    for t, (a, b) in by_text.items():
        if not a or not b:
            continue
        cand = []
        # Repeated words are few per page; the candidate list stays small
        # except for pages of one repeated word, where it is capped.
        if len(a) * len(b) > 200000:
            a, b = a[:400], b[:400]
        for i, p in enumerate(a):
            cx, cy = (p[0] + p[2]) / 2, (p[1] + p[3]) / 2
            for j, q in enumerate(b):
                dx, dy = cx - (q[0] + q[2]) / 2, cy - (q[1] + q[3]) / 2
                cand.append((dx * dx + dy * dy, i, j))
        cand.sort()
        used_a, used_b = set(), set()
        for _, i, j in cand:
            if i in used_a or j in used_b:
                continue
            used_a.add(i)
            used_b.add(j)
            k = classify(a[i], b[j])
            classes[k] += 1
            if k != 'ok' and len(examples) < 3:
                examples.append((t, [round(v, 1) for v in a[i]], [round(v, 1) for v in b[j]]))
    classes['unpaired (ours)'] += len(mine) - sum(classes.values())
    return classes, examples


# --- main ------------------------------------------------------------------

def pct(x):
    return '%.2f%%' % (100 * x)


def share(num, den):
    """num/den as a percentage; n/a when nothing was counted."""
    return 'n/a' if den == 0 else pct(num / den)


def refs_only(refs, out):
    tot = [0, 0]
    rows = []
    for name, r in refs.items():
        a, b = ref_words(r, 'raw'), ref_words(r, 'mutool')
        nd = dice(a, b)
        tot[0] += nd[0]
        tot[1] += nd[1]
        m = r.get('pdfminer')
        extra = ''
        if m is not None:
            c = ref_words(r, 'pdfminer')
            extra = '%s\t%s' % (pct(ratio(dice(a, c))), pct(ratio(dice(b, c))))
        rows.append((ratio(nd), name, sum(a.values()), sum(b.values()), extra))
    rows.sort()
    with open(os.path.join(out, 'refs-words.tsv'), 'w', encoding='utf-8') as f:
        f.write('agreement\tfile\tpdftotext_words\tmutool_words\tpdfminer_vs_pdftotext\tpdfminer_vs_mutool\n')
        for r in rows:
            f.write('%s\t%s\t%d\t%d\t%s\n' % (pct(r[0]), r[1], r[2], r[3], r[4]))
    below = [r for r in rows if r[0] < THRESHOLD]
    print('pdftotext -raw vs mutool: corpus %s over %d files (mean per file %s); %d files below 98%%'
          % (pct(ratio(tot)), len(rows), pct(statistics.mean(r[0] for r in rows) if rows else 1), len(below)))


def compare(refs, ours_dir, out):
    word_rows = []
    totals = {'raw': [0, 0], 'mutool': [0, 0]}
    order = {('single', 'default'): [0, 0], ('single', 'mutool'): [0, 0],
             ('multi', 'default'): [0, 0], ('multi', 'mutool'): [0, 0]}
    matched = {'default': [0, 0], 'mutool': [0, 0]}
    multi_files = collections.defaultdict(lambda: {'default': [0, 0], 'mutool': [0, 0], 'pages': 0})
    geo = collections.Counter()
    geo_files = {}
    missing = []
    pages_seen = 0
    errors = collections.Counter()
    error_files = set()
    for name, r in refs.items():
        path = os.path.join(ours_dir, name.replace('/', '__') + '.tsv')
        if not os.path.exists(path):
            missing.append(name)
            continue
        doc = read_dump(path)
        pages_seen += len(doc['pages'])
        for e in doc['errors']:
            # "page N: message" -> the message, for counting by kind.
            msg = e.split(': ', 1)[1] if e.startswith('page ') and ': ' in e else e
            errors[msg] += 1
            error_files.add(name)
        mine = our_words(doc)
        row = {'file': name, 'ours': sum(mine.values()), 'errors': len(doc['errors'])}
        for which in ('raw', 'mutool'):
            ref = ref_words(r, which)
            nd = dice(mine, ref)
            totals[which][0] += nd[0]
            totals[which][1] += nd[1]
            row[which] = ratio(nd)
            row[which + '_words'] = sum(ref.values())
        if r.get('pdfminer') is not None:
            row['pdfminer'] = ratio(dice(mine, ref_words(r, 'pdfminer')))
        word_rows.append(row)

        fgeo = collections.Counter()
        for pg in doc['pages']:
            k = pg['n'] - 1
            our_lines = [' '.join(t for _, t in ln['words']) for ln in pg['lines']]
            bbox_page = r['bbox'][k] if k < len(r.get('bbox', [])) else {'lines': []}
            kind = 'multi' if multi_column(bbox_page) else 'single'
            if kind == 'multi':
                multi_files[name]['pages'] += 1
            for which, lines in (('default', r['default'][k] if k < len(r.get('default', [])) else []),
                                 ('mutool', [l['text'] for l in r['mutool'][k]['lines']]
                                  if k < len(r.get('mutool', [])) else [])):
                good, pairs, m, considered = order_pairs(our_lines, lines)
                order[(kind, which)][0] += good
                order[(kind, which)][1] += pairs
                matched[which][0] += m
                matched[which][1] += considered
                if kind == 'multi':
                    multi_files[name][which][0] += good
                    multi_files[name][which][1] += pairs
            if k < len(r.get('bbox', [])):
                classes, examples = geometry_page(pg, bbox_page)
                fgeo.update(classes)
                if examples and name not in geo_files:
                    geo_files[name] = examples
        geo.update(fgeo)
        row['geo_ok'] = fgeo['ok']
        row['geo_n'] = sum(fgeo.values())

    word_rows.sort(key=lambda x: min(x['raw'], x['mutool']))
    with open(os.path.join(out, 'words.tsv'), 'w', encoding='utf-8') as f:
        f.write('file\tours\tpdftotext_raw\tvs_pdftotext\tmutool\tvs_mutool\tvs_pdfminer\terrors\tgeometry_ok\n')
        for w in word_rows:
            f.write('%s\t%d\t%d\t%s\t%d\t%s\t%s\t%d\t%d/%d\n' % (
                w['file'], w['ours'], w['raw_words'], pct(w['raw']), w['mutool_words'], pct(w['mutool']),
                pct(w['pdfminer']) if 'pdfminer' in w else '', w['errors'], w['geo_ok'], w['geo_n']))
    n = len(word_rows)
    print('files compared: %d (no dump of ours: %d)' % (n, len(missing)))
    print('pages: %d; failures reported by our dump: %d in %d files' % (
        pages_seen, sum(errors.values()), len(error_files)))
    for msg, k in errors.most_common(8):
        print('   %5d  %s' % (k, msg[:150]))
    for which, label in (('raw', 'pdftotext -raw'), ('mutool', 'mutool stext')):
        mean = statistics.mean(w[which] for w in word_rows) if word_rows else 1
        print('words vs %-14s corpus %s  (mean per file %s)' % (label, pct(ratio(totals[which])), pct(mean)))
    below = [w for w in word_rows if w['raw'] < THRESHOLD and w['mutool'] < THRESHOLD]
    print('files below 98%% with both: %d' % len(below))
    for w in below:
        print('  %-60s pdftotext %s  mutool %s%s' % (w['file'], pct(w['raw']), pct(w['mutool']),
                                                   ('  pdfminer %s' % pct(w['pdfminer'])) if 'pdfminer' in w else ''))
    for which, label in (('default', 'pdftotext default order'), ('mutool', 'mutool line order')):
        for kind in ('single', 'multi'):
            g, p = order[(kind, which)]
            print('order vs %-24s %-6s-column pages: %s of %d pairs' % (label, kind, share(g, p), p))
        print('   lines matched: %d of %d considered' % tuple(matched[which]))
    with open(os.path.join(out, 'order-multicolumn.tsv'), 'w', encoding='utf-8') as f:
        f.write('file\tmulti_column_pages\tvs_pdftotext\tpairs\tvs_mutool\tpairs\n')
        for name, v in sorted(multi_files.items()):
            if v['pages']:
                f.write('%s\t%d\t%s\t%d\t%s\t%d\n' % (name, v['pages'], share(*v['default']), v['default'][1],
                                                      share(*v['mutool']), v['mutool'][1]))
    print('multi-column files: %d (list in order-multicolumn.tsv)' % sum(1 for v in multi_files.values() if v['pages']))
    paired = sum(v for k, v in geo.items() if k != 'unpaired (ours)')
    print('geometry: %s of %d paired words within 1 pt on every side; %d of our words unpaired'
          % (share(geo['ok'], paired), paired, geo['unpaired (ours)']))
    across = geo['ok'] + geo['vertical only']
    print('          %s within 1 pt on the left and right sides (the vertical extent of a word box'
          ' differs by reader: font box or ascent and descent)' % share(across, paired))
    for k, v in geo.most_common():
        print('   %-18s %d' % (k, v))
    with open(os.path.join(out, 'geometry-examples.tsv'), 'w', encoding='utf-8') as f:
        for name, ex in sorted(geo_files.items()):
            for t, a, b in ex:
                f.write('%s\t%s\tours %s\tpdftotext %s\n' % (name, t, a, b))


def dump_mutool(refs, out):
    """mutool's lines as our dump: a page of the stext size, y turned up."""
    os.makedirs(out, exist_ok=True)
    for name, r in refs.items():
        with open(os.path.join(out, name.replace('/', '__') + '.tsv'), 'w', encoding='utf-8') as f:
            for n, pg in enumerate(r.get('mutool', []), 1):
                h = pg['h']
                f.write('P\t%d\t0 0 %g %g\t0 0 %g %g\t0\n' % (n, pg['w'], h, pg['w'], h))
                for ln in pg['lines']:
                    x1, y1, x2, y2 = ln['box']
                    f.write('L\t%g %g %g %g\n' % (x1, h - y2, x2, h - y1))
                    for x1, y1, x2, y2, t in ln.get('words', []):
                        f.write('W\t%g %g %g %g\t%s\n' % (x1, h - y2, x2, h - y1, t))


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    import textref
    work = textref.work_dir(here)
    ap.add_argument('--ref', default=os.path.join(work, 'ref'))
    ap.add_argument('--ours', default=os.path.join(work, 'ours'), help='folder of our dumps (textours.py writes them)')
    ap.add_argument('--out', default=os.path.join(work, 'report'))
    ap.add_argument('--only', default='')
    ap.add_argument('--refs-only', action='store_true')
    ap.add_argument('--dump-mutool', default='')
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    refs = load_refs(a.ref, a.only)
    if a.dump_mutool:
        dump_mutool(refs, a.dump_mutool)
    elif a.refs_only:
        refs_only(refs, a.out)
    else:
        compare(refs, a.ours, a.out)


if __name__ == '__main__':
    main()
