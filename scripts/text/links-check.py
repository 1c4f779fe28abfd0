#!/usr/bin/env python3
"""tesselink --url_links over every corpus file against pdftotext's text.

Per corpus file:
  ours       the file converted twice, without and with --url_links (the
             Release tesselink of this checkout). In each package every
             element with FixedPage.NavigateUri is a link; its area is its
             path geometry under its own and its ancestors' RenderTransform,
             in page units (1/96 inch, y down from the page's top), taken
             back to the PDF page's user space through the page's outer
             canvas transform and from there into pdftotext -bbox's frame
             (media box, top-left origin, /Rotate applied; the boxes from
             our text-dump files, textours.py --out <work>/dump).
             The links of the first package are the document's own link
             annotations; the links the second adds are the ones found in
             the text.
  reference  the link pattern (kLinkPattern of src/PDF/Text/LinkPattern.cpp,
             read from the source, Python re, IGNORECASE, ASCII folding)
             over pdftotext's page text, made into the search buffer of
             regular-expression mode (line breaks as spaces, a hyphen at a
             line end joined to the next line); a match becomes a link when
             it is an http or https address (scheme lower-cased), a "www."
             address (behind http://) or an e-mail address (behind mailto:).
Figures: per (file, page) the multiset of targets found against the
reference's, with the differences classified; for every added link, its
rectangle against the boxes of the words under it, of pdftotext -bbox and
of mutool stext (textref.py's cache): within 2 pt on all four sides, or by
how much not. Where a word holds more than the address (brackets, a full
stop) the part the address covers is estimated in proportion to its
characters; those are counted apart.

  links-check.py [--tool PATH] [--corpus DIR] [--work DIR] [-j N]
                 [--only SUBSTR] [--redo [all]]
  Results in <work>/links (<work> = searchref.work_dir()): report.txt,
  report.json and per-file link lists (the packages are removed once read).
"""
import argparse, collections, concurrent.futures, json, os, re, resource, shutil, subprocess, sys, zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import searchref, textcompare, textref

TIME_LIMIT = 300
MEMORY_LIMIT = 4 << 30
TOLERANCE = 2.0
NAV = 'FixedPage.NavigateUri'


def limit_child():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def link_pattern(top):
    src = open(os.path.join(top, 'src', 'PDF', 'Text', 'LinkPattern.cpp'), encoding='utf-8').read()
    m = re.search(r'kLinkPattern\[\]\s*=\s*R"~\((.*?)\)~";', src, re.S)
    return re.compile(m.group(1), re.IGNORECASE | re.ASCII)


def link_target(match):
    text = match.group(0)
    if match.group(1) is not None:
        low = text.lower()
        for scheme in ('http://', 'https://'):
            if low.startswith(scheme):
                return scheme + text[len(scheme):]
        if low.startswith('www.'):
            return 'http://' + text
        return None
    return 'mailto:' + text


def reference_links(rx, page_text):
    buf, _ = searchref.search_buffer(searchref.tidy_lines(page_text), searchref.MODE_REGEX)
    out = []
    for m in rx.finditer(buf):
        if m.end() > m.start():
            out.append((m.group(0), link_target(m)))
    return out


# ---------------------------------------------------------------- packages

def parse_matrix(text):
    v = [float(x) for x in re.split(r'[\s,]+', text.strip()) if x]
    return v if len(v) == 6 else None


def compose(inner, outer):
    """inner then outer, matrices (m11, m12, m21, m22, dx, dy)."""
    a, b, c, d, e, f = inner
    A, B, C, D, E, F = outer
    return [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F]


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def path_points(data):
    """Points of abbreviated path geometry (M L H V Z and the pairs of any
    other command, absolute or relative)."""
    toks = re.findall(r'[A-Za-z]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?', data)
    pts, cmd, cur, start, nums = [], 'M', (0.0, 0.0), (0.0, 0.0), []

    def flush():
        nonlocal cur, start, nums
        rel = cmd.islower()
        c = cmd.upper()
        if c == 'H':
            for v in nums:
                cur = (cur[0] * rel + v, cur[1])
                pts.append(cur)
        elif c == 'V':
            for v in nums:
                cur = (cur[0], cur[1] * rel + v)
                pts.append(cur)
        elif c == 'F':
            pass
        else:
            for i in range(0, len(nums) - 1, 2):
                p = (nums[i] + cur[0] * rel, nums[i + 1] + cur[1] * rel)
                pts.append(p)
                if c in 'ML' or i + 2 >= len(nums) - 1:
                    cur = p
            if c == 'M' and nums:
                start = (nums[0], nums[1]) if len(nums) > 1 else start
        nums = []

    for t in toks:
        if t.isalpha():
            flush()
            cmd = t
            if t in 'zZ':
                cur = start
        else:
            nums.append(float(t))
    flush()
    return pts


