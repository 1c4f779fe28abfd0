#!/usr/bin/python3
"""Free-text and redaction annotations without appearances, their text set
by the flow layout, against WeasyPrint and against the converter's XPS.

  freetext-flow-figure.py ANNOT_APPEARANCES TESSELINK [--keep DIR]

ANNOTS annotations (fixed seed), one a page, made with pikepdf: plain
contents, rich text (spans of other sizes, colours and weights) and
right-to-left Hebrew, in boxes 120 to 400 pt wide without a border (so the
text box is the rectangle). For each:
- lines: annot-appearances regenerates the appearances, `qpdf
  --flatten-annotations=all` puts them on the page, and the glyphs that
  `mutool trace` draws give the words of each baseline (pdftotext parts a
  line whose words differ in size). WeasyPrint sets the same paragraphs,
  font and sizes on a page of the box's width, without kerning as the flow
  layout's free text has none; its lines are read the same way, its
  right-to-left glyphs through the font's character map. A line is alike
  when both have the same words (as a set of words, so that the readers'
  right-to-left order does not count); a WeasyPrint line that reaches past
  its page leaves its annotation out of the count, and is counted. At least
  MIN_ALIKE of the lines of each kind must be alike, and every annotation
  must show each of its words once. Each right-to-left line must be in
  visual order: read from the right, the lines give the words as written.
  Baselines: of the lines alike, each line's distance from the first line
  of its annotation within 0.5 pt of WeasyPrint's (the appearance puts its
  first line by its own rule, the glyph tops at the top of the box).
  WeasyPrint's normal line height takes the font's Windows metrics, the
  flow layout's its hhea ascender, descender and line gap: WeasyPrint gets
  the latter as its line-height, so that the placement of lines compares
  (spans of other sizes included), not the choice of metrics.
- redactions: REDACTS redaction annotations without appearances, each
  with /OverlayText (plain words or right-to-left Hebrew) and beside it an
  /RC of spans in other sizes, colours and weights. The overlay look (/RO)
  sets the overlay text, which the /RC does not change: annot-appearances
  makes it, it is flattened in place of the normal look, and its lines are
  held to WeasyPrint's of the plain paragraphs as above.
- fit: the same words, plain and right to left, in SWEEP boxes half a
  point apart; against the font's advances (fontTools) no line may be wider
  than its box or leave out a next word that fits.
- pictures: tesselink converts the file without appearances (the converter
  generates them on its road); the package rendered by xpstopng and by
  `mutool draw` is compared with pdftoppm's rendering of the flattened PDF
  by the fidelity tool's similarity (found as KZR_FIDELITY, else beside the
  corpus folder: ../shared/tools/fidelity/fidelity); every page at least
  MIN_SIMILARITY.

Prints one line per annotation kind and the totals; exits 0 when the
figures hold, 1 when not, 77 when a tool is missing (1 under CI=true).
"""
import html as html_module
import importlib.machinery
import importlib.util
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ANNOTS = 36
REDACTS = 12
SEED = 220
MAX_BASELINE = 0.5
MIN_ALIKE = 0.97
MIN_SIMILARITY = 90.0
SWEEP = 200
WORDS = ("the layout of free text sets each line greedily until the next word would pass the "
         "edge of its box while spans keep their own fonts sizes colours and weights").split()
HEBREW = "שלום עולם זהו טקסט בעברית שעובר לשורה הבאה כאשר אין עוד מקום בתיבה של ההערה".split()
SIZES = (9, 10, 11, 12, 14)
COLOURS = ("#FF0000", "#0000FF", "#008000")
TOOLS = ("qpdf", "pdftotext", "pdftoppm", "weasyprint", "xpstopng", "mutool", "fc-match")
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))


def missing(what):
    print("missing: " + what)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)


