"""The annotation fields that the corpus test compares, read from a table of
objects that a tool made (qpdf-annot-data.py, mutool-annot-data.py). The
table is the form of `qpdf --json` version 2: "obj:N G R" maps to
{"value": v} or {"stream": {"dict": d}}; a value is None, a bool, a number,
a name "/Name" (with #xx escapes), a reference "N G R", a string "u:text" or
"b:hex", a list or a dict keyed by names.

Lines printed, tab-separated:

  P <page> <object>                       a page (1-based) and its object ("N G")
  A <page> <index> <subtype> <rect> <flags> <colour> <appearance> <quads>
    <border> <opacity> <blend>            an entry of the page's /Annots that
                                          is a dictionary (index from 0)
  K <page> <index> <field> <value>        an entry of the annotation's own kind

"!" marks a value of a kind that the entry cannot have. Common fields:
  subtype     the /Subtype name ("#xx" decoded), "-" when absent
  rect        /Rect as "x1 y1 x2 y2", normalised (null entries count 0); "-"
              unless an array of exactly four entries
  flags       /F truncated to an integer, its low 32 bits; 0 when absent
  colour      the colour array (/OC of a redaction when that is an array,
              else /C) as "count v0 v1 ..."; "0" when there is none
  appearance  the normal appearance to draw: /AP /N when it is no state
              dictionary, else its entry under /AS, or, without /AS, its
              first entry in the byte order of the keys; written "stream N G"
              for a stream, "none" when there is none, "other" for anything else
  quads       of links, text markup and redactions: /QuadPoints as
              "count x1 y1 ... y4 ..." (the whole quadrilaterals, in stored
              order), "rect" when it is no array; "-" for other subtypes
  border      "bs style hr vr width n d1 .. dn": bs 1 when read from a /BS
              dictionary, style 0-4 (S D B I U), the /Border corner radii,
              the width and the dash list (see MAX_DASH)
  opacity     "stroke fill": /CA, 1 when absent; /ca, else /CA, else 1
  blend       the blend mode value the kind draws with (ink: /MK /BM)

Kind fields (KIND_FIELDS): icon, iconname, symbol, paths, smoothing,
intent, parent, action, overlay; of lines start, end, endings, leader,
caption; of polylines and polygons vertices; of free text callout, itname,
da, ending; of every markup kind (MARKUP_FIELDS) effect, bestyle, interior,
inner; see the functions below.
"""
import json
import math
import re
import subprocess
import sys

BAD = "!"


def load_qpdf_json(path, password):
    """The pages and objects of `qpdf --json` (version 2) of the file."""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf",
                          "--password=" + password, path], capture_output=True, timeout=120)
    try:
        # Names and strings may hold bytes that are no UTF-8: they are kept.
        return json.loads(out.stdout.decode("utf-8", errors="surrogateescape"))
    except ValueError:
        # Nothing, or output cut short where qpdf gave up (a loop in /Pages).
        sys.exit("qpdf failed: " + out.stderr.decode(errors="replace"))


class Bad(Exception):
    """An entry of a kind that the reader refuses."""


# The sticky-note, file-attachment and stamp icon tables, by name; a name
# outside gives the table's "Unknown", its largest value.
TEXT_ICONS = ["Comment", "Key", "Help", "NewParagraph", "Paragraph", "Insert", "Note", "Check"]
FILE_ICONS = ["Graph", "PushPin", "Paperclip", "Tag"]
STAMP_ICONS = ["Approved", "Experimental", "NotApproved", "AsIs", "Expired", "NotForPublicRelease",
               "Confidential", "Final", "Sold", "Departmental", "ForComment", "TopSecret",
               "ForPublicRelease", "Draft"]
BLEND_MODES = ["Compatible", "Normal", "Multiply", "Screen", "Difference", "Darken", "Lighten", "ColorDodge",
               "ColorBurn", "Exclusion", "HardLight", "Overlay", "SoftLight", "Luminosity", "Hue",
               "Saturation", "Color"]

