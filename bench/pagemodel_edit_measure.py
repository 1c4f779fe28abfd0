#!/usr/bin/python3
"""Measures `pagemodel edit` on corpus pages against independent tools.

    bench/pagemodel_edit_measure.py [--pagemodel build/src/Apps/pagemodel] [--corpus DIR]
                                    [--pages 20] [--jobs 4] [--keep DIR]

Page choice: the rows of the corpus's MANIFEST.tsv in sha256 order, page 1
of each, kept when `pagemodel dump` imports it with status 0, it holds at
least one text visual, pikepdf opens the file and both its crop and media
boxes hold the typed line (x 70 to 300, y 60 to 100); at most 5 pages from one source folder, so that every
producer in the corpus has its say; the first --pages such pages.

On each page:
- typing "Quick brown fox, 'quoted' \ufb03 \u00bd" with --smart-quotes at (72, 72),
  size 12: qpdf --check adds no warning or error; pdftotext -bbox has the
  word "Quick" starting within 1 pt of x 72 with the baseline y 72 inside its
  box, and mutool trace the first typed glyph's origin within 1 pt of
  (72, 72); U+2018 and U+2019 in pdftotext's text; the ligature as U+FB03 in a
  font that has a glyph for it, else as "ffi"; every font new in pdffonts
  embedded; pdftoppm -r 100 and mutool draw -r 100 images before and after
  equal outside the damage box that --verbose prints (2 px margin); the
  objects qpdf --show-xref shows new or moved are the page, its new content
  stream, its resources and the new fonts' objects (anything else is
  listed); another page of the file keeps its content stream byte for
  byte; re-importing OUT gives the page's visuals as before (kind, box
  within 0.05 pt, text) followed by the typed text.
- --remove-stroke on the first fill-and-stroke path of each rule (paint 1
  nonzero, 3 even-odd; outside forms), on the chosen pages and on up to 5
  further corpus pages per rule that have such paths: mutool trace (of
  copies without the page's annotations) keeps every fill with
  its winding and loses one stroke; the re-import shows paint 5 or 6.
- --delete of the first text visual with 3 or more visible characters that
  is alone in its content element, and of the first that shares its element
  only with visuals beginning in it too (pagemodel edit refuses the others):
  pdftotext -raw's characters lose exactly that visual's characters; the
  re-import has the page's visuals less that one.
Prints one line per page and check, then the totals."""
import argparse
import collections
import concurrent.futures
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TYPED = "Quick brown fox, 'quoted' \ufb03 \u00bd"
SMART = "Quick brown fox, \u2018quoted\u2019 \ufb03 \u00bd"
DPI = 100
MARGIN = 2

try:
    import numpy
    import pikepdf
    from PIL import Image
except ImportError as e:
    sys.exit(f"needs pikepdf, numpy and PIL: {e}")


def run(args, timeout=300):
    return subprocess.run(args, capture_output=True, timeout=timeout)


def text(args, timeout=300):
    r = run(args, timeout)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def pw(password):
    return ["--password", password] if password else []


def dump(a, path, password, page):
    code, out, err = text([a.pagemodel, "dump", "--page", str(page)] + pw(password) + [path])
    if code != 0:
        return None
    return json.loads(out)["pages"][0]


def flat(visuals, out=None, in_form=False, in_galley=False):
    """Visuals in dump order with their place number."""
    out = [] if out is None else out
    for v in visuals:
        v = dict(v)
        v["n"] = len(out)
        v["in_form"] = in_form
        out.append(v)
        sub = v.get("sub")
        flat(v.get("children", []), out, in_form or sub == 4, in_galley or sub == 5)
    return out


def qpdf_problems(path, password):
    code, out, err = text(["qpdf", "--check"] + ([f"--password={password}"] if password else []) + [path])
    lines = [l for l in (out + err).splitlines() if re.search(r"WARNING|error", l, re.I)
             and "No syntax" not in l and "qpdf cannot detect" not in l]
    # The file name in messages differs between FILE and OUT.
    return code, collections.Counter(l.replace(path, "FILE") for l in lines)


def xref(path, password):
    code, out, err = text(["qpdf", "--show-xref"] + ([f"--password={password}"] if password else []) + [path])
    return {n: (int(g), e) for n, g, e in re.findall(r"^(\d+)/(\d+): (.*)$", out, re.M)}