def run(args, timeout=300):
    r = subprocess.run(args, capture_output=True, timeout=timeout, check=False)
    if r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(args), r.stderr.decode("utf-8", "replace")[-800:]))
    return r.stdout.decode("utf-8", "replace")


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Case:
    """One annotation: its paragraphs as lists of (text, size, colour, bold)
    pieces, and its box."""

    def __init__(self, rng, n):
        self.kind = ("plain", "rich", "rtl")[n % 3]
        self.width = rng.randrange(120, 401)
        self.size = rng.choice(SIZES)
        self.paragraphs = []
        for _ in range(rng.randrange(1, 3)):
            pieces = []
            words = HEBREW if self.kind == "rtl" else WORDS
            for _ in range(rng.randrange(8, 30)):
                word = rng.choice(words)
                if self.kind == "rich" and rng.random() < 0.25:
                    pieces.append((word, rng.choice(SIZES + (18,)), rng.choice(COLOURS), rng.random() < 0.5))
                else:
                    pieces.append((word, self.size, "#000000", False))
            self.paragraphs.append(pieces)
        lines = sum(len(p) for p in self.paragraphs) * 90 / self.width + 2 * len(self.paragraphs)
        self.height = int(lines * 1.6 * 18 + 40)

    def plain(self):
        """The same words and box without spans: what a redaction's overlay
        text shows."""
        copy = Case.__new__(Case)
        copy.__dict__.update(self.__dict__)
        copy.kind = "redact-rtl" if self.kind == "rtl" else "redact"
        copy.paragraphs = [[(w, self.size, "#000000", False) for w, _, _, _ in p] for p in self.paragraphs]
        # The /RC beside the overlay text keeps the spans.
        copy.markup = self.rich()
        return copy

    def contents(self):
        return "\r".join(" ".join(w for w, _, _, _ in p) for p in self.paragraphs)

    def span(self, piece, markup):
        word, size, colour, bold = piece
        if (size, colour, bold) == (self.size, "#000000", False):
            return escape(word)
        style = "font-size:%gpt;color:%s%s" % (size, colour, ";font-weight:bold" if bold else "")
        return '<span style="%s">%s</span>' % (style, escape(word))

    def rich(self):
        direction = ' dir="rtl"' if self.kind in ("rtl", "redact-rtl") else ""
        body = "".join("<p%s>%s</p>" % (direction, " ".join(self.span(w, True) for w in p)) for p in self.paragraphs)
        return ('<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml" '
                'style="font-size:%gpt;font-family:Helvetica;color:#000000">%s</body>' % (self.size, body))

    def rtl(self):
        return self.kind in ("rtl", "redact-rtl")

    def html(self, line_height):
        direction = ' dir="rtl"' if self.rtl() else ""
        body = "".join("<p%s>%s</p>" % (direction, " ".join(self.span(w, False) for w in p))
                       for p in self.paragraphs)
        return ("<html><head><meta charset=\"utf-8\"><style>@page { size: %dpt %dpt; margin: 0 } body { margin: 0 } "
                "p { margin: 0; font-family: 'Liberation Sans'; font-size: %gpt; color: #000; font-kerning: none; "
                "line-height: %r }</style></head>"
                "<body>%s</body></html>" % (self.width, self.height, self.size, line_height, body))


def make_pdf(cases, path):
    import pikepdf
    from pikepdf import Array, Dictionary, Name, String
    pdf = pikepdf.new()
    for c in cases:
        pdf.add_blank_page(page_size=(c.width + 40, c.height + 40))
        page = pdf.pages[-1]
        annot = Dictionary(Type=Name.Annot, Subtype=Name.FreeText, F=4,
                           Rect=Array([20, 20, 20 + c.width, 20 + c.height]),
                           BS=Dictionary(W=0), DA=String("0 g /Helv %g Tf" % c.size),
                           Contents=String(c.contents()))
        if c.kind != "plain":
            annot.RC = String(c.rich())
        page.Annots = pdf.make_indirect(Array([pdf.make_indirect(annot)]))
    pdf.save(path)