def local(tag):
    return tag.rsplit('}', 1)[-1]


def element_points(el):
    data = el.get('Data')
    if data and not data.startswith('{'):
        return path_points(data)
    pts = []
    for sub in el.iter():
        if local(sub.tag) == 'PathFigure' and sub.get('StartPoint'):
            pts += path_points('M ' + sub.get('StartPoint'))
        for key in ('Point', 'Points', 'Point1', 'Point2', 'Point3'):
            if sub.get(key):
                pts += path_points('M ' + sub.get(key))
    return pts


def page_links(xml_bytes):
    """(width, height, page matrix, [(uri, [x1, y1, x2, y2] in page units)]).

    The page matrix is the RenderTransform of the page's outermost canvas,
    the converter's map from the PDF page's user space to the page."""
    root = ET.fromstring(xml_bytes)
    links = []
    page_matrix = None
    for sub in root:
        if local(sub.tag) == 'Canvas' and sub.get('RenderTransform'):
            page_matrix = parse_matrix(sub.get('RenderTransform'))
            break

    def walk(el, m):
        own = el.get('RenderTransform')
        for sub in el:
            if local(sub.tag).endswith('.RenderTransform'):
                for mt in sub.iter():
                    if mt.get('Matrix'):
                        own = mt.get('Matrix')
        if own and not own.startswith('{'):
            mm = parse_matrix(own)
            if mm:
                m = compose(mm, m)
        if el.get(NAV) is not None:
            pts = [apply(m, x, y) for x, y in element_points(el)]
            if pts:
                xs, ys = [p[0] for p in pts], [p[1] for p in pts]
                links.append((el.get(NAV), [min(xs), min(ys), max(xs), max(ys)]))
            else:
                links.append((el.get(NAV), None))
        for sub in el:
            if not local(sub.tag).startswith(local(el.tag) + '.'):
                walk(sub, m)

    walk(root, [1, 0, 0, 1, 0, 0])
    return float(root.get('Width', 0)), float(root.get('Height', 0)), page_matrix, links


def package_links(path):
    """Pages of a package in document order: [{'w', 'h', 'matrix', 'links'}]."""
    pages = []
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        fdocs = sorted(n for n in names if n.endswith('.fdoc'))
        for fdoc in fdocs:
            root = ET.fromstring(z.read(fdoc))
            for pc in root.iter():
                if local(pc.tag) == 'PageContent' and pc.get('Source'):
                    src = pc.get('Source').lstrip('/')
                    if src not in names:
                        src = os.path.normpath(os.path.join(os.path.dirname(fdoc), src))
                    w, h, pm, links = page_links(z.read(src))
                    pages.append({'w': w, 'h': h, 'matrix': pm,
                                  'links': [[u, [round(v, 4) for v in r] if r else None] for u, r in links]})
    return pages


def convert(tool, corpus, rec, work, url_links):
    kind = 'with' if url_links else 'without'
    name = rec['file'].replace('/', '__')
    dest = os.path.join(work, 'links', kind, name + '.json')
    if os.path.exists(dest):
        return dest
    outdir = os.path.join(work, 'links', 'xps-' + kind, name)
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    cmd = [tool, '--noprompt', '-o', outdir] + (['--url_links'] if url_links else [])
    if rec.get('password'):
        cmd += ['-p', rec['password']]
    cmd.append(os.path.join(corpus, rec['file']))
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIME_LIMIT,
                           preexec_fn=limit_child)
        status, out = p.returncode, p.stdout.decode('utf-8', 'replace')
    except subprocess.TimeoutExpired:
        status, out = 'timeout', ''
    res = {'file': rec['file'], 'status': status, 'message': ' '.join(out.split())[-300:], 'pages': None}
    xps = [f for f in os.listdir(outdir) if f.endswith('.xps')]
    if xps:
        try:
            res['pages'] = package_links(os.path.join(outdir, xps[0]))
        except (zipfile.BadZipFile, ET.ParseError, KeyError) as e:
            res['error'] = str(e)
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    with open(dest + '.tmp', 'w', encoding='utf-8') as f:
        json.dump(res, f, ensure_ascii=False)
    os.replace(dest + '.tmp', dest)
    return dest


# ---------------------------------------------------------------- geometry

def invert(m):
    a, b, c, d, e, f = m
    det = a * d - b * c
    if not det:
        return None
    return [d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det]


