#!/usr/bin/env python3
"""The page-model import measured against independent tools, page by page.

    bench/pagemodel_measure.py [--pagemodel build/src/Apps/pagemodel] [--corpus DIR] [--files N] [--list]

For every file of the corpus's MANIFEST.tsv (with its password) and every
page, reads `pagemodel dump` and compares:
- text, on pages whose fonts all have /ToUnicode (`pdffonts`): the text
  visuals' text against `pdftotext -raw` (character similarity, whitespace
  left out), and the glyph origins and Unicode of the text visuals against
  `mutool trace` (mapped to PDF space: the trace's transform, then the page
  transform undone), matched in content order;
- paths: fill, stroke and clip visuals against the trace's fill_path,
  stroke_path and clip_path counts, the fill rules of filled paths, and
  whether each traced path's box lies inside one of the visuals' boxes;
- images: image visuals against the trace's fill_image, the quads against
  the unit square under the traced transform.
The import reads no annotations: a file with annotations is compared
through a copy without them (pikepdf), which the reference tools read.
The trace's device space turns with the page's /Rotate and scales with
its /UserUnit; both are undone.
What the two sides draw differently by design is taken out and listed per
page: pdftotext's right-to-left runs go back into drawing order; text the
trace draws twice (fill and stroke, fill and clip) counts once, and the
further characters of one glyph stay with it; the trace's Type 3 glyph
drawing, its tiling-pattern cells and mask content, forms hidden by
optional content, and the empty and single-line clips that painting drops.
Where origins differ from the trace, pdftotext -bbox word starts are a
second reference (the trace rounds /Widths to whole thousandths).
Prints the totals; --list prints each page that differs and how.
"""
import argparse, csv, difflib, json, os, re, subprocess, sys, tempfile

try:
    import pikepdf
except ImportError:  # Debian's python3-pikepdf; a version manager's python may lack it
    print("SKIPPED: pikepdf is missing (run with /usr/bin/python3)")
    sys.exit(0)

TOL = 0.05
FILL = {1, 3, 5, 6}
STROKE = {1, 3, 15}
CLIP = {18, 19}
EVENODD = {3, 6}


def run(args, timeout=120):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return None, b""


def mat_mul(m, x, y):
    a, b, c, d, e, f = m
    return a * x + c * y + e, b * x + d * y + f


def concat(m, n):
    """m, then n."""
    return (m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
            m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5])


def invert(m):
    a, b, c, d, e, f = m
    det = a * d - b * c
    return (d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det)


def device_to_page(box, rotate, unit):
    """The map from the trace's device space back to PDF page space: the
    trace turns the page by its /Rotate (clockwise), flips y, scales by
    /UserUnit and puts the turned box's corner at the origin."""
    turns = {0: (1, 0), 90: (0, -1), 180: (-1, 0), 270: (0, 1)}[rotate]
    m = concat((turns[0], turns[1], -turns[1], turns[0], 0, 0), (unit, 0, 0, -unit, 0, 0))
    corners = [mat_mul(m, x, y) for x in (box[0], box[2]) for y in (box[1], box[3])]
    m = concat(m, (1, 0, 0, 1, -min(p[0] for p in corners), -min(p[1] for p in corners)))
    inv = invert(m)
    return lambda p: mat_mul(inv, p[0], p[1])


def attr(line, name):
    m = re.search(r'\b' + name + r'="([^"]*)"', line)
    return m.group(1) if m else None