def make_redact_pdf(cases, path):
    """One redaction a page: the plain words as /OverlayText, the spans as
    /RC, a white interior and no border."""
    import pikepdf
    from pikepdf import Array, Dictionary, Name, String
    pdf = pikepdf.new()
    for c in cases:
        pdf.add_blank_page(page_size=(c.width + 40, c.height + 40))
        annot = Dictionary(Type=Name.Annot, Subtype=Name.Redact, F=4,
                           Rect=Array([20, 20, 20 + c.width, 20 + c.height]), BS=Dictionary(W=0),
                           IC=Array([1, 1, 1]), DA=String("0 g /Helv %g Tf" % c.size),
                           OverlayText=String(c.contents()), RC=String(c.markup))
        pdf.pages[-1].Annots = pdf.make_indirect(Array([pdf.make_indirect(annot)]))
    pdf.save(path)


def flatten_overlays(ours, flat):
    """The overlay look of each redaction put on its page: /RO as the
    normal look, then flattened."""
    import pikepdf
    from pikepdf import Dictionary
    pdf = pikepdf.open(ours)
    for page in pdf.pages:
        for annot in page.get("/Annots", []):
            if "/RO" not in annot:
                raise RuntimeError("a redaction without an overlay look")
            annot.AP = Dictionary(N=annot.RO)
    middle = flat + ".ro.pdf"
    pdf.save(middle)
    run(["qpdf", "--flatten-annotations=all", middle, flat])


def read_lines(pdf, font):
    """Per page, the words of each line as `mutool trace` draws the glyphs,
    a line being the glyphs of one baseline (words of other sizes share it,
    where pdftotext makes lines of their own), and per page whether a glyph
    reaches past the page's width. Glyphs outside ASCII given by number are
    read back through the font's character map: WeasyPrint's right-to-left
    text has no usable ToUnicode (one mapping for a whole run), but it
    keeps the glyph ids of the font it embeds. A word's characters are in
    visual order."""
    from fontTools.ttLib import TTFont
    face = TTFont(font)
    chars = {}
    for code, name in sorted(face.getBestCmap().items()):
        chars.setdefault(face.getGlyphID(name), chr(code))
    pages, bases, past = [], [], []
    rows, width, matrix, size = None, 0.0, (1, 0, 0, 1, 0, 0), 0.0

    def finish():
        if rows is None:
            return
        # Baselines less than half a point apart are one line.
        merged = []
        for y in sorted(rows):
            if merged and y - merged[-1][0] < 0.5:
                merged[-1][1].extend(rows[y])
            else:
                merged.append((y, list(rows[y])))
        lines = []
        bases.append([y for y, _ in merged])
        for _, glyphs in merged:
            words, end = [], None
            for x, right, em, c in sorted(glyphs):
                # A gap wider than a fifth of an em parts words too.
                if c.isspace() or end is None or x > end + 0.2 * em:
                    words.append("")
                if not c.isspace():
                    words[-1] += c
                end = right
            lines.append([w for w in words if w])
        pages.append(lines)

    pattern = (r'<page number="\d+" mediabox="([-0-9. ]*)"|<fill_text [^>]*transform="([^"]*)"|'
               r'<span [^>]*trm="([^"]*)"|<g unicode="([^"]*)" glyph="([^"]*)" x="([-0-9.]+)" y="([-0-9.]+)" '
               r'adv="([-0-9.]+)"')
    for m in re.finditer(pattern, run(["mutool", "trace", pdf])):
        if m.group(1) is not None:
            finish()
            rows, past = {}, past + [False]
            box = [float(v) for v in m.group(1).split()]
            width = box[2] - box[0]
        elif m.group(2):
            matrix = tuple(float(v) for v in m.group(2).split())
        elif m.group(3):
            size = abs(float(m.group(3).split()[0]) * matrix[0])
        else:
            a, b, c, d, e, f = matrix
            x, y = float(m.group(6)), float(m.group(7))
            left, base = a * x + c * y + e, b * x + d * y + f
            right = left + float(m.group(8)) * size
            if left < -0.5 or right > width + 0.5:
                past[-1] = True
            char = html_module.unescape(m.group(4))
            if (char == "" or ord(char[0]) > 0x7E) and m.group(5).isdigit():
                char = chars.get(int(m.group(5)), "?")
            rows.setdefault(round(base, 1), []).append((left, right, size, char))
    finish()
    return pages, past, bases


