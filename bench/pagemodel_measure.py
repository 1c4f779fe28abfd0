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
Pages with annotations or a /Rotate are left out of the counts (the trace
draws annotations; its device space turns with the page) and counted.
Prints the totals; --list prints each page that differs and how.
"""
import argparse, csv, difflib, json, os, re, subprocess, sys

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


def attr(line, name):
    m = re.search(r'\b' + name + r'="([^"]*)"', line)
    return m.group(1) if m else None


def parse_trace(xml):
    """Per page number: counts, fill rules, path boxes (device), images (device quads), glyphs (device)."""
    pages = {}
    cur = None
    transform = None
    path = None
    for raw in xml.decode("utf-8", "replace").splitlines():
        line = raw.strip()
        if line.startswith("<page "):
            cur = {"drawn_inside": False, "fill": 0, "stroke": 0, "clip": 0, "evenodd": 0, "nonzero": 0, "boxes": [], "images": [],
                   "glyphs": [], "mediabox": [float(v) for v in (attr(line, "mediabox") or "0 0 0 0").split()]}
            pages[int(attr(line, "number"))] = cur
            continue
        if cur is None:
            continue
        if line.startswith("<tile") or line.startswith("<clip_mask") or line.startswith("<mask"):
            cur["drawn_inside"] = True
        m = re.match(r"<(fill_path|stroke_path|clip_path|clip_stroke_path)\b", line)
        if m:
            kind = m.group(1)
            t = [float(v) for v in attr(line, "transform").split()]
            if kind == "fill_path":
                cur["fill"] += 1
                cur["evenodd" if attr(line, "winding") == "eofill" else "nonzero"] += 1
            elif kind == "stroke_path":
                cur["stroke"] += 1
            elif kind == "clip_path":
                cur["clip"] += 1
            path = {"t": t, "pts": [], "kind": kind, "lw": float(attr(line, "linewidth") or 0)}
            continue
        if path is not None:
            if line.startswith("</"):
                if path["pts"] and path["kind"] != "clip_stroke_path":
                    pts = [mat_mul(path["t"], x, y) for x, y in path["pts"]]
                    xs = [p[0] for p in pts]
                    ys = [p[1] for p in pts]
                    cur["boxes"].append((min(xs), min(ys), max(xs), max(ys), path["kind"]))
                path = None
                continue
            for name in ("moveto", "lineto"):
                if line.startswith("<" + name):
                    path["pts"].append((float(attr(line, "x")), float(attr(line, "y"))))
            if line.startswith("<curveto"):
                for k in ("1", "2", "3"):
                    path["pts"].append((float(attr(line, "x" + k)), float(attr(line, "y" + k))))
            continue
        if line.startswith("<fill_image"):
            t = [float(v) for v in attr(line, "transform").split()]
            # The trace's image space has its first row at v = 0.
            cur["images"].append([mat_mul(t, x, y) for x, y in ((0, 1), (0, 0), (1, 0), (1, 1))])
            continue
        if re.match(r"<(fill_text|stroke_text|clip_text|clip_stroke_text|ignore_text)\b", line):
            transform = [float(v) for v in attr(line, "transform").split()]
            continue
        if line.startswith("<g ") and transform is not None:
            u = attr(line, "unicode")
            if attr(line, "x") is None or attr(line, "y") is None:
                continue
            x, y = float(attr(line, "x")), float(attr(line, "y"))
            dx, dy = mat_mul(transform, x, y)
            cur["glyphs"].append((unescape(u), dx, dy))
    return pages


def unescape(u):
    if u is None:
        return ""
    return (u.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&apos;", "'")
            .replace("&amp;", "&"))


def page_facts(path, password):
    """Per 1-based page: (has annots, rotation, cropbox) through pikepdf."""
    try:
        with pikepdf.open(path, password=password or "") as pdf:
            out = {}
            for i, page in enumerate(pdf.pages, 1):
                rotate, node, depth = 0, page.obj, 0
                while node is not None and depth < 64:
                    if "/Rotate" in node:
                        rotate = int(node["/Rotate"])
                        break
                    node = node.get("/Parent")
                    depth += 1
                box = [float(v) for v in page.cropbox]
                out[i] = (bool(page.obj.get("/Annots")), rotate % 360, box)
            return out
    except Exception:
        return None


def walk(visuals, out):
    for v in visuals:
        out.append(v)
        walk(v.get("children", []), out)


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
    T = dict(path_pages_cells=0, turned=0, uni=0, uni_ok=0, pos_pages=0, pos=0, pos_ok=0, pages=0, failed=0, status1=0, skipped_annot_rot=0, text_pages=0, text_ok=0, glyphs=0, glyphs_ok=0,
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
        rc, xml = run(["mutool", "trace"] + (["-p", pw] if pw else []) + [path])
        trace = parse_trace(xml) if rc == 0 else {}
        facts = page_facts(path, pw) or {}
        uni = tounicode_pages(path, pw, len(dump["pages"]))
        for pg in dump["pages"]:
            n = pg["page"]
            T["pages"] += 1
            if pg["status"]:
                T["status1"] += 1
                if a.list:
                    print(f"{row['file']} p{n}: status {pg['status']} {pg['message']}")
            vis = []
            walk(pg["visuals"], vis)
            tr = trace.get(n)
            annot, rot, box = facts.get(n, (True, 0, None))
            if tr is None or annot or rot or not box:
                T["skipped_annot_rot"] += 1
                continue
            x0, y1 = min(box[0], box[2]), max(box[1], box[3])
            flip = lambda p: (p[0] + x0, y1 - p[1])
            # Text.
            texts = [v for v in vis if v["kind"] == "Text"]
            if uni.get(n) and texts:
                T["text_pages"] += 1
                rc, ref = run(["pdftotext", "-raw", "-f", str(n), "-l", str(n)] + (["-upw", pw] if pw else []) + [path, "-"])
                ref = re.sub(r"\s+", "", ref.decode("utf-8", "replace"))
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
                    for o, t in zip(og, tg):
                        T["pos"] += 1
                        T["pos_ok"] += abs(o[1] - t[1]) <= TOL and abs(o[2] - t[2]) <= TOL
                        T["uni"] += 1
                        T["uni_ok"] += chr(o[0]) == t[0][:1] if o[0] else False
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
            forms = sum(1 for v in vis if v["kind"] == "Group" and v.get("sub") == 4)
            fills = sum(1 for v in paths if v["paint"] in FILL) - turned - shaded
            strokes = sum(1 for v in paths if v["paint"] in STROKE) + turned
            clips = sum(1 for v in paths if v["paint"] in CLIP) + forms + shaded
            eo = sum(1 for v in paths if v["paint"] in EVENODD) - turned
            T["turned"] += turned
            if tr["drawn_inside"] and (paths or tr["fill"] or tr["clip"]):
                # The trace draws tiling-pattern cells and soft-mask content,
                # which the import does not read.
                T["path_pages_cells"] += 1
            elif paths or tr["fill"] or tr["stroke"] or tr["clip"]:
                T["path_pages"] += 1
                same = (fills, strokes, clips) == (tr["fill"], tr["stroke"], tr["clip"])
                T["path_pages_equal"] += same
                T["rule_pages_equal"] += eo == tr["evenodd"]
                if not same and a.list:
                    print(f"{row['file']} p{n}: paths fill/stroke/clip ours {fills}/{strokes}/{clips} "
                          f"trace {tr['fill']}/{tr['stroke']}/{tr['clip']}; even-odd ours {eo} trace {tr['evenodd']}")
                for bx in tr["boxes"]:
                    lo = flip((bx[0], bx[3]))
                    hi = flip((bx[2], bx[1]))
                    T["boxes"] += 1
                    if any(v["box"][1] - TOL <= lo[0] and v["box"][2] - TOL <= lo[1] and
                           v["box"][3] + TOL >= hi[0] and v["box"][0] + TOL >= hi[1] for v in paths):
                        T["boxes_held"] += 1
            # Images.
            images = [v for v in vis if v["kind"] == "Image"]
            want = len(tr["images"]) - pg.get("inlineImages", 0)
            if images or tr["images"]:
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
    pct = lambda a, b: f"{100.0 * a / b:.2f}%" if b else "n/a"
    print(f"files {len(rows)}, files refused {T['failed']}, pages {T['pages']}, pages with status != 0 {T['status1']}, "
          f"pages left out (annotations, rotation, no trace) {T['skipped_annot_rot']}")
    print(f"text pages {T['text_pages']}: similarity >= 98% on {T['text_ok']} ({pct(T['text_ok'], T['text_pages'])}), "
          f"mean {T['sim_sum'] / T['text_pages'] if T['text_pages'] else 0:.4f}; glyphs matched {T['glyphs']}, "
          f"within {TOL} pt {T['glyphs_ok']} ({pct(T['glyphs_ok'], T['glyphs'])})")
    print(f"glyph origins in order on {T['pos_pages']} pages with equal counts: {T['pos']} glyphs, within {TOL} pt "
          f"{T['pos_ok']} ({pct(T['pos_ok'], T['pos'])}); Unicode equal {T['uni_ok']} ({pct(T['uni_ok'], T['uni'])})")
    print(f"strokes turned into filled rectangles: {T['turned']}")
    print(f"path pages left out for pattern cells or mask content in the trace: {T['path_pages_cells']}")
    print(f"path pages {T['path_pages']}: counts equal on {T['path_pages_equal']}, even-odd count equal on "
          f"{T['rule_pages_equal']}; traced boxes {T['boxes']}, held by a visual's box {T['boxes_held']} "
          f"({pct(T['boxes_held'], T['boxes'])})")
    print(f"image pages {T['image_pages']}: counts equal on {T['image_pages_equal']}; quads {T['quads']}, "
          f"within {TOL} pt {T['quads_ok']} ({pct(T['quads_ok'], T['quads'])})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