def cropbox(page, media_only=False):
    """The visible box (x0, y0, x1, y1, rotate); poppler's tools draw and
    measure the media box, mutool the crop box."""
    box = page.mediabox if media_only else (page.obj.get("/CropBox", None) or page.mediabox)
    x0, y0, x1, y1 = [float(v) for v in box]
    media = [float(v) for v in page.mediabox]
    x0, x1 = max(min(x0, x1), min(media[0], media[2])), min(max(x0, x1), max(media[0], media[2]))
    y0, y1 = max(min(y0, y1), min(media[1], media[3])), min(max(y0, y1), max(media[1], media[3]))
    rotate = int(page.obj.get("/Rotate", 0)) % 360
    return x0, y0, x1, y1, rotate


def pixel_box(box, crop):
    """The user-space rectangle as pixels of a 100 dpi image of the page."""
    left, bottom, right, top = box
    x0, y0, x1, y1, rotate = crop
    w, h = x1 - x0, y1 - y0
    s = DPI / 72.0
    pts = []
    for x, y in ((left, bottom), (left, top), (right, bottom), (right, top)):
        u, v = x - x0, y - y0
        if rotate == 90:
            px, py = v, u
        elif rotate == 180:
            px, py = w - u, v
        elif rotate == 270:
            px, py = h - v, w - u
        else:
            px, py = u, h - v
        pts.append((px * s, py * s))
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return (int(min(xs)) - MARGIN, int(min(ys)) - MARGIN, int(max(xs)) + 1 + MARGIN, int(max(ys)) + 1 + MARGIN)


def render(kind, path, password, page, out):
    try:
        return render_once(kind, path, password, page, out)
    except subprocess.TimeoutExpired:
        return "timeout"


def render_once(kind, path, password, page, out):
    if kind == "pdftoppm":
        args = ["pdftoppm", "-r", str(DPI), "-f", str(page), "-l", str(page), "-png", "-singlefile"]
        if password:
            args += ["-upw", password]
        run(args + [path, out], timeout=120)
        out += ".png"
    else:
        run(["mutool", "draw", "-q", "-r", str(DPI), "-o", out + ".png"] + (["-p", password] if password else []) +
            [path, str(page)], timeout=120)
        out += ".png"
    try:
        return numpy.asarray(Image.open(out).convert("RGB"))
    except Exception:  # the renderer wrote no image
        return None


def outside_differs(before, after, box):
    if isinstance(before, str) or isinstance(after, str):
        return "timeout"
    if before is None or after is None:
        return "no image" + (" before" if before is None else "") + (" after" if after is None else "")
    if before.shape != after.shape:
        return f"sizes {before.shape} and {after.shape}"
    diff = numpy.any(before != after, axis=2)
    x0, y0, x1, y1 = box
    diff[max(0, y0):max(0, y1), max(0, x0):max(0, x1)] = False
    n = int(diff.sum())
    if n == 0:
        return None
    ys, xs = numpy.nonzero(diff)
    return f"{n} px outside {box}, within ({xs.min()},{ys.min()})-({xs.max()},{ys.max()})"


def content_trace(path, password, page, stem):
    """mutool trace of the page without its annotations: a reader may draw
    widgets of its own (NeedAppearances) differently for each file."""
    bare = stem + ".noannots.pdf"
    with pikepdf.open(path, password=password) as pdf:
        pg = pdf.pages[page - 1]
        if "/Annots" in pg.obj:
            del pg.obj["/Annots"]
        pdf.save(bare)
    return trace(bare, "", page)


def trace(path, password, page):
    """The trace, or None when mutool could not run the page through."""
    code, out, err = text(["mutool", "trace"] + (["-p", password] if password else []) + [path, str(page)])
    return out if code == 0 else None


def pdftotext(path, password, page, *extra):
    args = ["pdftotext", "-f", str(page), "-l", str(page)] + list(extra)
    if password:
        args += ["-upw", password]
    return text(args + [path, "-"])[1]


def reachable(obj, seen, depth=0):
    """Object numbers reachable from obj (fonts: descendants, descriptors, programs, maps)."""
    if depth > 12:
        return
    if isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream, pikepdf.Array)):
        if obj.is_indirect:
            if obj.objgen[0] in seen:
                return
            seen.add(obj.objgen[0])
        if isinstance(obj, pikepdf.Array):
            items = list(obj)
        else:
            d = obj.stream_dict if isinstance(obj, pikepdf.Stream) else obj
            items = [d[k] for k in d.keys()]
        for v in items:
            if isinstance(v, (pikepdf.Dictionary, pikepdf.Stream, pikepdf.Array)):
                if isinstance(v, pikepdf.Dictionary) and v.get("/Type") in ("/Page", "/Pages"):
                    continue
                reachable(v, seen, depth + 1)