def advance_width(face, text, size):
    """The width of the text from the font's advances alone (no kerning)."""
    cmap, metrics = face.getBestCmap(), face["hmtx"]
    return sum(metrics[cmap[ord(c)]][0] for c in text) * size / face["head"].unitsPerEm


def fit_sweep(annot_appearances, work, font, kind):
    """The same 14 words at 10 pt in SWEEP boxes half a point apart: the
    lines the flow layout sets, read back, against the font's advances. A
    line wider than its box, or one that leaves out a next word that fits,
    counts as a miss. Returns the boxes and the misses."""
    import pikepdf
    from pikepdf import Array, Dictionary, Name, String
    from fontTools.ttLib import TTFont
    face = TTFont(font)
    words = (HEBREW if kind == "rtl" else WORDS)[:14]
    text = " ".join(words)
    widths = [60 + 0.5 * i for i in range(SWEEP)]
    pdf = pikepdf.new()
    for width in widths:
        pdf.add_blank_page(page_size=(width + 40, 400))
        annot = Dictionary(Type=Name.Annot, Subtype=Name.FreeText, F=4, Rect=Array([20, 20, 20 + width, 380]),
                           BS=Dictionary(W=0), DA=String("0 g /Helv 10 Tf"), Contents=String(text))
        if kind == "rtl":
            annot.RC = String('<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml" '
                              'style="font-size:10pt;font-family:Helvetica"><p dir="rtl">%s</p></body>' % escape(text))
        pdf.pages[-1].Annots = pdf.make_indirect(Array([pdf.make_indirect(annot)]))
    source, ours, flat = (os.path.join(work, "sweep-%s-%s.pdf" % (kind, n)) for n in ("source", "ours", "flat"))
    pdf.save(source)
    run([annot_appearances, source, ours])
    run(["qpdf", "--flatten-annotations=all", ours, flat])
    misses = 0
    pages = read_lines(flat, font)[0]
    for width, lines in zip(widths, pages):
        at = 0
        for n, line in enumerate(lines):
            # Half a layout unit and more: not the rounding of advances.
            if advance_width(face, " ".join(words[at:at + len(line)]), 10) > width + 0.0125:
                misses += 1
                print("  sweep %s width %g: line %d wider than its box" % (kind, width, n))
            more = words[at:at + len(line) + 1]
            if n + 1 < len(lines) and advance_width(face, " ".join(more), 10) < width - 0.0125:
                misses += 1
                print("  sweep %s width %g: line %d leaves out a word that fits" % (kind, width, n))
            at += len(line)
        if at != len(words):
            misses += 1
            print("  sweep %s width %g: %d of %d words" % (kind, width, at, len(words)))
    return len(pages), misses


def load_fidelity():
    path = os.environ.get("KZR_FIDELITY")
    if not path:
        corpus = os.environ.get("KZR_CORPUS_DIR") or os.path.join(os.path.dirname(TOP), "shared", "corpus")
        path = os.path.join(os.path.dirname(os.path.abspath(corpus)), "tools", "fidelity", "fidelity")
    if not os.path.exists(path):
        return None
    loader = importlib.machinery.SourceFileLoader("fidelity", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("fidelity", loader))
    loader.exec_module(module)
    return module


def pngs(folder):
    def number(name):
        return int(re.search(r"(\d+)\.png$", name).group(1))
    return [os.path.join(folder, f) for f in sorted((f for f in os.listdir(folder) if f.endswith(".png")), key=number)]


def hhea_line_height(font):
    """The font's line spacing as the flow layout takes it: hhea ascender,
    descender and line gap over the em."""
    from fontTools.ttLib import TTFont
    face = TTFont(font)
    hhea = face["hhea"]
    return (hhea.ascent - hhea.descent + hhea.lineGap) / face["head"].unitsPerEm


