#!/usr/bin/env python3
"""pdftotext's text of every corpus page and the plain search over it.

The reference side of search-check.py and links-check.py (imported by both):

- page texts: `pdftotext FILE -` (reading order, no -layout) once per corpus
  file with the manifest's password, split on form feeds, cached as one JSON
  per file under <work>/pdftotext (<work>: tmp/msearch beside the corpus's shared/ folder, or
  KZR_MSEARCH_WORK); an entry whose sha256 matches is not read again;
- `pdftotext -bbox` word boxes per page, cached the same way (links);
- the annotation rectangles of a file (qpdf --json) and the page boxes of
  our text-dump files, to tell text that pdftotext reads from annotation
  appearances;
- the search buffer that text-search builds from a page's text, made from
  pdftotext's text by the same rules (line breaks, runs of spaces, hyphens,
  typographic quotes, lower case), and the match step over it (plain or
  regular expression, case, whole words), so that a difference with
  text-search is a difference of the text, not of the rules.

  searchref.py [--corpus DIR] [--work DIR] [-j N] [--only SUBSTR]
      fills the caches.
"""
import argparse, concurrent.futures, html, json, os, re, sys, unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import textcompare, textref

HYPHENS = frozenset('-\u00ad\u2010\u2011\uff0d')
QUOTES = {'\u2019': "'", '\u201c': '"', '\u201d': '"'}
# The units that bound a whole word, beside white space and punctuation.
WORD_BOUNDARIES = frozenset(' \n.,?:;"\'<>`~!@#$%^&()[]{}|_\\-=+/*')

MODE_REGEX, MODE_CASE, MODE_WORD = 0x01, 0x02, 0x04


def work_dir():
    """KZR_MSEARCH_WORK, else msearch beside textref.py's work folder."""
    if os.environ.get('KZR_MSEARCH_WORK'):
        return os.environ['KZR_MSEARCH_WORK']
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(os.path.dirname(textref.work_dir(here)), 'msearch')


def cache_path(work, kind, rel):
    return os.path.join(work, kind, rel.replace('/', '__') + '.json')


def poppler(corpus, rec, args):
    """pdftotext with the manifest's passwords (user, then owner), then none."""
    path = os.path.join(corpus, rec['file'])
    pw = [p for p in (rec.get('ref_password', ''), rec.get('password', '')) if p]
    tries = [['-upw', textref.password_bytes(p)] for p in pw] + \
            [['-opw', textref.password_bytes(p)] for p in pw] + [[]]
    rc, data = None, b''
    for extra in tries:
        rc, data = textref.run(['pdftotext'] + extra + args + [path, '-'])
        if rc == 0:
            break
    return rc, data


def parse_bbox(data):
    """Pages of pdftotext -bbox: {'w', 'h', 'words': [[x1, y1, x2, y2, text]]}."""
    text = data.decode('utf-8', 'replace')
    pages = []
    for m in re.finditer(r'<page ([^>]*)>(.*?)</page>', text, re.S):
        a = textref.attrs(m.group(1))
        words = []
        for w in re.finditer(r'<word ([^>]*)>(.*?)</word>', m.group(2), re.S):
            b = textref.attrs(w.group(1))
            words.append([float(b[k]) for k in ('xMin', 'yMin', 'xMax', 'yMax')] + [html.unescape(w.group(2))])
        pages.append({'w': float(a['width']), 'h': float(a['height']), 'words': words})
    return pages


def fill(corpus, work, rec, kind):
    dest = cache_path(work, kind, rec['file'])
    try:
        with open(dest, encoding='utf-8') as f:
            if json.load(f).get('sha256') == rec['sha256']:
                return None
    except (OSError, ValueError):
        pass
    if kind == 'pdftotext':
        rc, data = poppler(corpus, rec, [])
        pages = textref.split_pages(data) if rc == 0 else []
    else:
        rc, data = poppler(corpus, rec, ['-bbox'])
        pages = parse_bbox(data) if rc == 0 else []
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    with open(dest + '.tmp', 'w', encoding='utf-8') as f:
        json.dump({'file': rec['file'], 'sha256': rec['sha256'], 'status': rc, 'pages': pages}, f,
                  ensure_ascii=False, separators=(',', ':'))
    os.replace(dest + '.tmp', dest)
    return rec['file'], kind, rc


