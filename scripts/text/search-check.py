#!/usr/bin/env python3
"""text-search against pdftotext's text over every corpus page, per query.

For each query of QUERIES (single words, phrases that cross line breaks,
the case and whole-word options, regular expressions) and each corpus file:

  reference  pdftotext's page text (searchref.py, cached), searched by the
             rules of text-search's buffer and match step (searchref.py);
  ours       `text-search [--mode N] [--password P] FILE PATTERN`, its
             "M page text" records (output cached per query and file).

Per query: matches of each, found-of-reference (sum over (file, page) of
min(ours, reference) over the reference's sum), matches beyond the
reference, and every (file, page) whose counts differ, classified:

  ours-failed / ref-failed   the file gave no result in one reader
  pages-differ               the readers count different pages
  search-vs-own-text         text-search differs from the same rules run
                             over our own extracted text (text-dump): a
                             fault of the search, not of the text
  and, where text-search agrees with our own text, why that text differs
  from pdftotext's:
  (tried in this order)
  annotation-text            pdftotext found more, and the extra words lie
                             in annotation rectangles (qpdf --json): text
                             of annotation appearances, which pdftotext
                             reads and our page text does not hold
  compatibility-forms        equal once both are NFKC-normalised (ligatures)
  hyphenation                our text, with each hyphen at a line end
                             joined as pdftotext joins it, gives the
                             reference's count
  spacing                    equal (and found) with all white space
                             removed: a word split or joined differently
  mutool-agrees              mutool's text gives our count (pdftotext reads
                             the page differently from both)
  text-differs               anything else (examples listed)
  no-own-text                no text-dump page to compare with
The reference's text has its blank lines and line-end spaces removed first:
our page text has neither. Matches of ours without a highlight quad (Q
record) are counted too.

  search-check.py [--tool PATH] [--dump DIR] [--corpus DIR] [--work DIR]
                  [-j N] [--only SUBSTR] [--query ID] [--redo]
  Defaults: build/src/Apps/text-search of this checkout, our text dumps in
  <work>/dump (textours.py --out <work>/dump), <work> = searchref.work_dir().
  Writes <work>/search/report.txt and report.json.
"""
import argparse, collections, concurrent.futures, json, os, re, resource, subprocess, sys, unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import searchref, textref

R, C, W = searchref.MODE_REGEX, searchref.MODE_CASE, searchref.MODE_WORD
MONTHS = 'January|February|March|April|May|June|July|August|September|October|November|December'

# id, pattern, mode, what it tries
QUERIES = [
    ('potato', 'potato', 0, 'common word of the test files (61 files)'),
    ('the', 'the', 0, 'common word, also inside others (there, other)'),
    ('the-word', 'the', W, 'whole word: not inside there, other'),
    ('The-case', 'The', C, 'capitalised word, case option'),
    ('Page-case-word', 'Page', C | W, 'case and whole word together'),
    ('Uber-case', '\u00dcber', C, 'capital non-ASCII letter, case option'),
    ('interpreter', 'interpreter', 0, 'word hyphenated at line ends (inter-/preter)'),
    ('Aussenwinkel', 'Au\u00dfenwinkel', 0, 'rare non-ASCII word, hyphenated once'),
    ('efficient', 'efficient', 0, 'word often set with an ffi ligature'),
    ('field', 'field', 0, 'word often set with an fi ligature'),
    ('tempor-invidunt', 'tempor invidunt', 0, 'phrase across a line break'),
    ('native-code', 'native code', 0, 'phrase, partly across line breaks'),
    ('dolor-sit-amet', 'dolor sit amet', 0, 'three-word phrase'),
    ('trace-word', 'trace', W, 'whole word: not in traces, TraceMonkey'),
    ('loop-word', 'loop', W, 'whole word: not in loops'),
    ('dont', "don't", 0, 'apostrophe folding (U+2019 in the text)'),
    ('trace-based', 'trace-based', 0, 'pattern with a hyphen'),
    ('rx-year', r'(?<![0-9])(?:19|20)[0-9]{2}(?![0-9])', R, 'regex: a year'),
    ('rx-decimal', r'[0-9]+\.[0-9]+', R, 'regex: a decimal number'),
    ('rx-date', r'(?:%s) [0-9]{1,2}, [0-9]{4}' % MONTHS, R, 'regex: a written date'),
    ('rx-email', r'[a-z0-9.]+@[a-z0-9.-]+\.[a-z]+', R, 'regex: an e-mail address (case-insensitive)'),
    ('rx-acronym', r'[A-Z]{3,}', R | C, 'regex with the case option: capitals'),
]