def to_pdftotext(rect, page, boxes):
    """A rectangle of the package's page in pdftotext's frame: through the
    page matrix back to user space, then the media box with a top-left
    origin and the page's /Rotate (textcompare.to_poppler). Without the
    page's boxes (no text-dump of the file), 72/96 of the page units."""
    inv = invert(page['matrix']) if page.get('matrix') else None
    if inv is None or boxes is None:
        return [v * 0.75 for v in rect]
    pts = [apply(inv, x, y) for x in (rect[0], rect[2]) for y in (rect[1], rect[3])]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return textcompare.to_poppler([min(xs), min(ys), max(xs), max(ys)], boxes['media'], boxes['rotate'])


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]), min(a[3], b[3]) - max(a[1], b[1])


def words_box(rect, target, words):
    """Box of the part of the words under a link that its text covers."""
    under = []
    for w in words:
        ox, oy = overlap(rect, w)
        if ox > 0 and oy > 0.5 * min(rect[3] - rect[1], w[3] - w[1]):
            under.append(w)
    if not under:
        return None, ''
    under.sort(key=lambda w: w[0])
    text = ''.join(w[4] for w in under)
    core = target.split(':', 1)[1] if target.startswith('mailto:') else target
    if target.startswith('http://') and not text.lower().startswith('http') and core[7:] and core[7:] in text:
        core = core[7:]
    x1, x2 = under[0][0], under[-1][2]
    pos = text.lower().find(core.lower()[:len(text)]) if core else -1
    if pos < 0:
        # The link covers the part of an address on this line: the longest
        # stretch of the address that the words hold.
        best = (0, 0, 0)
        for i in range(len(core)):
            for j in range(len(core), i + best[2], -1):
                k = text.lower().find(core.lower()[i:j])
                if k >= 0:
                    best = (k, j - i, j - i) if j - i > best[2] else best
                    break
        pos, length = best[0], best[1]
    else:
        length = min(len(core), len(text) - pos)
    # Characters cut off the first and the last word, in proportion.
    first, last = under[0], under[-1]
    lead = pos
    trail = len(text) - pos - length
    if lead and len(first[4]):
        x1 = first[0] + (first[2] - first[0]) * min(lead, len(first[4])) / len(first[4])
    if trail > 0 and len(last[4]):
        x2 = last[2] - (last[2] - last[0]) * min(trail, len(last[4])) / len(last[4])
    return [x1, min(w[1] for w in under), x2, max(w[3] for w in under)], text


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.abspath(os.path.join(here, '..', '..'))
    ap = argparse.ArgumentParser()
    ap.add_argument('--tool', default=os.path.join(top, 'build', 'src', 'Apps', 'tesselink'))
    ap.add_argument('--corpus', default=textref.default_corpus(here))
    ap.add_argument('--work', default=searchref.work_dir())
    ap.add_argument('-j', type=int, default=3)
    ap.add_argument('--only', default='')
    ap.add_argument('--textref', default=os.path.join(textref.work_dir(here), 'ref'), help="textref.py's cache (mutool's word boxes)")
    ap.add_argument('--dump', default=None, help='text-dump files (page boxes), default <work>/dump')
    ap.add_argument('--redo', nargs='?', const='with', choices=['with', 'all'],
                    help='convert again: the --url_links packages (default) or all')
    a = ap.parse_args()
    rx = link_pattern(top)
    recs = searchref.fill_all(a.corpus, a.work, ['pdftotext', 'bbox'], a.j, a.only)
    if a.redo:
        for kind in ('with', 'without') if a.redo == 'all' else ('with',):
            shutil.rmtree(os.path.join(a.work, 'links', kind), ignore_errors=True)
    jobs = [(r, u) for r in recs for u in (False, True)]
    with concurrent.futures.ThreadPoolExecutor(a.j) as ex:
        for i, _ in enumerate(ex.map(lambda it: convert(a.tool, a.corpus, it[0], a.work, it[1]), jobs)):
            if (i + 1) % 50 == 0:
                print('converted %d of %d' % (i + 1, len(jobs)), flush=True)

    annots, mutool = {}, {}

    def page_annots(rel, pno, target):
        """The address lies in an annotation's rectangle on the page."""
        if rel not in annots:
            rec = next(r for r in recs if r['file'] == rel)
            annots[rel] = searchref.annotation_rects(a.corpus, rec)
        bb = searchref.load(a.work, 'bbox', rel)
        words = bb['pages'][pno - 1]['words'] if bb['status'] == 0 and pno <= len(bb['pages']) else None
        key = target.split(':', 1)[-1] if target.startswith('mailto:') else target
        key = key[7:] if target.startswith('http://') and not key[7:].startswith('/') else key
        b = searchref.page_boxes(os.path.join(a.dump or os.path.join(a.work, 'dump'), rel.replace('/', '__') + '.tsv'))
        return searchref.in_annotations(re.escape(key[:20]), searchref.MODE_REGEX | searchref.MODE_CASE, words,
                                        annots[rel].get(pno), b.get(pno)) > 0

    def mutool_words(rel, i):
        """mutool's word boxes of a page (the cache of textref.py), same frame."""
        if rel not in mutool:
            try:
                with open(os.path.join(a.textref, textref.cache_name(rel)), encoding='utf-8') as f:
                    d = json.load(f)
                mutool[rel] = d['mutool'] if d.get('status', {}).get('mutool') == 0 else None
            except (OSError, ValueError, KeyError):
                mutool[rel] = None
        pages = mutool[rel]
        if not pages or i >= len(pages):
            return None
        return [w for l in pages[i]['lines'] for w in l['words']]

    tot = collections.Counter()
    classes = collections.Counter()
    diffs, geometry_off, per_file = [], [], []
    own_uris = collections.Counter()
    for rec in recs:
        rel = rec['file']
        name = rel.replace('/', '__')
        ref = searchref.load(a.work, 'pdftotext', rel)
        bbox = searchref.load(a.work, 'bbox', rel)
        runs = {}
        for kind in ('without', 'with'):
            with open(os.path.join(a.work, 'links', kind, name + '.json'), encoding='utf-8') as f:
                runs[kind] = json.load(f)
        base, withl = runs['without'], runs['with']
        boxes = searchref.page_boxes(os.path.join(a.dump or os.path.join(a.work, 'dump'), name + '.tsv'))
        if withl['pages'] is None or base['pages'] is None:
            ref_n = sum(len([t for _, t in reference_links(rx, p) if t]) for p in ref['pages']) if ref['status'] == 0 else 0
            tot['files ours failed'] += 1
            tot['reference links in files ours failed'] += ref_n
            if ref_n:
                classes['ours-failed'] += ref_n
                diffs.append({'file': rel, 'page': 0, 'class': 'ours-failed', 'ref': ref_n, 'status': withl['status'],
                              'message': withl['message'][-160:]})
            continue
        tot['files'] += 1
        ref_pages = ref['pages'] if ref['status'] == 0 else []
        if ref['status'] != 0:
            tot['files pdftotext failed'] += 1
        file_ref = file_ours = 0
        for i, page in enumerate(withl['pages']):
            pno = i + 1
            own = base['pages'][i]['links'] if i < len(base['pages']) else []
            own_ms = collections.Counter((u, tuple(r) if r else None) for u, r in own)
            added = []
            for u, r in page['links']:
                key = (u, tuple(r) if r else None)
                if own_ms[key] > 0:
                    own_ms[key] -= 1
                else:
                    added.append((u, r))
            words = bbox['pages'][i]['words'] if bbox.get('status') == 0 and i < len(bbox['pages']) else None
            for u, r0 in own:
                kind = 'web' if re.match(r'(?i)(https?|mailto):', u) else 'other'
                tot['own link areas (%s)' % kind] += 1
                own_uris[kind] += 1
                # The document's own web links, as a check of the frames:
                # many are drawn tight over their address.
                if kind == 'web' and r0 and words is not None:
                    wb, _ = words_box(to_pdftotext(r0, page, boxes.get(pno)), u, words)
                    if wb is not None:
                        d = [to_pdftotext(r0, page, boxes.get(pno))[k] - wb[k] for k in range(4)]
                        tot['own web links over words, within 2 pt' if max(map(abs, d)) <= TOLERANCE
                            else 'own web links over words, beyond 2 pt'] += 1
            ref_links = reference_links(rx, ref_pages[i]) if i < len(ref_pages) else []
            tot['reference matches'] += len(ref_links)
            tot['reference matches not links (ftp, file)'] += sum(1 for _, t in ref_links if not t)
            ref_t = collections.Counter(t for _, t in ref_links if t)
            ours_t = collections.Counter(u for u, _ in added)
            tot['reference links'] += sum(ref_t.values())
            tot['added link areas'] += len(added)
            for u, _ in added:
                tot['added link areas, scheme %s' % u.split(':', 1)[0].lower()] += 1
            for m, t in ref_links:
                if not t:
                    diffs.append({'file': rel, 'page': pno, 'reference match not a link': m,
                                  'ours': sum(1 for u, _ in added if m in u)})
            found = sum((ref_t & ours_t).values())
            tot['found'] += found
            file_ref += sum(ref_t.values())
            file_ours += len(added)
            # Our text keeps a hyphen at a line end inside an address, which
            # pdftotext's drops: the same address once the hyphens go.
            dehyph = {u: u.replace('-', '') for u in set(ref_t) | set(ours_t)}
            for u in sorted(set(ref_t) | set(ours_t)):
                rn, on = ref_t.get(u, 0), ours_t.get(u, 0)
                if rn == on:
                    continue
                twins = [v for v in set(ref_t) | set(ours_t) if v != u and dehyph[v] == dehyph[u]]
                if twins:
                    cls = 'hyphen-at-line-end'
                elif on > rn:
                    rects = [r for uu, r in added if uu == u]
                    lines = len({round(r[1]) for r in rects if r})
                    if rn and lines > 1:
                        cls = 'one-match-two-lines'
                    elif any(uu == u for uu, _ in own):
                        cls = 'extra-same-as-own-link'
                    else:
                        cls = 'extra'
                else:
                    # The converter adds no link where one of the page's
                    # own link annotations covers the text; pdftotext reads
                    # the text of annotation appearances, the page text
                    # that the links are found in does not hold it.
                    if any(uu == u for uu, _ in own):
                        cls = 'missed-own-link-same-target'
                    elif page_annots(rel, pno, u):
                        cls = 'annotation-text'
                    elif own:
                        cls = 'missed-page-has-own-links'
                    else:
                        cls = 'missed'
                classes[cls] += abs(rn - on)
                diffs.append({'file': rel, 'page': pno, 'target': u, 'ref': rn, 'ours': on, 'class': cls})
            mwords = mutool_words(rel, i)
            for u, r0 in added:
                r = to_pdftotext(r0, page, boxes.get(pno)) if r0 else None
                if r is None:
                    tot['added links without geometry'] += 1
                    continue
                for reader, ws in (('pdftotext', words), ('mutool', mwords)):
                    if ws is None:
                        tot['added links: no %s boxes' % reader] += 1
                        continue
                    wb, under = words_box(r, u, ws)
                    if wb is None:
                        tot['added links over no %s word' % reader] += 1
                        geometry_off.append({'reader': reader, 'file': rel, 'page': pno, 'target': u, 'rect': r,
                                             'words': None})
                        continue
                    # Words that hold more than the address (brackets, a
                    # full stop): their covered part is estimated.
                    exact = under.lower() in (u.lower(), u.split(':', 1)[-1].lower(), u[7:].lower())
                    kind = 'whole words' if exact else 'part of a word'
                    d = [r[k] - wb[k] for k in range(4)]
                    if max(abs(v) for v in d) <= TOLERANCE:
                        tot['added links within 2 pt of %s words (%s)' % (reader, kind)] += 1
                    else:
                        tot['added links beyond 2 pt of %s words (%s)' % (reader, kind)] += 1
                        geometry_off.append({'reader': reader, 'file': rel, 'page': pno, 'target': u,
                                             'rect': [round(v, 2) for v in r], 'words': [round(v, 2) for v in wb],
                                             'delta': [round(v, 2) for v in d], 'under': under})
        if file_ref or file_ours:
            per_file.append((rel, file_ref, file_ours))

    lines = ['files converted %d' % tot['files']]
    for k in sorted(tot):
        lines.append('%-48s %d' % (k, tot[k]))
    share = 100.0 * tot['found'] / tot['reference links'] if tot['reference links'] else 100.0
    lines.append('found of reference: %d of %d = %.2f %%' % (tot['found'], tot['reference links'], share))
    lines.append('differences: ' + ' '.join('%s:%d' % kv for kv in sorted(classes.items())))
    lines.append('')
    lines.append('per file (reference links, added link areas):')
    lines += ['  %s\t%d\t%d' % pf for pf in per_file]
    lines.append('')
    lines.append('differences:')
    lines += ['  ' + json.dumps(d, ensure_ascii=False) for d in diffs]
    lines.append('')
    lines.append('links beyond 2 pt of their words (rect and words x1 y1 x2 y2, top-left points):')
    lines += ['  ' + json.dumps(g, ensure_ascii=False) for g in geometry_off]
    out_dir = os.path.join(a.work, 'links')
    with open(os.path.join(out_dir, 'report.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(out_dir, 'report.json'), 'w', encoding='utf-8') as f:
        json.dump({'totals': tot, 'classes': classes, 'diffs': diffs, 'geometry': geometry_off,
                   'per_file': per_file}, f, ensure_ascii=False, indent=1)
    print('\n'.join(lines[:len(tot) + 4]))


if __name__ == '__main__':
    main()