def load(work, kind, rel):
    with open(cache_path(work, kind, rel), encoding='utf-8') as f:
        return json.load(f)


def fill_all(corpus, work, kinds, jobs=4, only=''):
    recs = [r for r in textref.read_manifest(corpus) if not only or only in r['file']]
    items = [(r, k) for r in recs for k in kinds]
    with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
        for done in ex.map(lambda it: fill(corpus, work, *it), items):
            if done:
                print('%s\t%s\t%s' % done, flush=True)
    return recs


# ---------------------------------------------------------------- the buffer

def lower_unit(c):
    low = c.lower()
    return low if len(low) == 1 else c


def tidy_lines(text):
    """One line break between lines, no spaces before it: our page text has
    neither blank lines nor trailing spaces, pdftotext's has both."""
    lines = [l.rstrip(' ') for l in text.replace('\r', '\n').split('\n')]
    return '\n'.join(l for l in lines if l.strip())


def search_buffer(text, mode, keep_hyphens=False):
    """(buffer, hyphens removed at line ends) as text-search builds them.

    Line break: a space between two other units unless one of them is a
    hyphen (then dropped); a space before a space or line break dropped;
    typographic quotes folded; plain mode drops a hyphen before a line break
    (recording the position after which it was) and keeps the others, which
    is what the match rules amount to for a pattern without hyphens: such
    a pattern never matches across an inner hyphen. A plain pattern with
    hyphens must meet one at each of its own, and no other inside the match:
    the buffer then keeps every hyphen (all as U+002D). Lower case unless
    case or regular-expression mode.
    """
    out, line_end = [], set()
    n = len(text)
    regex = mode & MODE_REGEX
    for i, c in enumerate(text):
        if c == '\n':
            j = i - 1
            while j >= 0 and text[j] == ' ':
                j -= 1
            k = i + 1
            while k < n and text[k] == ' ':
                k += 1
            if j >= 0 and text[j] not in HYPHENS and i + 1 < n and k < n and text[k] not in HYPHENS:
                out.append(' ')
            continue
        if c == ' ':
            if i + 1 < n and text[i + 1] in ' \n':
                continue
            out.append(' ')
            continue
        if c in HYPHENS and not regex:
            if keep_hyphens:
                out.append('-')
                continue
            if i + 1 < n and text[i + 1] == '\n':
                line_end.add(len(out) - 1)
                continue
        out.append(QUOTES.get(c, c))
    buf = ''.join(out)
    if not (mode & (MODE_REGEX | MODE_CASE)):
        buf = ''.join(lower_unit(c) for c in buf)
    return buf, line_end


def is_separator(c):
    o = ord(c)
    return (c in WORD_BOUNDARIES or 1 <= o <= 32 or o == 0xA0 or 0x2000 <= o <= 0x200F or
            0x2028 <= o <= 0x202F or 0x206A <= o <= 0x206F or unicodedata.category(c).startswith('P'))


def normalise_pattern(pattern, mode):
    p = re.sub(' +', ' ', pattern)
    p = ''.join(QUOTES.get(c, c) for c in p)
    if mode & MODE_REGEX:
        return p
    if any(c not in HYPHENS for c in p):
        p = ''.join('-' if c in HYPHENS else c for c in p)
    return p if mode & MODE_CASE else ''.join(lower_unit(c) for c in p)


def find_matches(text, pattern, mode):
    """[(start, end, matched)] of the search over one page's text."""
    pat = normalise_pattern(pattern, mode)
    dashed = not (mode & MODE_REGEX) and any(c in HYPHENS for c in pat) and any(c not in HYPHENS for c in pat)
    buf, line_end = search_buffer(tidy_lines(text), mode, dashed)
    if mode & MODE_REGEX:
        rx = re.compile(pat, 0 if mode & MODE_CASE else re.IGNORECASE)

        def candidate(pos):
            m = rx.search(buf, pos)
            return (m.start(), m.end()) if m and m.end() > m.start() else None
    else:
        def candidate(pos):
            s = buf.find(pat, pos)
            return (s, s + len(pat)) if s >= 0 else None
    plain = not (mode & MODE_REGEX)
    res, pos = [], 0
    while pos <= len(buf):
        c = candidate(pos)
        if not c:
            break
        s, e = c
        if mode & MODE_WORD:
            start_ok = s == 0 or is_separator(buf[s - 1]) or is_separator(buf[s]) or (plain and s - 1 in line_end)
            end_ok = e == len(buf) or is_separator(buf[e - 1]) or is_separator(buf[e]) or (plain and e - 1 in line_end)
            if not (start_ok and end_ok):
                pos = e
                continue
        res.append((s, e, buf[s:e]))
        pos = e
    return res