def parse_trace(xml):
    """Per page number: counts, fill rules, path boxes (device), images (device quads), glyphs (device),
    and the clips (operators and device points) for telling empty and single-line ones."""
    pages = {}
    cur = None
    transform = None
    path = None
    # The path calls since the last other call: a Type 3 glyph's own
    # drawing comes just before the trace's ignore_text of its text.
    run_paths = []
    for raw in xml.decode("utf-8", "replace").splitlines():
        line = raw.strip()
        if line.startswith("<page "):
            cur = {"drawn_inside": False, "paths": [], "images": [], "glyph_paths": 0,
                   "mediabox": [float(v) for v in (attr(line, "mediabox") or "0 0 0 0").split()]}
            pages[int(attr(line, "number"))] = cur
            run_paths = []
            continue
        if cur is None:
            continue
        if line.startswith("<tile") or line.startswith("<clip_mask") or line.startswith("<mask"):
            cur["drawn_inside"] = True
        m = re.match(r"<(fill_path|stroke_path|clip_path|clip_stroke_path)\b", line)
        if m:
            path = {"t": [float(v) for v in attr(line, "transform").split()], "pts": [], "ops": [],
                    "kind": m.group(1), "evenodd": attr(line, "winding") == "eofill"}
            continue
        if path is not None:
            if line.startswith("</"):
                path["dev"] = [mat_mul(path["t"], x, y) for x, y in path["pts"]]
                cur["paths"].append(path)
                run_paths.append(path)
                path = None
                continue
            for name in ("moveto", "lineto", "curveto", "closepath"):
                if line.startswith("<" + name):
                    path["ops"].append(name)
            for name in ("moveto", "lineto"):
                if line.startswith("<" + name):
                    path["pts"].append((float(attr(line, "x")), float(attr(line, "y"))))
            if line.startswith("<curveto"):
                for k in ("1", "2", "3"):
                    path["pts"].append((float(attr(line, "x" + k)), float(attr(line, "y" + k))))
            continue
        if line.startswith("<pop_clip"):
            continue
        if line.startswith("<ignore_text"):
            for gp in run_paths:
                gp["glyph"] = True
                cur["glyph_paths"] += 1
        run_paths = []
        if line.startswith("<fill_image"):
            t = [float(v) for v in attr(line, "transform").split()]
            # The trace's image space has its first row at v = 0.
            cur["images"].append([mat_mul(t, x, y) for x, y in ((0, 1), (0, 0), (1, 0), (1, 1))])
            continue
        m = re.match(r"<(fill_text|stroke_text|clip_text|clip_stroke_text|ignore_text)\b", line)
        if m:
            transform = [float(v) for v in attr(line, "transform").split()]
            call = {"kind": m.group(1), "glyphs": []}
            cur.setdefault("calls", []).append(call)
            continue
        if line.startswith("<g ") and transform is not None:
            u = unescape(attr(line, "unicode"))
            if attr(line, "x") is None or attr(line, "y") is None:
                continue
            x, y = float(attr(line, "x")), float(attr(line, "y"))
            dx, dy = mat_mul(transform, x, y)
            glyphs = cur["calls"][-1]["glyphs"]
            # A glyph whose /ToUnicode gives several characters is one <g>
            # with its glyph and one more <g> without a glyph for each
            # further character, at the same origin.
            if attr(line, "glyph") is None and glyphs and (glyphs[-1][1], glyphs[-1][2]) == (dx, dy):
                glyphs[-1] = (glyphs[-1][0] + u, dx, dy)
                continue
            glyphs.append((u, dx, dy))
    for cur in pages.values():
        cur["glyphs"] = shown_once(cur.pop("calls", []))
        drawn = [p for p in cur["paths"] if not p.get("glyph")]
        cur["fill"] = sum(1 for p in drawn if p["kind"] == "fill_path")
        cur["evenodd"] = sum(1 for p in drawn if p["kind"] == "fill_path" and p["evenodd"])
        cur["stroke"] = sum(1 for p in drawn if p["kind"] == "stroke_path")
        cur["clip"] = sum(1 for p in drawn if p["kind"] == "clip_path")
        cur["clips"] = [p for p in drawn if p["kind"] == "clip_path"]
        cur["boxes"] = []
        for p in drawn:
            if p["dev"] and p["kind"] != "clip_stroke_path":
                xs = [q[0] for q in p["dev"]]
                ys = [q[1] for q in p["dev"]]
                cur["boxes"].append((min(xs), min(ys), max(xs), max(ys), p["kind"]))
    return pages


