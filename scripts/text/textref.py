#!/usr/bin/env python3
"""Reference text of every corpus page from independent readers, cached.

For each file of the corpus manifest this runs
  pdftotext -raw            -> words per page
  pdftotext (default order) -> lines per page
  pdftotext -bbox-layout    -> words and lines with boxes per page
  mutool draw -F stext      -> lines (with boxes) per page, words from them
and keeps the result as one small JSON per file under the cache folder
(text and numbers only; default <work>/ref, where <work> is KZR_TEXT_WORK or
tmp/text beside the shared/ folder of the corpus). A file whose cache entry matches its sha256 is
not read again.

Then, for the files where the words of pdftotext -raw and of mutool agree
below 98 % (textcompare.py's measure), pdfminer.six's text per page is added
as a third reader (key "pdfminer").

  textref.py [--corpus DIR] [--cache DIR] [-j N] [--only SUBSTR]
"""
import argparse, concurrent.futures, html, json, os, re, resource, subprocess, sys

TOOL_TIMEOUT = 120          # seconds per tool run; the corpus has a bomb
TOOL_MEMORY = 2 << 30       # address space per tool run


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (TOOL_MEMORY, TOOL_MEMORY))


def run(cmd):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=TOOL_TIMEOUT, preexec_fn=limit_child)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return 'timeout', b''


def password_bytes(text):
    if text.startswith('hex:'):
        return bytes.fromhex(text[4:])
    return text.encode('utf-8')


def read_manifest(corpus):
    rows = []
    with open(os.path.join(corpus, 'MANIFEST.tsv'), encoding='utf-8') as f:
        head = f.readline().rstrip('\n').split('\t')
        for line in f:
            rec = dict(zip(head, line.rstrip('\n').split('\t')))
            rows.append(rec)
    return rows


def cache_name(rel):
    return rel.replace('/', '__') + '.json'


def split_pages(data):
    text = data.decode('utf-8', 'replace')
    pages = text.split('\f')
    if pages and pages[-1].strip() == '':
        pages.pop()
    return pages


ATTR = re.compile(r'(\w+)="([^"]*)"')


def attrs(tag):
    return {k: v for k, v in ATTR.findall(tag)}


def parse_bbox_layout(data):
    """Pages of pdftotext -bbox-layout: size, lines (box, words (box, text))."""
    text = data.decode('utf-8', 'replace')
    pages = []
    tok = re.compile(r'<page [^>]*>|</page>|<line [^>]*>|</line>|<word [^>]*>.*?</word>', re.S)
    page = line = None
    for m in tok.finditer(text):
        t = m.group(0)
        if t.startswith('<page '):
            a = attrs(t)
            page = {'w': float(a['width']), 'h': float(a['height']), 'lines': []}
            pages.append(page)
        elif t == '</page>':
            page = None
        elif t.startswith('<line '):
            a = attrs(t)
            line = {'box': [float(a[k]) for k in ('xMin', 'yMin', 'xMax', 'yMax')], 'words': []}
            if page is not None:
                page['lines'].append(line)
        elif t == '</line>':
            line = None
        else:
            head, _, rest = t.partition('>')
            a = attrs(head)
            word = html.unescape(rest[:-len('</word>')])
            if line is not None:
                line['words'].append([round(float(a[k]), 3) for k in ('xMin', 'yMin', 'xMax', 'yMax')] + [word])
    return pages


def parse_stext(data):
    """Pages of mutool stext: size and lines (box, text) in mutool's order."""
    text = data.decode('utf-8', 'replace')
    pages = []
    tok = re.compile(r'<page [^>]*>|<line [^>]*>|</line>|<char [^>]*/>')
    page = line = None
    for m in tok.finditer(text):
        t = m.group(0)
        if t.startswith('<page '):
            a = attrs(t)
            page = {'w': float(a.get('width', 0)), 'h': float(a.get('height', 0)), 'lines': []}
            pages.append(page)
        elif t.startswith('<line '):
            a = attrs(t)
            line = {'box': [round(float(v), 3) for v in a['bbox'].split()], 'chars': []}
            if page is not None:
                page['lines'].append(line)
        elif t == '</line>':
            if line is not None:
                chars = line.pop('chars')
                line['text'] = ''.join(c for c, _ in chars)
                # Words: runs of characters between white space, boxed by
                # the bounds of their quads.
                words, cur = [], []
                for c, q in chars + [(' ', None)]:
                    if c.isspace() or not c:
                        if cur:
                            xs = [v for qq in cur for v in qq[0::2]]
                            ys = [v for qq in cur for v in qq[1::2]]
                            words.append([round(min(xs), 3), round(min(ys), 3), round(max(xs), 3),
                                          round(max(ys), 3), ''.join(cc for cc, _ in cur_chars)])
                        cur, cur_chars = [], []
                    else:
                        if not cur:
                            cur_chars = []
                        cur.append(q)
                        cur_chars.append((c, q))
                line['words'] = words
            line = None
        else:
            if line is not None:
                a = attrs(t)
                quad = [float(v) for v in a.get('quad', '0 0 0 0 0 0 0 0').split()]
                line['chars'].append((html.unescape(a.get('c', '')), quad))
    return pages