def annotation_rects(corpus, rec):
    """{page: [(subtype, rect in user space)]} of the file's annotations
    (qpdf --json), for telling text that pdftotext takes from annotation
    appearances."""
    cmd = ['qpdf', '--json=2', '--json-key=pages', '--json-key=qpdf']
    if rec.get('password'):
        cmd.append('--password=' + rec['password'])
    rc, data = textref.run(cmd + [os.path.join(corpus, rec['file'])])
    try:
        doc = json.loads(data.decode('utf-8', 'replace'))
    except ValueError:
        return {}
    objs = {}
    for part in doc.get('qpdf', [])[1:2]:
        for k, v in part.items():
            if k.startswith('obj:') and isinstance(v, dict):
                objs[k[4:]] = v.get('value')

    def deref(v):
        for _ in range(8):
            if isinstance(v, str) and v.endswith(' R') and v in objs:
                v = objs[v]
            else:
                break
        return v
    out = {}
    for pg in doc.get('pages', []):
        page = deref(pg.get('object'))
        annots = deref(page.get('/Annots')) if isinstance(page, dict) else None
        rects = []
        for a in annots if isinstance(annots, list) else []:
            a = deref(a)
            if not isinstance(a, dict):
                continue
            r = deref(a.get('/Rect'))
            if isinstance(r, list) and len(r) == 4:
                try:
                    r = [float(deref(v)) for v in r]
                except (TypeError, ValueError):
                    continue
                rects.append((a.get('/Subtype'), [min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3])]))
        out[pg.get('pageposfrom1')] = rects
    return out


def page_boxes(dump_path):
    """{page: {'media', 'rotate'}} from the P records of a text-dump file."""
    out = {}
    try:
        with open(dump_path, encoding='utf-8', errors='replace') as f:
            for line in f:
                v = line.rstrip('\n').split('\t')
                if v[0] == 'P' and len(v) >= 5:
                    out[int(v[1])] = {'media': [float(x) for x in v[2].split()], 'rotate': int(float(v[4])) % 360}
    except OSError:
        pass
    return out


def in_annotations(pattern, mode, words, rects, boxes):
    """The pattern's matches (its first word's, for a phrase) in those of
    pdftotext's words on the page that lie in an annotation's rectangle."""
    if not words or not rects or not boxes:
        return 0
    if mode & MODE_REGEX:
        rx = re.compile(pattern, 0 if mode & MODE_CASE else re.IGNORECASE)
        hit = lambda t: len(rx.findall(t))
    else:
        first = pattern.split(' ')[0]
        key = first if mode & MODE_CASE else first.lower()
        hit = lambda t: (t if mode & MODE_CASE else t.lower()).count(key)
    boxes_ref = [textcompare.to_poppler(r, boxes['media'], boxes['rotate']) for _, r in rects]
    n = 0
    for w in words:
        k = hit(w[4])
        if k:
            cx, cy = (w[0] + w[2]) / 2, (w[1] + w[3]) / 2
            if any(b[0] - 1 <= cx <= b[2] + 1 and b[1] - 1 <= cy <= b[3] + 1 for b in boxes_ref):
                n += k
    return n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--corpus', default=textref.default_corpus(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument('--work', default=work_dir())
    ap.add_argument('-j', type=int, default=4)
    ap.add_argument('--only', default='')
    a = ap.parse_args()
    fill_all(a.corpus, a.work, ['pdftotext', 'bbox'], a.j, a.only)


if __name__ == '__main__':
    main()