class Tally:
    """Lines alike, words, visual order and baselines per kind of
    annotation."""

    KINDS = ("plain", "rich", "rtl", "redact", "redact-rtl")

    def __init__(self):
        self.counts = {}
        self.overflows = 0
        self.visual = {}
        self.baselines = [0, 0, 0.0]  # compared, within MAX_BASELINE, worst

    def add(self, c, mine, theirs, mine_bases, their_bases):
        alike = sum(1 for a, b in zip(mine, theirs) if sorted(a) == sorted(b))
        total = max(len(mine), len(theirs))
        # A reader that meets right-to-left glyphs in visual order without
        # marks gives each word's characters backwards.
        words_mine = sorted(w[::-1] if c.rtl() and w[::-1] in HEBREW else w for line in mine for w in line)
        words_all = sorted(w for p in c.paragraphs for w, _, _, _ in p)
        if c.rtl():
            # Visual order: each line read from the right gives the words
            # in the order written.
            logical = [w for p in c.paragraphs for w, _, _, _ in p]
            read = [w[::-1] for line in mine for w in reversed(line)]
            self.visual[c.kind] = self.visual.get(c.kind, 0) + (read == logical)
        k = self.counts.setdefault(c.kind, [0, 0, 0, 0])
        k[0] += 1
        k[1] += total
        k[2] += alike
        k[3] += words_mine == words_all
        worst = 0.0
        if mine_bases and their_bases:
            for n, (a, b) in enumerate(zip(mine, theirs)):
                if sorted(a) != sorted(b) or n >= len(mine_bases) or n >= len(their_bases):
                    continue
                d = abs((mine_bases[n] - mine_bases[0]) - (their_bases[n] - their_bases[0]))
                worst = max(worst, d)
                self.baselines[0] += 1
                self.baselines[1] += d <= MAX_BASELINE
        self.baselines[2] = max(self.baselines[2], worst)
        if alike != total or words_mine != words_all or worst > MAX_BASELINE:
            print("  %s width %d: %d of %d lines alike%s, worst baseline %.2f pt" %
                  (c.kind, c.width, alike, total, "" if words_mine == words_all else ", words differ", worst))

    def report(self):
        ok = True
        for kind, k in sorted(self.counts.items()):
            print("%-10s annotations %d, lines %d, alike %d (%.1f %%), every word once %d" %
                  (kind, k[0], k[1], k[2], 100.0 * k[2] / max(1, k[1]), k[3]))
        print("WeasyPrint past its page: %d annotations left out" % self.overflows)
        for kind in ("rtl", "redact-rtl"):
            k = self.counts.get(kind, [0, 0, 0, 0])
            print("%s in visual order: %d of %d annotations" % (kind, self.visual.get(kind, 0), k[0]))
            ok = ok and self.visual.get(kind, 0) == k[0]
        for kind in self.KINDS:
            k = self.counts.get(kind, [0, 0, 0, 0])
            share = k[2] / max(1, k[1])
            print("%s lines: %d, alike %d (%.2f %%; at least %.0f %%)" %
                  (kind, k[1], k[2], 100 * share, 100 * MIN_ALIKE))
            ok = ok and k[0] > 0 and share >= MIN_ALIKE and k[3] == k[0]
        compared, within, worst = self.baselines
        print("baselines from the first line: %d of %d within %.1f pt (worst %.3f pt)" %
              (within, compared, MAX_BASELINE, worst))
        return ok and compared > 0 and within == compared