TIME_LIMIT = 300
MEMORY_LIMIT = 4 << 30
RECORD = re.compile(r'^([MQTX])[\t ](.*)$')


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def cache_name(rel):
    return rel.replace('/', '__')


def run_ours(tool, corpus, rec, query, dest):
    """Runs text-search once; keeps stdout, then a status record."""
    qid, pattern, mode, _ = query
    cmd = [tool]
    if mode:
        cmd += ['--mode', str(mode)]
    if rec.get('password'):
        cmd += ['--password', rec['password']]
    cmd += [os.path.join(corpus, rec['file']), pattern]
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIME_LIMIT,
                           preexec_fn=limit_child)
        status, out, err = p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        status, out, err = 'timeout', e.stdout or b'', b''
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    with open(dest + '.tmp', 'wb') as f:
        f.write(out)
        f.write(('\nS\t%s\t%s\n' % (status, ' '.join(err.decode('utf-8', 'replace').split())[:300])).encode())
    os.replace(dest + '.tmp', dest)


def read_ours(path):
    """{'status', 'err', 'pages', 'matches': Counter(page), 'texts': {page: [text]}, 'seconds'}."""
    res = {'status': None, 'err': '', 'pages': None, 'seconds': None,
           'matches': collections.Counter(), 'texts': collections.defaultdict(list), 'quads': 0, 'unquadded': 0}
    quadded = True
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('S\t'):
                _, st, err = (line.split('\t', 2) + [''])[:3]
                res['status'], res['err'] = (int(st) if st.lstrip('-').isdigit() else st), err
                continue
            m = RECORD.match(line)
            if not m:
                continue
            kind, rest = m.groups()
            if kind == 'M':
                page, _, text = rest.partition(' ') if '\t' not in rest else rest.partition('\t')
                if page.isdigit():
                    res['matches'][int(page)] += 1
                    res['texts'][int(page)].append(text)
                    res['unquadded'] += 1
                    quadded = False
            elif kind == 'Q':
                res['quads'] += 1
                if not quadded:
                    res['unquadded'] -= 1
                    quadded = True
            elif kind == 'T':
                v = rest.split()
                try:
                    res['seconds'], res['pages'] = float(v[0]), int(v[1])
                except (ValueError, IndexError):
                    pass
    return res


def read_dump(path):
    """Our extracted text per page from a text-dump file: {page: text}."""
    pages, cur, lines, line = {}, None, [], None
    try:
        f = open(path, encoding='utf-8', errors='replace')
    except OSError:
        return None
    with f:
        for raw in f:
            v = raw.rstrip('\n').split('\t')
            if v[0] == 'P':
                if cur is not None:
                    pages[cur] = '\n'.join(lines)
                cur, lines = int(v[1]), []
            elif v[0] == 'L':
                lines.append('')
            elif v[0] == 'W' and lines:
                lines[-1] = (lines[-1] + ' ' if lines[-1] else '') + (v[2] if len(v) > 2 else '')
    if cur is not None:
        pages[cur] = '\n'.join(lines)
    return pages


def mutool_pages(rel):
    try:
        with open(os.path.join(textref.work_dir(os.path.dirname(os.path.abspath(__file__))), 'ref', textref.cache_name(rel)), encoding='utf-8') as f:
            d = json.load(f)
    except (OSError, ValueError):
        return None
    if d.get('status', {}).get('mutool') != 0:
        return None
    return ['\n'.join(l['text'] for l in pg['lines']) for pg in d.get('mutool', [])]


def count(text, pattern, mode):
    return len(searchref.find_matches(text, pattern, mode)) if text is not None else None


def nfkc(text):
    return unicodedata.normalize('NFKC', text)


def classify(q, ref_text, own_text, mu_text, ref_n, ours_n, in_annots):
    _, pattern, mode, _ = q
    own_n = count(own_text, pattern, mode)
    if own_text is not None and own_n != ours_n:
        return 'search-vs-own-text', own_n
    if own_text is None:
        return 'no-own-text', None
    if ref_n > ours_n and in_annots() >= ref_n - ours_n:
        return 'annotation-text', own_n
    a, b = count(nfkc(ref_text), nfkc(pattern), mode), count(nfkc(own_text), nfkc(pattern), mode)
    if a == b and (a, b) != (ref_n, ours_n):
        return 'compatibility-forms', own_n
    # A hyphen at a line end kept in our text, joined by pdftotext.
    if count(re.sub(r'-\n', '', own_text), pattern, mode) == ref_n:
        return 'hyphenation', own_n
    if not (mode & R):
        squeeze = pattern.replace(' ', '')
        a = count(re.sub(r'\s', '', ref_text), squeeze, mode & ~W)
        b = count(re.sub(r'\s', '', own_text), squeeze, mode & ~W)
        if a == b and a > 0:
            return 'spacing', own_n
    if mu_text is not None and count(mu_text, pattern, mode) == ours_n:
        return 'mutool-agrees', own_n
    return 'text-differs', own_n