def classify_xref(src, out, password, page_no):
    """Objects new or moved in OUT and what they are."""
    before, after = xref(src, password), xref(out, password)
    changed = sorted(int(n) for n, e in after.items() if before.get(n) != e)
    kinds, extra = collections.Counter(), []
    with pikepdf.open(src, password=password) as old, pikepdf.open(out, password=password) as new:
        page = new.pages[page_no - 1]
        page_num = page.obj.objgen[0]
        contents = page.obj.get("/Contents")
        stream_nums = set()
        if contents is not None:
            for c in (contents if isinstance(contents, pikepdf.Array) else [contents]):
                if c.is_indirect:
                    stream_nums.add(c.objgen[0])
        old_fonts = {}
        res_old = old.pages[page_no - 1].resources
        if "/Font" in res_old:
            old_fonts = {k: res_old.Font[k] for k in res_old.Font.keys()}
        font_nums, res_new = set(), set()
        res = page.resources
        reachable(res, res_new)
        res_nums = set()
        holders = [page.obj.get("/Resources")] + [res[k] for k in res.keys()]
        for holder in holders:
            if isinstance(holder, (pikepdf.Dictionary, pikepdf.Array)) and holder.is_indirect:
                res_nums.add(holder.objgen[0])
        if "/Font" in res:
            for k in res.Font.keys():
                if k not in old_fonts:
                    reachable(res.Font[k], font_nums)
        for n in changed:
            if n == page_num:
                kinds["page"] += 1
            elif n in stream_nums:
                kinds["content stream"] += 1
            elif n in font_nums:
                kinds["new font object"] += 1
            elif n in res_nums:
                kinds["resources"] += 1
            elif n in res_new and str(n) not in before:
                kinds["new resource object"] += 1
            else:
                try:
                    o = new.get_object((n, after[str(n)][0]))
                    desc = str(o.get("/Type", "")) if isinstance(o, (pikepdf.Dictionary, pikepdf.Stream)) else ""
                    if desc == "/XRef":
                        kinds["xref stream"] += 1
                        continue
                    keys = sorted(o.keys()) if isinstance(o, (pikepdf.Dictionary, pikepdf.Stream)) else []
                    if str(n) in before:
                        ob = old.get_object((n, before[str(n)][0]))
                        okeys = sorted(ob.keys()) if isinstance(ob, (pikepdf.Dictionary, pikepdf.Stream)) else []
                        desc += f" keys added {sorted(set(keys) - set(okeys))} removed {sorted(set(okeys) - set(keys))}"
                    else:
                        desc += f" new, keys {keys[:6]}"
                except Exception as e:  # an object the new file cannot give
                    desc = f"unreadable: {e}"
                extra.append(f"{n}: {desc}")
    return kinds, extra


def other_page_kept(src, out, password, page_no):
    with pikepdf.open(src, password=password) as old, pikepdf.open(out, password=password) as new:
        if len(old.pages) < 2:
            return None
        other = page_no if page_no < len(old.pages) else page_no - 2
        a, b = old.pages[other].obj.get("/Contents"), new.pages[other].obj.get("/Contents")

        def raw(c):
            if c is None:
                return []
            return [(s.objgen, s.read_raw_bytes()) for s in (c if isinstance(c, pikepdf.Array) else [c])]

        return raw(a) == raw(b)


def same_visual(a, b):
    if a["kind"] != b["kind"] or a.get("text") != b.get("text"):
        return False
    return all(abs(x - y) <= 0.05 for x, y in zip(a["box"], b["box"]))


def glyph_has(trace_xml, unicode):
    """(font, glyph) of the first glyph of unicode in the trace, or None."""
    font = None
    for line in trace_xml.splitlines():
        m = re.search(r'<span [^>]*font="([^"]*)"', line)
        if m:
            font = m.group(1)
        m = re.search(r'<g unicode="([^"]*)" glyph="([^"]*)"', line)
        if m and m.group(1) == unicode:
            return font, m.group(2)
    return None