def compare_case(work, font, line_height, name, n, c, mine, mine_bases, tally):
    """WeasyPrint's lines of the case against ours, into the tally."""
    html = os.path.join(work, name + ".html")
    with open(html, "w", encoding="utf-8") as f:
        f.write(c.html(line_height))
    weasy = os.path.join(work, name + ".pdf")
    run(["weasyprint", html, weasy])
    pages, past, bases = read_lines(weasy, font)
    theirs = [line for page in pages for line in page]
    their_bases = [y for page in bases for y in page] if len(pages) == 1 else []
    if c.rtl() and any(past):
        tally.overflows += 1
        print("  %02d %s width %d: WeasyPrint's lines reach past its page, left out" % (n, c.kind, c.width))
        return
    tally.add(c, mine, theirs, mine_bases, their_bases)


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        keep = args[args.index("--keep") + 1]
        del args[args.index("--keep"):args.index("--keep") + 2]
    if len(args) != 2:
        print(__doc__)
        return 1
    annot_appearances, tesselink = args
    for tool in TOOLS:
        if not shutil.which(tool):
            missing(tool)
    try:
        import pikepdf  # noqa: F401
    except ImportError:
        missing("pikepdf")
    try:
        import fontTools  # noqa: F401
    except ImportError:
        missing("fontTools")
    font = run(["fc-match", "-f", "%{file}", "Liberation Sans"]).strip()
    if not os.path.exists(font):
        missing("Liberation Sans")
    fidelity = load_fidelity()
    if fidelity is None:
        missing("the fidelity tool")
    work = keep or tempfile.mkdtemp(prefix="kzr-freetext-flow-")
    os.makedirs(work, exist_ok=True)
    try:
        rng = random.Random(SEED)
        cases = [Case(rng, n) for n in range(ANNOTS)]
        source = os.path.join(work, "source.pdf")
        make_pdf(cases, source)
        ours = os.path.join(work, "ours.pdf")
        flat = os.path.join(work, "flat.pdf")
        run([annot_appearances, source, ours])
        run(["qpdf", "--flatten-annotations=all", ours, flat])
        ok = True
        line_height = hhea_line_height(font)
        tally = Tally()
        our_pages, _, our_bases = read_lines(flat, font)
        if len(our_pages) != len(cases):
            print("pages: %d, annotations %d" % (len(our_pages), len(cases)))
            return 1
        for n, c in enumerate(cases):
            compare_case(work, font, line_height, "w%02d" % n, n, c, our_pages[n], our_bases[n], tally)

        redacts = [Case(rng, n).plain() for n in range(REDACTS)]
        redact_source = os.path.join(work, "redact-source.pdf")
        make_redact_pdf(redacts, redact_source)
        redact_ours = os.path.join(work, "redact-ours.pdf")
        redact_flat = os.path.join(work, "redact-flat.pdf")
        run([annot_appearances, redact_source, redact_ours])
        flatten_overlays(redact_ours, redact_flat)
        redact_pages, _, redact_bases = read_lines(redact_flat, font)
        if len(redact_pages) != len(redacts):
            print("redaction pages: %d, annotations %d" % (len(redact_pages), len(redacts)))
            return 1
        for n, c in enumerate(redacts):
            compare_case(work, font, line_height, "r%02d" % n, n, c, redact_pages[n], redact_bases[n], tally)

        ok = tally.report() and ok
        for kind in ("plain", "rtl"):
            boxes, misses = fit_sweep(annot_appearances, work, font, kind)
            print("fit sweep %-5s boxes %d of %d, lines wider than the box or a word short %d" %
                  (kind, boxes, SWEEP, misses))
            ok = ok and boxes == SWEEP and misses == 0

        out = os.path.join(work, "xps")
        os.makedirs(out, exist_ok=True)
        run([tesselink, "-o", out, source])
        xps = os.path.join(out, "source.xps")
        ref = os.path.join(work, "ref")
        os.makedirs(ref, exist_ok=True)
        run(["pdftoppm", "-r", "72", "-png", flat, os.path.join(ref, "p")])
        refs = pngs(ref)
        for renderer in ("xpstopng", "mutool"):
            folder = os.path.join(work, renderer)
            if os.path.isdir(folder):
                shutil.rmtree(folder)
            os.makedirs(folder)
            if renderer == "mutool":
                run(["mutool", "draw", "-q", "-r", "72", "-o", os.path.join(folder, "x-%d.png"), xps])
            else:
                run(["xpstopng", "-r", "72", xps, os.path.join(folder, "x")])
            got = pngs(folder)
            sims = []
            for a, b in zip(refs, got):
                sims.append(fidelity.compare_arrays(fidelity.load_rgb(a), fidelity.load_rgb(b))["sim"])
            sims += [0.0] * (len(refs) - len(got))
            print("pictures %-8s pages %d of %d, mean %.2f, min %.2f (at least %.0f)" %
                  (renderer, len(got), len(refs), sum(sims) / max(1, len(sims)), min(sims or [0]),
                   MIN_SIMILARITY))
            ok = ok and len(got) == len(refs) and min(sims or [0]) >= MIN_SIMILARITY
        print("PASS" if ok else "FAIL")
        return 0 if ok else 1
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