MARKUP = {"Text", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
          "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "FileAttachment", "Sound", "Redact"}

# The entries of each kind beyond the common ones, as the test's table.
KIND_FIELDS = {
    "Text": ["icon"],
    "Sound": ["icon"],
    "FileAttachment": ["icon"],
    "Stamp": ["icon", "iconname"],
    "Caret": ["symbol"],
    "Ink": ["paths", "smoothing", "intent"],
    "Popup": ["parent"],
    "Link": ["action"],
    "Redact": ["overlay"],
    "Line": ["start", "end", "endings", "leader", "caption"],
    "PolyLine": ["vertices"],
    "Polygon": ["vertices"],
    "FreeText": ["callout", "itname", "da", "ending"],
}
MARKUP_FIELDS = ["effect", "bestyle", "interior", "inner"]

# The line-ending table by name; a name outside gives 10 ("Unknown").
LINE_ENDINGS = {"Square": 0, "Circle": 1, "Diamond": 2, "OpenArrow": 3, "ClosedArrow": 4, "Butt": 5,
                "ROpenArrow": 6, "RClosedArrow": 7, "Slash": 8, "None": 9}
FREE_TEXT_INTENTS = ["FreeText", "FreeTextCallout", "FreeTextTypeWriter"]
DEFAULT_DA = " 1 0 0 RG 0 0 1 rg /Helv 12 Tf "


def kind_fields(sub):
    return KIND_FIELDS.get(sub, []) + (MARKUP_FIELDS if sub in MARKUP else [])


# Dash lists are read to this many entries; one with an entry below 0 or
# not finite, or of zeros only, is none.
MAX_DASH = 64


def drawable(dash):
    return all(math.isfinite(x) and x >= 0 for x in dash) and any(x > 0 for x in dash)


def is_ref(v):
    return isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v) is not None