def measure_page(a, row, tmp):
    path, password, page = row["path"], row["password"], 1
    results = []
    name = row["file"]

    def result(check, ok, detail=""):
        results.append((name, check, ok, detail))

    before_dump = dump(a, path, password, page)
    visuals = flat(before_dump["visuals"])
    if row.get("only_strokes"):
        name += " (stroke pages)"
    with pikepdf.open(path, password=password) as pdf:
        crop = cropbox(pdf.pages[0])
        media = cropbox(pdf.pages[0], True)
    base = os.path.join(tmp, re.sub(r"[^A-Za-z0-9]+", "_", name))
    out = base + "-typed.pdf"
    code, so, err = (1, "", "") if row.get("only_strokes") else text([a.pagemodel, "edit", path, out, "--page", "1", "--smart-quotes", "--verbose",
                          "--type", "72,72,12," + TYPED] + pw(password))
    if not row.get("only_strokes"):
        result("edit --type exit 0", code == 0, err.strip()[:200])
    if code == 0:
        m = re.search(r"damage box ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+)", err)
        damage = tuple(float(v) for v in m.groups()) if m else None
        c0, p0 = qpdf_problems(path, password)
        c1, p1 = qpdf_problems(out, password)
        added = p1 - p0
        result("qpdf --check adds nothing", c1 <= c0 and not added, "; ".join(added)[:300])
        bbox = pdftotext(out, password, page, "-bbox")
        words = re.findall(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="[-0-9.]+" yMax="([-0-9.]+)">([^<]*)</word>',
                           bbox)
        x0, y0, x1, y1, rotate = media
        want_x, want_y = 72 - x0, y1 - 72
        quick = [w for w in words if w[3] == "Quick" and abs(float(w[0]) - want_x) <= 1]
        if rotate:
            result("pdftotext word at the origin", None, f"page turned {rotate}")
        else:
            result("pdftotext word at the origin",
                   bool(quick) and float(quick[0][1]) <= want_y <= float(quick[0][2]),
                   f"{[w for w in words if w[3] == 'Quick']} wanted x {want_x:.2f} baseline {want_y:.2f}")
        tr = trace(out, password, page)
        traced = tr is not None
        tr = tr or ""
        glyphs = re.findall(r'<g unicode="Q" glyph="[^"]*" x="([-0-9.]+)" y="([-0-9.]+)"', tr)
        result("mutool glyph origin within 1 pt",
               any(abs(float(x) - 72) <= 1 and abs(float(y) - 72) <= 1 for x, y in glyphs) if traced else None,
               str(glyphs[:3]) if traced else "mutool trace failed on the page")
        plain = pdftotext(out, password, page)
        # Anywhere on the page: pdftotext may put the page's own text of the
        # same height between the typed words.
        result("U+2018 and U+2019", "\u2018" in plain and "\u2019" in plain, "")
        lig = glyph_has(tr, "\ufb03")
        if not traced:
            result("ligature: U+FB03 drawn with a glyph", None, "mutool trace failed on the page")
        elif lig:
            result("ligature: U+FB03 drawn with a glyph", lig[1] not in ("0", ".notdef", "-1") and "\ufb03" in plain,
                   f"font {lig[0]} glyph {lig[1]}")
        else:
            result("ligature: 'ffi' where no font has it", "ffi \u00bd" in plain or "ffi\u00bd" in plain.replace(" ", ""),
                   repr(plain[-60:]))
        f0 = set(text(["pdffonts"] + (["-upw", password] if password else []) + ["-f", "1", "-l", "1", path])[1]
                 .splitlines()[2:])
        rows = [l for l in text(["pdffonts"] + (["-upw", password] if password else []) + ["-f", "1", "-l", "1", out])[1]
                .splitlines()[2:] if l not in f0]
        result("new fonts embedded", bool(rows) and all(l.split()[-5] == "yes" for l in rows), " | ".join(rows))
        if damage:
            for kind in ("pdftoppm", "mutool"):
                box = pixel_box(damage, media if kind == "pdftoppm" else crop)
                b = render(kind, path, password, page, base + f"-{kind}-before")
                f = render(kind, out, password, page, base + f"-{kind}-after")
                problem = outside_differs(b, f, box)
                result(f"{kind} identical outside the damage box", None if problem == "timeout" else problem is None,
                       "the renderer took over 120 s" if problem == "timeout" else problem or "")
        else:
            result("damage box printed", False, err[:200])
        kinds, extra = classify_xref(path, out, password, page)
        result("xref: only the page, its stream, its resources and new fonts", not extra,
               f"{dict(kinds)} extra {extra[:4]}")
        kept = other_page_kept(path, out, password, page)
        if kept is not None:
            result("other page's content byte for byte", kept, "")
        after_dump = dump(a, out, password, page)
        if after_dump is None or after_dump["status"] != 0:
            result("re-import", False, "dump failed")
        else:
            av = after_dump["visuals"]
            bv = before_dump["visuals"]
            same = len(av) > len(bv) and all(same_visual(x, y) for x, y in zip(bv, av))
            typed = "".join(v.get("text", "") for v in flat(av[len(bv):]) if v["kind"] == "Text")
            ok_text = typed.replace(" ", "") in (SMART.replace(" ", ""), SMART.replace(" ", "").replace("\ufb03", "ffi"))
            result("re-import: visuals kept, typed text after", same and ok_text,
                   f"{len(bv)} -> {len(av)} typed {typed!r}")

    # Removing the stroke of fill-and-stroke paths of both rules.
    for paint, winding, left in ((1, "nonzero", 5), (3, "eofill", 6)):
        cands = [v for v in visuals if v["kind"] == "Path" and v.get("paint") == paint and not v["in_form"]]
        if not cands:
            continue
        v = cands[0]
        o = base + f"-stroke{paint}.pdf"
        code, so, err = text([a.pagemodel, "edit", path, o, "--page", "1", "--remove-stroke", str(v["n"])]
                             + pw(password))
        if code != 0:
            result(f"--remove-stroke paint {paint}", False, err.strip()[:200])
            continue
        tb, ta = content_trace(path, password, page, base + f"-before{paint}"), content_trace(o, password, page, o)
        if tb is None or ta is None:
            result(f"--remove-stroke paint {paint} keeps the {winding} fill", None, "mutool trace failed")
            continue
        fb = re.findall(r'<fill_path winding="(\w+)"', tb)
        fa = re.findall(r'<fill_path winding="(\w+)"', ta)
        sb, sa = len(re.findall(r"<stroke_path", tb)), len(re.findall(r"<stroke_path", ta))
        re_dump = dump(a, o, password, page)
        re_paint = [x.get("paint") for x in flat(re_dump["visuals"])] if re_dump else []
        result(f"--remove-stroke paint {paint} keeps the {winding} fill",
               fa == fb and sa == sb - 1 and v["n"] < len(re_paint) and re_paint[v["n"]] == left,
               f"fills {collections.Counter(fb)} -> {collections.Counter(fa)}, strokes {sb} -> {sa}, "
               f"re-imported paint {re_paint[v['n']] if v['n'] < len(re_paint) else None}")

    if row.get("only_strokes"):
        return results
    # Deleting a text visual.
    texts = [v for v in visuals if v["kind"] == "Text"]

    def alone(v):
        return not any(w is not v and w["range"][0] <= v["range"][1] and v["range"][0] <= w["range"][1] for w in texts)

    def shares_from_start(v):
        # Shares its element only with visuals that begin in it too.
        others = [w for w in texts if w is not v and w["range"][0] <= v["range"][1] and v["range"][0] <= w["range"][1]]
        return others and all(w["range"][0] == v["range"][0] for w in others)

    def visible(v):
        return not v["in_form"] and len(re.sub(r"\s", "", v.get("text", ""))) >= 3

    for label, pick in (("", alone), (" (sharing its element)", shares_from_start)):
        cands = [v for v in texts if visible(v) and pick(v)]
        if not cands:
            result("--delete text removes exactly its characters" + label, None,
                   "no text visual alone in its element" if not label else "no text visual sharing its element")
            continue
        v = cands[0]
        o = base + "-delete" + ("-shared" if label else "") + ".pdf"
        code, so, err = text([a.pagemodel, "edit", path, o, "--page", "1", "--delete", str(v["n"])] + pw(password))
        if code != 0:
            result("--delete text" + label, False, err.strip()[:200])
            continue
        # pdftotext marks right-to-left runs with embedding controls.
        marks = r"[\s\u200e\u200f\u202a-\u202e\u2066-\u2069]"
        tb = collections.Counter(re.sub(marks, "", pdftotext(path, password, page, "-raw")))
        ta = collections.Counter(re.sub(marks, "", pdftotext(o, password, page, "-raw")))
        gone, gained = tb - ta, ta - tb
        want = collections.Counter(re.sub(r"\s", "", v["text"]))
        result("--delete text removes exactly its characters" + label, gone == want and not gained,
               f"visual {v['n']} {v['text'][:40]!r}: gone {''.join(sorted(gone.elements()))[:60]!r} "
               f"wanted {''.join(sorted(want.elements()))[:60]!r} gained {''.join(gained.elements())[:40]!r}")
        re_dump = dump(a, o, password, page)
        if re_dump:
            # The deleted one is top-level or inside a group: compare the flat lists.
            fb = [x for x in visuals if x["n"] != v["n"]]
            fa = flat(re_dump["visuals"])
            same = len(fa) == len(fb) and all(same_visual(x, y) for x, y in zip(fb, fa))
            result("--delete re-import: the rest as before" + label, same, f"{len(visuals)} -> {len(fa)}")
    return results