def dropped_clips(clips, flip):
    """The trace's clips that painting drops: an empty clip (its box's four
    coordinates agree within 0.0005 in page space) and a single-line clip
    (a move, a line and a close). Answers (empty, single line)."""
    empty = single = 0
    for c in clips:
        if c["ops"] == ["moveto", "lineto", "closepath"]:
            single += 1
            continue
        if not c["dev"]:
            empty += 1
            continue
        pts = [flip(q) for q in c["dev"]]
        box = (max(q[1] for q in pts), min(q[0] for q in pts), min(q[1] for q in pts), max(q[0] for q in pts))
        if max(box) - min(box) < 0.0005:
            empty += 1
    return empty, single


def shown_once(calls):
    """The glyphs of the text calls, each shown text once. The trace draws
    text of a rendering mode that fills and strokes twice (fill_text, then
    stroke_text with the same glyphs), and text that also clips once more
    at the end of its text object (clip_text or clip_stroke_text with the
    glyphs of all the object's fill or stroke calls); only clip-only text
    (mode 7) is shown by its clip call alone."""
    out, prev, since_clip = [], None, []
    for call in calls:
        g = call["glyphs"]
        if call["kind"] == "stroke_text" and prev is not None and prev["kind"] == "fill_text" and prev["glyphs"] == g:
            prev = call
            continue
        if call["kind"] in ("clip_text", "clip_stroke_text"):
            pending = list(since_clip)
            for glyph in g:
                if glyph in pending:
                    pending.remove(glyph)
                else:
                    out.append(glyph)
            since_clip = []
        else:
            out.extend(g)
            since_clip.extend(g)
        prev = call
    return out


def unescape(u):
    if u is None:
        return ""
    # Control characters come as numeric references (a tab is &#x9;).
    u = re.sub(r"&#x([0-9a-fA-F]+);", lambda m: chr(int(m.group(1), 16)), u)
    u = re.sub(r"&#([0-9]+);", lambda m: chr(int(m.group(1))), u)
    return (u.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&apos;", "'")
            .replace("&amp;", "&"))


def drawing_order(text):
    """pdftotext's text with each right-to-left run back in the order it was
    drawn. pdftotext writes such a run between U+202B and U+202C with its
    characters reversed (into reading order for glyphs drawn left to
    right); the page model, like the trace, keeps the content's order.
    (For a glyph whose /ToUnicode string is already in reading order, the
    reversal makes pdftotext's own text read backwards.)"""
    return re.sub("\u202b([^\u202c]*)\u202c?", lambda m: m.group(1)[::-1], text).replace("\u200e", "").replace("\u200f", "")


def word_starts(path, password, n, x0, y1, og, tg):
    """A second reference where the trace's origins and ours differ: the
    start of each word pdftotext -bbox finds, against the first glyph of
    that word in ours and in the trace (the glyph of the same character
    nearest the start on the word's line). The trace keeps a font's
    /Widths as whole thousandths (277.8 advances as 278), poppler keeps
    the fractions. Answers (ours within TOL, trace within TOL, words)."""
    rc, out = run(["pdftotext", "-bbox", "-f", str(n), "-l", str(n)] + (["-upw", password] if password else []) + [path, "-"])
    if rc != 0:
        return 0, 0, 0
    ours_ok = trace_ok = words = 0
    for m in re.finditer(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="[-\d.]+" yMax="([-\d.]+)">([^<]*)</word>',
                         out.decode("utf-8", "replace")):
        xs, lo, hi = float(m.group(1)) + x0, y1 - float(m.group(3)), y1 - float(m.group(2))
        ch = unescape(m.group(4))[:1]
        if not ch:
            continue

        def nearest(glyphs, unicode_of):
            best = None
            for g in glyphs:
                if unicode_of(g) == ch and lo <= g[2] <= hi and (best is None or abs(g[1] - xs) < abs(best[1] - xs)):
                    best = g
            return best

        o = nearest(og, lambda g: chr(g[0]) if g[0] else "")
        t = nearest(tg, lambda g: g[0][:1])
        if o is None or t is None:
            continue
        words += 1
        ours_ok += abs(o[1] - xs) <= TOL
        trace_ok += abs(t[1] - xs) <= TOL
    return ours_ok, trace_ok, words