def context(text, pattern, mode, limit=3):
    """A few matches of the pattern in a text with 25 characters around."""
    if text is None:
        return []
    buf, _ = searchref.search_buffer(searchref.tidy_lines(text), mode | C)
    out = []
    for s, e, _ in searchref.find_matches(text, pattern, mode)[:limit]:
        out.append(buf[max(0, s - 25):e + 25])
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.abspath(os.path.join(here, '..', '..'))
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', default=os.path.join(top, 'build', 'src', 'Apps', 'text-search'))
    ap.add_argument('--corpus', default=textref.default_corpus(here))
    ap.add_argument('--work', default=searchref.work_dir())
    ap.add_argument('--dump', default=None)
    ap.add_argument('-j', type=int, default=4)
    ap.add_argument('--only', default='')
    ap.add_argument('--query', action='append', default=[])
    ap.add_argument('--redo', action='store_true', help='run text-search again even where cached')
    a = ap.parse_args()
    dump_dir = a.dump or os.path.join(a.work, 'dump')
    out_dir = os.path.join(a.work, 'search')
    recs = searchref.fill_all(a.corpus, a.work, ['pdftotext'], a.j, a.only)
    queries = [q for q in QUERIES if not a.query or q[0] in a.query]

    todo = []
    for q in queries:
        for rec in recs:
            dest = os.path.join(out_dir, 'ours', q[0], cache_name(rec['file']) + '.txt')
            if a.redo or not os.path.exists(dest):
                todo.append((rec, q, dest))
    if todo and not os.access(a.tool, os.X_OK):
        sys.exit('no text-search at %s (build it: kzr_build build text-search -DCMAKE_BUILD_TYPE=Release)' % a.tool)
    with concurrent.futures.ThreadPoolExecutor(a.j) as ex:
        for i, _ in enumerate(ex.map(lambda it: run_ours(a.tool, a.corpus, *it), todo)):
            if (i + 1) % 200 == 0:
                print('ran %d of %d' % (i + 1, len(todo)), flush=True)

    refs = {r['file']: searchref.load(a.work, 'pdftotext', r['file']) for r in recs}
    dumps = {r['file']: read_dump(os.path.join(dump_dir, cache_name(r['file']) + '.tsv')) for r in recs}
    mutool, annots, boxes, bbox = {}, {}, {}, {}
    report = {'queries': []}
    lines = []
    total_ref = total_found = total_extra = unquadded = quads = cells = cells_equal = 0
    own_cells = own_equal = 0
    own_diffs = []
    for q in queries:
        qid, pattern, mode, what = q
        ref_sum = ours_sum = found = extra = 0
        files_ref = files_ours = 0
        diffs = []
        classes = collections.Counter()
        for rec in recs:
            rel = rec['file']
            ref = refs[rel]
            ours = read_ours(os.path.join(out_dir, 'ours', qid, cache_name(rel) + '.txt'))
            ref_pages = ref['pages'] if ref['status'] == 0 else None
            ref_counts = {i + 1: count(t, pattern, mode) for i, t in enumerate(ref_pages or [])}
            ref_counts = {k: v for k, v in ref_counts.items() if v}
            oc = ours['matches']
            # The same rules over our own page text: any difference there is
            # the search's, not the text's.
            own_pages = dumps.get(rel)
            if ours['status'] in (0, 3) and own_pages:
                for page, text in own_pages.items():
                    n = count(text, pattern, mode)
                    if n or oc.get(page, 0):
                        own_cells += 1
                        own_equal += n == oc.get(page, 0)
                        if n != oc.get(page, 0):
                            own_diffs.append((qid, rel, page, n, oc.get(page, 0)))
            unquadded += ours['unquadded']
            quads += ours['quads']
            ref_sum += sum(ref_counts.values())
            ours_sum += sum(oc.values())
            files_ref += bool(ref_counts)
            files_ours += bool(oc)
            for page in sorted(set(ref_counts) | set(oc)):
                rn, on = ref_counts.get(page, 0), oc.get(page, 0)
                cells += 1
                cells_equal += rn == on
                found += min(rn, on)
                extra += max(0, on - rn)
                if rn == on:
                    continue
                if ours['status'] not in (0, 3) or ours['pages'] is None:
                    cls, own_n = 'ours-failed', None
                elif ref_pages is None:
                    cls, own_n = 'ref-failed', None
                elif len(ref_pages) != ours['pages']:
                    cls, own_n = 'pages-differ', None
                else:
                    own = (dumps.get(rel) or {}).get(page) if dumps.get(rel) is not None else None
                    if rel not in mutool:
                        mutool[rel] = mutool_pages(rel)
                    mu = mutool[rel][page - 1] if mutool[rel] and page <= len(mutool[rel]) else None
                    def in_annots(rel=rel, rec=rec, page=page):
                        if rel not in annots:
                            annots[rel] = searchref.annotation_rects(a.corpus, rec)
                            boxes[rel] = searchref.page_boxes(os.path.join(dump_dir, cache_name(rel) + '.tsv'))
                            try:
                                bbox[rel] = searchref.load(a.work, 'bbox', rel)
                            except (OSError, ValueError):
                                bbox[rel] = None
                        bb = bbox[rel]
                        words = bb['pages'][page - 1]['words'] if bb and bb['status'] == 0 and page <= len(bb['pages']) else None
                        return searchref.in_annotations(pattern, mode, words, annots[rel].get(page), boxes[rel].get(page))
                    cls, own_n = classify(q, ref_pages[page - 1], own, mu, rn, on, in_annots)
                classes[cls] += 1
                d = {'file': rel, 'page': page, 'ref': rn, 'ours': on, 'own_text': own_n, 'class': cls,
                     'status': ours['status'], 'err': ours['err'][:120]}
                if ref_pages and page <= len(ref_pages):
                    d['ref_context'] = context(ref_pages[page - 1], pattern, mode)
                own_pages = dumps.get(rel) or {}
                if page in own_pages:
                    d['own_context'] = context(own_pages[page], pattern, mode)
                d['ours_texts'] = ours['texts'].get(page, [])[:3]
                diffs.append(d)
        total_ref += ref_sum
        total_found += found
        total_extra += extra
        share = 100.0 * found / ref_sum if ref_sum else 100.0
        report['queries'].append({'id': qid, 'pattern': pattern, 'mode': mode, 'what': what, 'ref': ref_sum,
                                  'ours': ours_sum, 'found': found, 'extra': extra, 'files_ref': files_ref,
                                  'files_ours': files_ours, 'classes': dict(classes), 'diffs': diffs})
        lines.append('%-16s mode %-2d %-34s ref %5d (%3d files)  ours %5d (%3d files)  found %5d = %6.2f %%  extra %4d  %s' % (
            qid, mode, repr(pattern)[:34], ref_sum, files_ref, ours_sum, files_ours, found, share, extra,
            ' '.join('%s:%d' % kv for kv in sorted(classes.items()))))
    share = 100.0 * total_found / total_ref if total_ref else 100.0
    lines.append('ALL queries: reference %d, found %d = %.2f %%, beyond the reference %d' % (
        total_ref, total_found, share, total_extra))
    lines.append('(query, file, page) with a match in either: %d, same count in both: %d' % (cells, cells_equal))
    lines.append('highlight quads written %d; matches without one %d' % (quads, unquadded))
    lines.append('text-search against the same rules over our own page text (text-dump): '
                 '(query, file, page) with a match in either %d, same count %d' % (own_cells, own_equal))
    lines += ['  own text differs: %s %s p%d rules %d text-search %d' % d for d in own_diffs]
    lines.append('')
    for qr in report['queries']:
        for d in qr['diffs']:
            lines.append('%s\t%s\tp%d\tref %d\tours %d\town-text %s\t%s\t%s\tref:%s\town:%s\tours:%s' % (
                qr['id'], d['file'], d['page'], d['ref'], d['ours'], d['own_text'], d['class'], d['err'],
                d.get('ref_context'), d.get('own_context'), d['ours_texts']))
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, 'report.json'), 'w', encoding='utf-8') as f:
        json.dump(report, f, ensure_ascii=False, indent=1)
    with open(os.path.join(out_dir, 'report.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    print('\n'.join(lines[:len(queries) + 4 + len(own_diffs)]))


if __name__ == '__main__':
    main()