def choose(a, rows):
    chosen, per_folder = [], collections.Counter()
    for row in sorted(rows, key=lambda r: r["sha256"]):
        folder = row["file"].split("/")[0]
        if per_folder[folder] >= 5:
            continue
        path = os.path.join(a.corpus, row["file"])
        d = dump(a, path, row["password"], 1)
        if not d or d["status"] != 0 or not any(v["kind"] == "Text" for v in flat(d["visuals"])):
            continue
        try:
            # The checks read both files with pikepdf; the typed line (about
            # 190 pt long) must fit on the page as both tools show it.
            with pikepdf.open(path, password=row["password"]) as pdf:
                fits = all(b[0] <= 70 and b[1] <= 60 and b[2] >= 300 and b[3] >= 100
                           for b in (cropbox(pdf.pages[0]), cropbox(pdf.pages[0], True)))
        except Exception:
            continue
        if not fits:
            continue
        row = dict(row, path=path)
        chosen.append(row)
        per_folder[folder] += 1
        if len(chosen) == a.pages:
            break
    return chosen


def stroke_pages(a, rows, chosen, limit=5):
    """Further page-1s of the corpus with fill-and-stroke paths of a rule
    the chosen pages lack, up to limit per rule."""
    taken = {r["file"] for r in chosen}
    rest = [r for r in sorted(rows, key=lambda r: r["sha256"]) if r["file"] not in taken]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        dumps = list(pool.map(lambda r: dump(a, os.path.join(a.corpus, r["file"]), r["password"], 1), rest))
    found = collections.defaultdict(list)
    for row, d in zip(rest, dumps):
        if not d or d["status"] != 0:
            continue
        try:
            with pikepdf.open(os.path.join(a.corpus, row["file"]), password=row["password"]):
                pass
        except Exception:
            continue
        for paint in (1, 3):
            if len(found[paint]) < limit and any(v["kind"] == "Path" and v.get("paint") == paint and not v["in_form"]
                                                 for v in flat(d["visuals"])):
                found[paint].append(dict(row, path=os.path.join(a.corpus, row["file"]), only_strokes=True))
    out, seen = [], set()
    for paint in (1, 3):
        for r in found[paint]:
            if r["file"] not in seen:
                seen.add(r["file"])
                out.append(r)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--pagemodel", default=os.path.join(here, "..", "build", "src", "Apps", "pagemodel"))
    ap.add_argument("--corpus", default=os.environ.get("KZR_CORPUS_DIR", os.path.join(here, "..", "..", "shared", "corpus")))
    ap.add_argument("--pages", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", help="keep the edited files in this folder")
    a = ap.parse_args()
    for tool in ("qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing")
    rows = list(csv.DictReader(open(os.path.join(a.corpus, "MANIFEST.tsv")), delimiter="\t"))
    chosen = choose(a, rows)
    print(f"pages: {len(chosen)} (page 1 of each)")
    for r in chosen:
        print("  ", r["file"])
    extra = stroke_pages(a, rows, chosen)
    print(f"further pages with fill-and-stroke paths (--remove-stroke only): {len(extra)}")
    for r in extra:
        print("  ", r["file"])
    chosen = chosen + extra
    tmp = a.keep or tempfile.mkdtemp(prefix="kzr-pm-edit-measure")
    os.makedirs(tmp, exist_ok=True)
    all_results = []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        def guarded(r):
            try:
                return measure_page(a, r, tmp)
            except Exception as e:  # a check that could not run is a failure of its page
                return [(r["file"], "measured without an exception", False, repr(e)[:300])]

        for res in pool.map(guarded, chosen):
            all_results += res
    totals = collections.OrderedDict()
    for name, check, ok, detail in all_results:
        t = totals.setdefault(check, [0, 0, 0])
        t[0 if ok else (2 if ok is None else 1)] += 1
        if not ok:
            print(f"{'SKIP' if ok is None else 'FAIL'} {name}: {check}: {detail}")
    print("\ncheck: passed / failed / not applicable")
    for check, (p, f, s) in totals.items():
        print(f"  {check}: {p} / {f}" + (f" / {s}" if s else ""))
    if not a.keep:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