def oc_hidden(pdf):
    """A test of an /OC entry against the document's default configuration."""
    try:
        d = pdf.Root.OCProperties.D
    except (AttributeError, KeyError):
        return lambda oc: False
    off = {o.objgen for o in d.get("/OFF", [])}
    on = {o.objgen for o in d.get("/ON", [])}
    base_off = str(d.get("/BaseState", "/ON")) == "/OFF"

    def group_off(g):
        return g.objgen in off or (base_off and g.objgen not in on)

    def hidden(oc):
        if oc is None:
            return False
        if str(oc.get("/Type", "")) == "/OCMD":
            groups = oc.get("/OCGs")
            if groups is None:
                return False
            groups = list(groups) if isinstance(groups, pikepdf.Array) else [groups]
            if not groups:
                return False
            states = [group_off(g) for g in groups]
            policy = str(oc.get("/P", "/AnyOn"))
            if policy == "/AllOn":
                return any(states)
            if policy == "/AnyOff":
                return not any(states)
            if policy == "/AllOff":
                return not all(states)
            return all(states)
        return group_off(oc)
    return hidden


def resource_facts(resources, hidden, seen, depth=0):
    """(has a tiling pattern, object numbers of forms hidden by /OC) of the
    resources and those of the forms they hold."""
    tiling, hidden_forms = False, set()
    if resources is None or depth > 8:
        return tiling, hidden_forms
    for _, pat in (resources.get("/Pattern") or {}).items():
        if int(pat.get("/PatternType", 0)) == 1:
            tiling = True
    for _, x in (resources.get("/XObject") or {}).items():
        if str(x.get("/Subtype", "")) != "/Form" or x.objgen in seen:
            continue
        seen.add(x.objgen)
        if hidden(x.get("/OC")):
            hidden_forms.add(x.objgen[0])
        t, h = resource_facts(x.get("/Resources"), hidden, seen, depth + 1)
        tiling |= t
        hidden_forms |= h
    return tiling, hidden_forms


def without_annots(path, password, out):
    """A copy of the file without annotations and encryption, or None."""
    try:
        with pikepdf.open(path, password=password or "") as pdf:
            for page in pdf.pages:
                if "/Annots" in page.obj:
                    del page.obj["/Annots"]
            pdf.save(out)
        return out
    except Exception:
        return None


def page_facts(path, password):
    """Per 1-based page: (has annots, rotation, cropbox, has a tiling pattern,
    object numbers of forms hidden by optional content) through pikepdf."""
    try:
        with pikepdf.open(path, password=password or "") as pdf:
            out = {}
            hidden = oc_hidden(pdf)
            for i, page in enumerate(pdf.pages, 1):
                rotate, node, depth = 0, page.obj, 0
                while node is not None and depth < 64:
                    if "/Rotate" in node:
                        rotate = int(node["/Rotate"])
                        break
                    node = node.get("/Parent")
                    depth += 1
                box = [float(v) for v in page.cropbox]
                try:
                    tiling, hidden_forms = resource_facts(page.obj.get("/Resources"), hidden, set())
                except Exception:
                    tiling, hidden_forms = False, set()
                # The trace's device space is in /UserUnit units of 1/72 inch.
                unit = float(page.obj.get("/UserUnit", 1) or 1)
                out[i] = (bool(page.obj.get("/Annots")), rotate % 360, box, tiling, hidden_forms, unit)
            return out
    except Exception:
        return None


def walk(visuals, out, hidden=frozenset(), skipped=None):
    """The visuals in tree order; the content of a form group whose form is
    hidden by optional content is left out (the trace does not draw it),
    and each such group counted in skipped[0]."""
    for v in visuals:
        if v["kind"] == "Group" and v.get("sub") == 4 and v.get("form") in hidden:
            if skipped is not None:
                skipped[0] += 1
            continue
        out.append(v)
        walk(v.get("children", []), out, hidden, skipped)