def reference(corpus, rec):
    path = os.path.join(corpus, rec['file'])
    pw = [p for p in (rec.get('ref_password', ''), rec.get('password', '')) if p]
    out = {'file': rec['file'], 'sha256': rec['sha256'], 'status': {}}

    def poppler(args):
        # A password may be the owner's only (-opw); then none at all.
        tries = [['-upw', password_bytes(p)] for p in pw] + [['-opw', password_bytes(p)] for p in pw] + [[]]
        for extra in tries:
            rc, data = run(['pdftotext'] + extra + args + [path, '-'])
            if rc == 0:
                return rc, data
        return rc, data

    rc, data = poppler(['-raw'])
    out['status']['raw'] = rc
    out['raw'] = split_pages(data) if rc == 0 else []
    rc, data = poppler([])
    out['status']['default'] = rc
    out['default'] = [[l for l in pg.split('\n') if l.strip()] for pg in split_pages(data)] if rc == 0 else []
    rc, data = poppler(['-bbox-layout'])
    out['status']['bbox'] = rc
    out['bbox'] = parse_bbox_layout(data) if rc == 0 else []

    mutool(rec, path, out)
    return out


def mutool(rec, path, out):
    mpw = [p for p in (rec.get('password', ''), rec.get('ref_password', '')) if p and not p.startswith('hex:')]
    for p in mpw + [None]:
        extra = ['-p', p] if p else []
        rc, data = run(['mutool', 'draw', '-F', 'stext', '-o', '-'] + extra + [path])
        if rc == 0:
            break
    out['status']['mutool'] = rc
    out['mutool'] = parse_stext(data) if rc == 0 else []


def default_corpus(here):
    """KZR_CORPUS_DIR, else shared/corpus beside the checkout or a folder above it."""
    if os.environ.get('KZR_CORPUS_DIR'):
        return os.environ['KZR_CORPUS_DIR']
    d = os.path.abspath(os.path.join(here, '..', '..'))
    while True:
        cand = os.path.join(os.path.dirname(d), 'shared', 'corpus')
        if os.path.isfile(os.path.join(cand, 'MANIFEST.tsv')) or os.path.dirname(d) == d:
            return cand
        d = os.path.dirname(d)


PDFMINER = r"""
import sys
from pdfminer.high_level import extract_text
from pdfminer.pdfpage import PDFPage
path, pw = sys.argv[1], sys.argv[2]
with open(path, 'rb') as f:
    n = sum(1 for _ in PDFPage.get_pages(f, password=pw))
for i in range(n):
    sys.stdout.write(extract_text(path, password=pw, page_numbers=[i]))
    sys.stdout.write('\f')
"""


def add_pdfminer(corpus, rec, dest):
    with open(dest, encoding='utf-8') as f:
        res = json.load(f)
    if 'pdfminer' in res:
        return None
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import textcompare
    a = textcompare.ref_words(res, 'raw')
    b = textcompare.ref_words(res, 'mutool')
    if textcompare.ratio(textcompare.dice(a, b)) >= textcompare.THRESHOLD:
        return None
    pw = rec.get('password', '')
    rc, data = run(['/usr/bin/python3', '-c', PDFMINER, os.path.join(corpus, rec['file']), pw])
    res['status']['pdfminer'] = rc
    res['pdfminer'] = split_pages(data) if rc == 0 else None
    tmp = dest + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        json.dump(res, f, ensure_ascii=False, separators=(',', ':'))
    os.replace(tmp, dest)
    return rec['file'], rc


def work_dir(here, corpus=None):
    """KZR_TEXT_WORK, else tmp/text beside the folder that holds the corpus's shared/."""
    if os.environ.get('KZR_TEXT_WORK'):
        return os.environ['KZR_TEXT_WORK']
    corpus = corpus or default_corpus(here)
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(corpus))), 'tmp', 'text')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--corpus', default=default_corpus(here))
    ap.add_argument('--cache', default=os.path.join(work_dir(here), 'ref'))
    ap.add_argument('-j', type=int, default=3)
    ap.add_argument('--only', default='')
    ap.add_argument('--redo-mutool', action='store_true', help='read the mutool part of every entry again')
    a = ap.parse_args()
    os.makedirs(a.cache, exist_ok=True)
    if a.redo_mutool:
        def redo(rec):
            dest = os.path.join(a.cache, cache_name(rec['file']))
            with open(dest, encoding='utf-8') as f:
                res = json.load(f)
            mutool(rec, os.path.join(a.corpus, rec['file']), res)
            with open(dest + '.tmp', 'w', encoding='utf-8') as f:
                json.dump(res, f, ensure_ascii=False, separators=(',', ':'))
            os.replace(dest + '.tmp', dest)
            return rec['file']
        recs = [r for r in read_manifest(a.corpus) if not a.only or a.only in r['file']]
        with concurrent.futures.ThreadPoolExecutor(a.j) as ex:
            for name in ex.map(redo, recs):
                print('mutool', name, flush=True)
        return
    todo = []
    for rec in read_manifest(a.corpus):
        if a.only and a.only not in rec['file']:
            continue
        dest = os.path.join(a.cache, cache_name(rec['file']))
        try:
            with open(dest, encoding='utf-8') as f:
                if json.load(f).get('sha256') == rec['sha256']:
                    continue
        except (OSError, ValueError):
            pass
        todo.append((rec, dest))

    def work(item):
        rec, dest = item
        res = reference(a.corpus, rec)
        tmp = dest + '.tmp'
        with open(tmp, 'w', encoding='utf-8') as f:
            json.dump(res, f, ensure_ascii=False, separators=(',', ':'))
        os.replace(tmp, dest)
        return rec['file'], res['status']

    with concurrent.futures.ThreadPoolExecutor(a.j) as ex:
        for name, st in ex.map(work, todo):
            print(name, st, flush=True)

    third = []
    for rec in read_manifest(a.corpus):
        if a.only and a.only not in rec['file']:
            continue
        third.append((rec, os.path.join(a.cache, cache_name(rec['file']))))
    with concurrent.futures.ThreadPoolExecutor(a.j) as ex:
        for done in ex.map(lambda item: add_pdfminer(a.corpus, *item), third):
            if done:
                print('pdfminer', *done, flush=True)


if __name__ == '__main__':
    main()