def name_bytes(n):
    # "/A#20B" -> b"A B"
    raw = n[1:].encode("utf-8", errors="surrogateescape")
    return re.sub(rb"#([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)


def name_text(n):
    return name_bytes(n).decode("utf-8", errors="surrogateescape")


def is_name(v):
    return isinstance(v, str) and v.startswith("/")


def is_string(v):
    return isinstance(v, str) and (v.startswith("u:") or v.startswith("b:"))


def string_text(v):
    """The text of a string value: UTF-16BE or UTF-8 with their marks, else
    PDFDocEncoding (taken as Latin-1: the tables hold ASCII names)."""
    if v.startswith("u:"):
        return v[2:]
    raw = bytes.fromhex(v[2:])
    if raw[:2] == b"\xfe\xff":
        return raw[2:].decode("utf-16-be", errors="replace")
    if raw[:3] == b"\xef\xbb\xbf":
        return raw[3:].decode("utf-8", errors="replace")
    return raw.decode("latin-1")


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def fmt(x):
    return repr(float(x))


class Reader:
    def __init__(self, objects):
        self.objects = objects

    def entry(self, v):
        # (kind, value, reference) of v with references followed: kind
        # "stream" for a stream (value its dictionary), "value" else; a
        # reference to no object is null.
        ref = None
        for _ in range(64):
            if not is_ref(v):
                break
            ref = v
            e = self.objects.get("obj:" + v)
            if e is None:
                return "value", None, None
            if "stream" in e:
                return "stream", e["stream"].get("dict", {}), v
            v = e.get("value")
        return "value", v, ref

    def value(self, v):
        return self.entry(v)[1]

    def number(self, v):
        v = self.value(v)
        if not is_number(v):
            raise Bad()
        return float(v)

    def get(self, d, key):
        """The entry as found (references followed); None when absent."""
        return self.value(d.get(key)) if isinstance(d, dict) else None

    # Common fields --------------------------------------------------------

    def subtype(self, annot):
        s = self.get(annot, "/Subtype")
        if s is None:
            return "-"
        return name_text(s) if is_name(s) else BAD

    def rect(self, annot):
        r = self.get(annot, "/Rect")
        if not isinstance(r, list) or len(r) != 4:
            return "-"
        nums = []
        for item in r:
            item = self.value(item)
            if item is None:
                nums.append(0.0)
            elif is_number(item):
                nums.append(float(item))
            else:
                return BAD
        x1, x2 = sorted((nums[0], nums[2]))
        y1, y2 = sorted((nums[1], nums[3]))
        return " ".join(fmt(x) for x in (x1, y1, x2, y2))

    def flags(self, annot):
        f = self.get(annot, "/F")
        if f is None:
            return "0"
        if not is_number(f):
            return BAD
        return str(int(f) & 0xFFFFFFFF)

    def colour(self, annot, sub):
        c = None
        if sub == "Redact" and isinstance(self.get(annot, "/OC"), list):
            c = self.get(annot, "/OC")
        elif "/C" in annot:
            c = self.get(annot, "/C")
        if not isinstance(c, list):
            return "0"
        return " ".join([str(len(c))] + [fmt(self.number(item)) for item in c])

    def appearance(self, annot):
        ap = self.get(annot, "/AP")
        if not isinstance(ap, dict) or "/N" not in ap:
            return "none"
        kind, n, ref = self.entry(ap["/N"])
        if kind == "stream":
            return "stream " + ref[:-2]
        if n is None:
            return "none"
        if not isinstance(n, dict):
            return "other"
        state = self.get(annot, "/AS")
        if state is not None:
            if not is_name(state):
                return BAD
            chosen = None
            for key in n:
                if name_bytes(key) == name_bytes(state):
                    chosen = n[key]
        else:
            # Null entries count as absent.
            keys = sorted((k for k in n if self.entry(n[k])[1] is not None), key=name_bytes)
            chosen = n[keys[0]] if keys else None
        kind, val, ref = self.entry(chosen)
        if kind == "stream":
            return "stream " + ref[:-2]
        return "none" if val is None else "other"

    def quads(self, annot, sub):
        if sub not in ("Link", "Highlight", "Underline", "Squiggly", "StrikeOut", "Redact"):
            return "-"
        q = self.get(annot, "/QuadPoints")
        if not isinstance(q, list):
            return "rect"
        count = len(q) // 8
        return " ".join([str(count)] + [fmt(self.number(item)) for item in q[:count * 8]])

    def border(self, annot):
        b = self.get(annot, "/Border")
        b = b if isinstance(b, list) else []
        hr = self.number(b[0]) if len(b) >= 1 else 0.0
        vr = self.number(b[1]) if len(b) >= 2 else 0.0
        bs = self.get(annot, "/BS")
        dash = []
        if isinstance(bs, dict):
            w = self.get(bs, "/W")
            width = float(w) if is_number(w) else 1.0
            d = self.get(bs, "/D")
            if isinstance(d, list):
                dash = [self.number(item) for item in d[:MAX_DASH]]
                if not drawable(dash):
                    dash = []
            s = self.get(bs, "/S")
            style = "SDBIU".index(name_text(s)) if is_name(s) and name_text(s) in ("D", "B", "I", "U") else 0
            from_bs = 1
        else:
            style, from_bs, width = 0, 0, 1.0
            if len(b) >= 3:
                width = self.number(b[2])
            if len(b) >= 4:
                d = self.value(b[3])
                if isinstance(d, list):
                    read = [self.number(item) for item in d[:MAX_DASH]]
                    dash = [x for x in read if x > 0]
                    if read and not dash:
                        width = 0.0
                    if not drawable(dash):
                        dash = []
                else:
                    width = 0.0
        return " ".join([str(from_bs), str(style), fmt(hr), fmt(vr), fmt(width), str(len(dash))] +
                        [fmt(x) for x in dash])

    def opacity(self, annot):
        ca = self.get(annot, "/CA")
        stroke = self.number(ca) if ca is not None else 1.0
        fill_entry = self.get(annot, "/ca")
        fill = self.number(fill_entry) if fill_entry is not None else stroke
        return fmt(stroke) + " " + fmt(fill)

    def blend(self, annot, sub):
        if sub != "Ink":
            return "1"
        mk = self.get(annot, "/MK")
        bm = self.get(mk, "/BM") if isinstance(mk, dict) else None
        if not is_name(bm):
            return "1"
        text = name_text(bm)
        return str(BLEND_MODES.index(text)) if text in BLEND_MODES else "-1"

    # Kind fields ------------------------------------------------------------

    def icon(self, annot, sub):
        n = self.get(annot, "/Name")
        if sub == "Text":
            if is_name(n):
                text = name_text(n)
            elif is_string(n):
                text = string_text(n)
            else:
                return "6"
            return str(TEXT_ICONS.index(text) if text in TEXT_ICONS else len(TEXT_ICONS))
        if sub == "Sound":
            if n is None:
                return "2"
            if not is_name(n):
                return BAD
            return {"Speaker": "0", "Mic": "1"}.get(name_text(n), "2")
        if sub == "FileAttachment":
            if n is None:
                return "1"
            if not is_name(n) and not is_string(n):
                return BAD
            text = name_text(n) if is_name(n) else string_text(n)
            return str(FILE_ICONS.index(text) if text in FILE_ICONS else len(FILE_ICONS))
        # Stamp
        if n is None:
            return "13"
        if not is_name(n):
            return BAD
        text = name_text(n)
        return str(STAMP_ICONS.index(text) if text in STAMP_ICONS else len(STAMP_ICONS))

    def iconname(self, annot):
        n = self.get(annot, "/Name")
        if n is None:
            return "Draft"
        return name_text(n) if is_name(n) else BAD

    def symbol(self, annot):
        s = self.get(annot, "/Sy")
        if s is None:
            return "None"
        return name_text(s) if is_name(s) else BAD

    def paths(self, annot):
        # "count | n x1 y1 ... | ...": every path with its whole points.
        ink = self.get(annot, "/InkList")
        if not isinstance(ink, list):
            return "0"
        parts = [str(len(ink))]
        for path in ink:
            path = self.value(path)
            points = path if isinstance(path, list) else []
            n = len(points) // 2
            parts.append("| " + " ".join([str(n)] + [fmt(self.number(x)) for x in points[:2 * n]]))
        return " ".join(parts)

    def smoothing(self, annot):
        mk = self.get(annot, "/MK")
        smooth = self.get(mk, "/__smooth_with_bezier_curve") if isinstance(mk, dict) else None
        return "0" if smooth is False else "1"

    def intent(self, annot):
        it = self.get(annot, "/IT")
        return "1" if is_name(it) and name_text(it) == "InkHighlight" else "0"

    def effect(self, annot):
        # "has intensity": /BE a dictionary with an /I entry; the intensity
        # when it is a number, else 0.
        be = self.get(annot, "/BE")
        if not isinstance(be, dict) or "/I" not in be:
            return "0 0.0"
        i = self.get(be, "/I")
        return "1 " + fmt(i if is_number(i) else 0.0)

    def object_text(self, v):
        # "N G" of a reference to a dictionary, "direct" for a dictionary in
        # place, "none" for anything else.
        kind, val, ref = self.entry(v)
        if not isinstance(val, dict) or kind == "stream":
            return "none"
        return ref[:-2] if ref else "direct"

    def parent(self, annot):
        return self.object_text(annot.get("/Parent")) if self.get(annot, "/Parent") is not None else "none"

    def action(self, annot):
        # /Dest before /A; the object as "N G", "direct" or "none" (absent).
        for key, label in (("/Dest", "dest"), ("/A", "action")):
            if key in annot:
                v = annot[key]
                if is_ref(v):
                    return label + " " + (v[:-2] if "obj:" + v in self.objects else "missing")
                return label + " direct"
        return "none"

    def overlay(self, annot):
        # The UTF-8 bytes of /OverlayText in hex, "" when it is no string.
        t = self.get(annot, "/OverlayText")
        return string_text(t).encode("utf-8", errors="replace").hex() if is_string(t) else ""

    # Lines, polylines and free text ------------------------------------------

    def numbers_of(self, items):
        return [self.number(x) for x in items]

    def line_array(self, annot, key):
        a = self.get(annot, key)
        return a if isinstance(a, list) else None

    def start(self, annot):
        # /L entries 0 and 1; "-1 -1" without an array of two.
        l = self.line_array(annot, "/L")
        if l is None or len(l) < 2:
            return "-1.0 -1.0"
        return " ".join(fmt(x) for x in self.numbers_of(l[:2]))

    def end(self, annot):
        # /L entries 2 and 3 (3 alone: y 0); an /L of fewer is refused.
        l = self.line_array(annot, "/L")
        if l is None or len(l) < 3:
            raise Bad()
        x = self.number(l[2])
        y = self.number(l[3]) if len(l) > 3 else 0.0
        return fmt(x) + " " + fmt(y)

    def ending_of(self, v):
        v = self.value(v)
        if not is_name(v):
            raise Bad()
        return LINE_ENDINGS.get(name_text(v), 10)

    def endings(self, annot):
        # /LE entries 0 and 1 through the table; 9 (None) for one missing.
        le = self.line_array(annot, "/LE")
        le = le if le is not None else []
        return " ".join(str(self.ending_of(le[i]) if i < len(le) else 9) for i in (0, 1))

    def number_or_0(self, annot, key):
        v = self.get(annot, key)
        return 0.0 if v is None else self.number(v)

    def leader(self, annot):
        return " ".join(fmt(self.number_or_0(annot, k)) for k in ("/LL", "/LLE", "/LLO"))

    def caption(self, annot):
        # "cap position h v": /Cap (a boolean), /CP (1 for the name Top),
        # /CO entries 0 and 1 (0 when missing).
        cap = self.get(annot, "/Cap")
        if cap is not None and not isinstance(cap, bool):
            raise Bad()
        cp = self.get(annot, "/CP")
        if cp is not None and not is_name(cp):
            raise Bad()
        co = self.line_array(annot, "/CO") or []
        h = self.number(co[0]) if len(co) > 0 else 0.0
        v = self.number(co[1]) if len(co) > 1 else 0.0
        return " ".join([fmt(1 if cap else 0), fmt(1 if cp is not None and name_text(cp) == "Top" else 0),
                         fmt(h), fmt(v)])

    def vertices(self, annot):
        # "count x1 y1 ...": the whole vertices of "Vertices".
        v = self.line_array(annot, "/Vertices")
        if v is None:
            return "0"
        n = len(v) // 2
        return " ".join([str(n)] + [fmt(x) for x in self.numbers_of(v[:2 * n])])

    def callout(self, annot):
        # The three points of /CL (four numbers: the third is the second);
        # "none" for no array, three entries or fewer, or a coordinate that
        # is not finite.
        cl = self.line_array(annot, "/CL")
        if cl is None or len(cl) <= 3:
            return "none"
        nums = self.numbers_of(cl[:6] if len(cl) > 5 else cl[:4])
        if len(nums) == 4:
            nums += nums[2:4]
        if not all(math.isfinite(x) for x in nums):
            return "none"
        return " ".join(fmt(x) for x in nums)

    def itname(self, annot):
        it = self.get(annot, "/IT")
        if it is None:
            return "0"
        if not is_name(it):
            raise Bad()
        text = name_text(it)
        return str(FREE_TEXT_INTENTS.index(text) if text in FREE_TEXT_INTENTS else 3)

    def da(self, annot):
        # The UTF-8 bytes of /DA in hex.
        d = self.get(annot, "/DA")
        if d is None:
            return DEFAULT_DA.encode().hex()
        if not is_string(d):
            raise Bad()
        return string_text(d).encode("utf-8", errors="replace").hex()

    def ending(self, annot):
        le = self.get(annot, "/LE")
        return str(LINE_ENDINGS.get(name_text(le), 10)) if is_name(le) else "9"

    # Markup ---------------------------------------------------------------------

    def bestyle(self, annot):
        be = self.get(annot, "/BE")
        s = self.get(be, "/S") if isinstance(be, dict) else None
        return "1" if is_name(s) and name_text(s) == "C" else "0"

    def interior(self, annot, sub):
        # "count c0 c1 c2 c3": the size of /IC (a redaction's /AFC when that
        # is an array) and its first four entries, 0 for those missing.
        c = self.get(annot, "/AFC") if sub == "Redact" else None
        if not isinstance(c, list):
            c = self.get(annot, "/IC")
        if not isinstance(c, list):
            return "0 0.0 0.0 0.0 0.0"
        comps = self.numbers_of(c[:4])
        comps += [0.0] * (4 - len(comps))
        return " ".join([str(len(c))] + [fmt(x) for x in comps])

    def inner(self, annot):
        # The rectangle less the /RD margins: only four finite, non-negative
        # margins (null entries 0) that leave a rectangle count.
        r = self.rect(annot)
        if r == BAD:
            raise Bad()
        x1, y1, x2, y2 = [-1.0] * 4 if r == "-" else [float(x) for x in r.split()]
        rd = self.line_array(annot, "/RD")
        if rd is not None and len(rd) == 4:
            m = [0.0 if self.value(x) is None else self.number(x) for x in rd]
            fits = all(math.isfinite(x) and x >= 0 for x in m) and m[0] + m[2] <= x2 - x1 and \
                m[1] + m[3] <= y2 - y1
            if fits:
                x1, y1, x2, y2 = x1 + m[0], y1 + m[1], x2 - m[2], y2 - m[3]
        x1, x2 = sorted((x1, x2))
        y1, y2 = sorted((y1, y2))
        return " ".join(fmt(x) for x in (x1, y1, x2, y2))

    def field(self, name, annot, sub):
        try:
            if name in ("icon",):
                return self.icon(annot, sub)
            if name == "blend":
                return self.blend(annot, sub)
            if name in ("colour", "quads", "interior"):
                return getattr(self, name)(annot, sub)
            return getattr(self, name)(annot)
        except Bad:
            return BAD


COMMON = ["rect", "flags", "colour", "appearance", "quads", "border", "opacity", "blend"]


def emit(objects, pages, out):
    """pages: (number from 1, "N G R") in page order."""
    reader = Reader(objects)
    for number, page_ref in pages:
        out.write("P\t%d\t%s\n" % (number, page_ref[:-2]))
        page = reader.value(page_ref)
        annots = reader.get(page, "/Annots")
        if not isinstance(annots, list):
            continue
        for index, ref in enumerate(annots):
            kind, annot, _ = reader.entry(ref)
            if kind != "value" or not isinstance(annot, dict):
                continue
            sub = reader.subtype(annot)
            fields = [sub] + [reader.field(name, annot, sub) for name in COMMON]
            out.write("A\t%d\t%d\t%s\n" % (number, index, "\t".join(fields)))
            for name in kind_fields(sub):
                out.write("K\t%d\t%d\t%s\t%s\n" % (number, index, name, reader.field(name, annot, sub)))