def tounicode_pages(path, password, npages):
    ok = {}
    for n in range(1, npages + 1):
        rc, txt = run(["pdffonts", "-f", str(n), "-l", str(n)] + (["-upw", password] if password else []) + [path])
        rows = txt.decode("utf-8", "replace").splitlines()[2:]
        ok[n] = rc == 0 and bool(rows) and all(len(r.split()) >= 5 and r.split()[-3] == "yes" for r in rows)
    return ok


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--pagemodel", default=os.path.join(here, "..", "build", "src", "Apps", "pagemodel"))
    ap.add_argument("--corpus", default=os.environ.get("KZR_CORPUS_DIR", os.path.join(here, "..", "..", "shared", "corpus")))
    ap.add_argument("--files", type=int, default=0)
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    rows = list(csv.DictReader(open(os.path.join(a.corpus, "MANIFEST.tsv")), delimiter="\t"))
    if a.files:
        rows = rows[:a.files]
    T = dict(annot_pages=0, rotated=0, clip_boxes=0, clip_boxes_held=0, clip_boxes_forms=0, empty_clips=0, single_clips=0, glyph_paths=0, hidden_forms=0, image_pages_cells=0, pos_off_pages=0, word_starts=0, word_starts_ours=0, word_starts_trace=0, path_pages_cells=0, turned=0, uni=0, uni_ok=0, pos_pages=0, pos=0, pos_ok=0, pages=0, failed=0, status1=0, skipped_annot_rot=0, text_pages=0, text_ok=0, glyphs=0, glyphs_ok=0,
             path_pages=0, path_pages_equal=0, boxes=0, boxes_held=0, rule_pages_equal=0, image_pages=0,
             image_pages_equal=0, quads=0, quads_ok=0, sim_sum=0.0)
    for row in rows:
        path = os.path.join(a.corpus, row["file"])
        pw = row.get("password") or ""
        rc, out = run([a.pagemodel, "dump"] + (["--password", pw] if pw else []) + [path], timeout=300)
        if rc != 0:
            T["failed"] += 1
            if a.list:
                print(f"{row['file']}: pagemodel dump exit {rc}")
            continue
        try:
            dump = json.loads(out)
        except ValueError:
            T["failed"] += 1
            print(f"{row['file']}: not JSON")
            continue
        facts = page_facts(path, pw) or {}
        # The import reads no annotations; the references draw them. Files
        # with annotations are compared through a copy without them.
        tmp = tempfile.TemporaryDirectory() if any(f[0] for f in facts.values()) else None
        ref_path, ref_pw = (without_annots(path, pw, os.path.join(tmp.name, "ref.pdf")), "") if tmp else (path, pw)
        if not ref_path:
            ref_path, ref_pw = path, pw
            tmp.cleanup()
            tmp = None
        rc, xml = run(["mutool", "trace"] + (["-p", ref_pw] if ref_pw else []) + [ref_path])
        trace = parse_trace(xml) if rc == 0 else {}
        uni = tounicode_pages(ref_path, ref_pw, len(dump["pages"]))
        for pg in dump["pages"]:
            n = pg["page"]
            T["pages"] += 1
            if pg["status"]:
                T["status1"] += 1
                if a.list:
                    print(f"{row['file']} p{n}: status {pg['status']} {pg['message']}")
            annot, rot, box, tiling, hidden_forms, unit = facts.get(n, (True, 0, None, False, set(), 1.0))
            vis, skipped = [], [0]
            walk(pg["visuals"], vis, hidden_forms, skipped)
            tr = trace.get(n)
            if tr is None or (annot and not tmp) or not box or rot not in (0, 90, 180, 270):
                T["skipped_annot_rot"] += 1
                if a.list:
                    why = ("no page in the trace" if tr is None else "annotations, and no copy without them"
                           if annot and not tmp else "no page box" if not box else f"/Rotate {rot}")
                    print(f"{row['file']} p{n}: left out: {why}")
                continue
            T["rotated"] += rot != 0
            T["annot_pages"] += annot
            flip = device_to_page(box, rot, unit)
            # Text.
            texts = [v for v in vis if v["kind"] == "Text"]
            if uni.get(n) and texts:
                T["text_pages"] += 1
                rc, ref = run(["pdftotext", "-raw", "-f", str(n), "-l", str(n)] + (["-upw", ref_pw] if ref_pw else []) + [ref_path, "-"])
                ref = re.sub(r"\s+", "", drawing_order(ref.decode("utf-8", "replace")))
                ours = re.sub(r"\s+", "", "".join(v.get("text", "") for v in texts)).replace("\ufffc", "")
                sim = difflib.SequenceMatcher(None, ours, ref, autojunk=False).ratio() if (ours or ref) else 1.0
                T["sim_sum"] += sim
                if sim >= 0.98:
                    T["text_ok"] += 1
                elif a.list:
                    print(f"{row['file']} p{n}: text similarity {sim:.3f}")
                og = [(c[1], c[2], c[3]) for v in texts for c in v.get("chars", [])]
                tg = [(g[0],) + flip(g[1:]) for g in tr["glyphs"]]
                # Origins in content order, where both have as many glyphs;
                # Unicode compared on the same pairs.
                if len(og) == len(tg):
                    T["pos_pages"] += 1
                    off, first, uni_off = 0, None, []
                    for k, (o, t) in enumerate(zip(og, tg)):
                        T["pos"] += 1
                        ok = abs(o[1] - t[1]) <= TOL and abs(o[2] - t[2]) <= TOL
                        T["pos_ok"] += ok
                        if not ok:
                            off += 1
                            first = first or (k, o, t)
                        T["uni"] += 1
                        # The trace writes U+FFFD for a glyph without Unicode, the dump 0;
                        # the trace passes a /ToUnicode's non-character U+FFFF through,
                        # the page model (as pdftotext) gives the replacement character.
                        tu = t[0][:1]
                        same_u = (chr(o[0]) == tu or (o[0] == 0xFFFD and tu == "\uffff")) if o[0] else tu == "\ufffd"
                        T["uni_ok"] += same_u
                        if not same_u:
                            uni_off.append((o[0], t[0]))
                    if uni_off and a.list:
                        kinds = sorted({f"ours U+{o:04X} trace {' '.join(f'U+{ord(c):04X}' for c in t) or 'none'}" for o, t in uni_off})
                        print(f"{row['file']} p{n}: Unicode differs on {len(uni_off)} glyphs: {'; '.join(kinds[:6])}")
                    if off:
                        T["pos_off_pages"] += 1
                        # pdftotext's boxes are in its own unrotated, unscaled space.
                        x0, y1 = min(box[0], box[2]), max(box[1], box[3])
                        ours_w, trace_w, words = word_starts(ref_path, ref_pw, n, x0, y1, og, tg) if not rot and unit == 1 \
                            else (0, 0, 0)
                        T["word_starts"] += words
                        T["word_starts_ours"] += ours_w
                        T["word_starts_trace"] += trace_w
                        if a.list:
                            k, o, t = first
                            print(f"{row['file']} p{n}: {off} of {len(og)} glyph origins off by more than {TOL} pt, "
                                  f"first #{k} U+{o[0]:04X} ours ({o[1]:.3f}, {o[2]:.3f}) trace ({t[1]:.3f}, {t[2]:.3f}); "
                                  f"pdftotext -bbox word starts within {TOL} pt: ours {ours_w}, trace {trace_w} of {words}")
                elif a.list:
                    print(f"{row['file']} p{n}: glyphs ours {len(og)} trace {len(tg)}")
                sm = difflib.SequenceMatcher(None, "".join(chr(u) if u else "\0" for u, _, _ in og),
                                             "".join(g[0][:1] or "\0" for g in tg), autojunk=False)
                for blk in sm.get_matching_blocks():
                    for k in range(blk.size):
                        o, t = og[blk.a + k], tg[blk.b + k]
                        T["glyphs"] += 1
                        if abs(o[1] - t[1]) <= TOL and abs(o[2] - t[2]) <= TOL:
                            T["glyphs_ok"] += 1
            # Paths.
            paths = [v for v in vis if v["kind"] == "Path"]
            # A single straight stroke that painting turned into a filled
            # rectangle (a move and four lines, even-odd) counts as the
            # stroke it was; each form adds the trace's clip to its /BBox.
            turned = sum(1 for v in paths if v["paint"] == 6 and v.get("ops") in ("ml", "mllll"))
            # A fill with a shading pattern is, in the trace, a clip and a
            # fill_shade.
            shaded = sum(1 for v in paths if v["paint"] in (5, 6) and v.get("fill", {}).get("kind") == 14)
            # Forms whose content made no visual (only a shading, or
            # nothing) have no group: the dump counts every form read.
            forms = pg["forms"] - skipped[0] if "forms" in pg else sum(
                1 for v in vis if v["kind"] == "Group" and v.get("sub") == 4)
            fills = sum(1 for v in paths if v["paint"] in FILL) - turned - shaded
            strokes = sum(1 for v in paths if v["paint"] in STROKE) + turned
            clips = sum(1 for v in paths if v["paint"] in CLIP) + forms + shaded
            eo = sum(1 for v in paths if v["paint"] in EVENODD) - turned
            T["turned"] += turned
            cells = tr["drawn_inside"] or tiling
            if cells and (paths or tr["fill"] or tr["clip"]):
                # The trace draws tiling-pattern cells and soft-mask content,
                # which the import does not read.
                T["path_pages_cells"] += 1
                if a.list:
                    print(f"{row['file']} p{n}: paths left out: the trace draws "
                          f"{'tiling-pattern cells' if tiling else 'mask or tile content'}")
            elif paths or tr["fill"] or tr["stroke"] or tr["clip"] or skipped[0]:
                T["path_pages"] += 1
                empty, single = dropped_clips(tr["clips"], flip)
                want_clips = tr["clip"] - empty - single
                same = (fills, strokes, clips) == (tr["fill"], tr["stroke"], want_clips)
                T["path_pages_equal"] += same
                T["rule_pages_equal"] += eo == tr["evenodd"]
                T["empty_clips"] += empty
                T["single_clips"] += single
                T["glyph_paths"] += tr["glyph_paths"]
                T["hidden_forms"] += skipped[0]
                notes = []
                if turned:
                    notes.append(f"{turned} single stroke(s) filled as rectangles")
                if empty:
                    notes.append(f"{empty} empty clip(s) dropped")
                if single:
                    notes.append(f"{single} single-line clip(s) dropped")
                if tr["glyph_paths"]:
                    notes.append(f"{tr['glyph_paths']} Type 3 glyph path(s) of the trace left out")
                if skipped[0]:
                    notes.append(f"{skipped[0]} form(s) hidden by optional content left out")
                if a.list and (not same or notes):
                    print(f"{row['file']} p{n}: paths fill/stroke/clip ours {fills}/{strokes}/{clips} "
                          f"trace {tr['fill']}/{tr['stroke']}/{want_clips}{'' if same else ' DIFFER'}; "
                          f"even-odd ours {eo} trace {tr['evenodd']}" + (f"; {', '.join(notes)}" if notes else ""))
                # Fill and stroke boxes against the (widened) path boxes; a
                # clip the trace makes for a form's /BBox has no path visual,
                # so clip boxes are counted apart, against the forms.
                unheld, unheld_clips = [], 0
                for bx in tr["boxes"]:
                    corners = [flip((x, y)) for x in (bx[0], bx[2]) for y in (bx[1], bx[3])]
                    lo = (min(q[0] for q in corners), min(q[1] for q in corners))
                    hi = (max(q[0] for q in corners), max(q[1] for q in corners))
                    held = any(v["box"][1] - TOL <= lo[0] and v["box"][2] - TOL <= lo[1] and
                               v["box"][3] + TOL >= hi[0] and v["box"][0] + TOL >= hi[1] for v in paths)
                    if bx[4] == "clip_path":
                        T["clip_boxes"] += 1
                        T["clip_boxes_held"] += held
                        unheld_clips += not held
                        continue
                    T["boxes"] += 1
                    T["boxes_held"] += held
                    if not held:
                        unheld.append((bx[4], lo, hi))
                T["clip_boxes_forms"] += min(unheld_clips, forms)
                if unheld and a.list:
                    kind, lo, hi = unheld[0]
                    print(f"{row['file']} p{n}: {len(unheld)} traced fill or stroke boxes held by no visual's box, "
                          f"first {kind} ({lo[0]:.3f}, {lo[1]:.3f}) to ({hi[0]:.3f}, {hi[1]:.3f})")
                if unheld_clips > forms and a.list:
                    print(f"{row['file']} p{n}: {unheld_clips} traced clip boxes held by no path visual's box, "
                          f"{forms} form(s) on the page")
            # Images.
            images = [v for v in vis if v["kind"] == "Image"]
            want = len(tr["images"]) - pg.get("inlineImages", 0)
            if tiling and (images or tr["images"]):
                T["image_pages_cells"] += 1
                if a.list:
                    print(f"{row['file']} p{n}: images left out: the trace draws tiling-pattern cells")
            elif images or tr["images"]:
                T["image_pages"] += 1
                T["image_pages_equal"] += len(images) == want
                if len(images) != want and a.list:
                    print(f"{row['file']} p{n}: images ours {len(images)} trace {len(tr['images'])} "
                          f"inline {pg.get('inlineImages', 0)}")
                pool = [[flip(p) for p in q] for q in tr["images"]]
                for v in images:
                    q = v["quad"]
                    ours = [(q[0], q[1]), (q[2], q[3]), (q[4], q[5]), (q[6], q[7])]
                    T["quads"] += 1
                    for k, t in enumerate(pool):
                        if all(abs(o[0] - p[0]) <= TOL and abs(o[1] - p[1]) <= TOL for o, p in zip(ours, t)):
                            T["quads_ok"] += 1
                            del pool[k]
                            break
                    else:
                        if a.list:
                            print(f"{row['file']} p{n}: image quad {[(round(x, 3), round(y, 3)) for x, y in ours]} "
                                  f"matches no traced image")
    pct = lambda a, b: f"{100.0 * a / b:.2f}%" if b else "n/a"
    print(f"files {len(rows)}, files refused {T['failed']}, pages {T['pages']}, pages with status != 0 {T['status1']}, "
          f"pages left out (no trace, no box, a /Rotate not a quarter turn) {T['skipped_annot_rot']}, pages with a /Rotate measured {T['rotated']}, "
          f"pages with annotations measured through a copy without them {T['annot_pages']}")
    print(f"text pages {T['text_pages']}: similarity >= 98% on {T['text_ok']} ({pct(T['text_ok'], T['text_pages'])}), "
          f"mean {T['sim_sum'] / T['text_pages'] if T['text_pages'] else 0:.4f}; glyphs matched {T['glyphs']}, "
          f"within {TOL} pt {T['glyphs_ok']} ({pct(T['glyphs_ok'], T['glyphs'])})")
    print(f"glyph origins in order on {T['pos_pages']} pages with equal counts: {T['pos']} glyphs, within {TOL} pt "
          f"{T['pos_ok']} ({pct(T['pos_ok'], T['pos'])}); Unicode equal {T['uni_ok']} ({pct(T['uni_ok'], T['uni'])})")
    print(f"pages with origins off the trace: {T['pos_off_pages']}; there, pdftotext -bbox word starts {T['word_starts']}: "
          f"ours within {TOL} pt {T['word_starts_ours']}, the trace's {T['word_starts_trace']}")
    print(f"strokes turned into filled rectangles: {T['turned']}")
    print(f"path pages left out for pattern cells or mask content in the trace: {T['path_pages_cells']}")
    print(f"path pages {T['path_pages']}: counts equal on {T['path_pages_equal']}, even-odd count equal on "
          f"{T['rule_pages_equal']}; traced fill and stroke boxes {T['boxes']}, held by a visual's box {T['boxes_held']} "
          f"({pct(T['boxes_held'], T['boxes'])}); traced clip boxes {T['clip_boxes']}, held {T['clip_boxes_held']}, "
          f"not held but as many as the page's forms (their /BBox) {T['clip_boxes_forms']}")
    print(f"trace clips that painting drops: {T['empty_clips']} empty, {T['single_clips']} single-line; "
          f"Type 3 glyph paths of the trace left out {T['glyph_paths']}; forms hidden by optional content left out "
          f"{T['hidden_forms']}")
    print(f"image pages left out for tiling-pattern cells in the trace: {T['image_pages_cells']}")
    print(f"image pages {T['image_pages']}: counts equal on {T['image_pages_equal']}; quads {T['quads']}, "
          f"within {TOL} pt {T['quads_ok']} ({pct(T['quads_ok'], T['quads'])})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
