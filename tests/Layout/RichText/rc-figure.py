#!/usr/bin/python3
"""Rich text of annotations through `flow-render --rich-text --dump-tree`,
checked against an independent reading of the same markup with lxml (the
element events) and tinycss2 (the declarations).

The reading follows the rich-text rules of the flow layout: a "p" element's
declarations belong to its paragraph, a "body" element's to the whole text,
any other element's style text lasts until the next end tag (it is no stack);
a line feed in the character data starts a new paragraph; declarations apply
in the order of their names; "bold" and "italic" are found in the values;
a paragraph reads right to left when more than half of its characters lie in
the right-to-left ranges. What a run does not declare comes from its
paragraph, then from the whole text.

Fixtures: every /RC of the corpus (with its /DS) and generated ones (seed
fixed) with spans, sizes, colours, weights, slants and Hebrew and Arabic
text, 300 in all. For each: the text of every paragraph and, character by
character, bold, italic, size and colour, and each paragraph's direction.
Directions are also checked against the same majority counted with Python's
own bidirectional classes (R, AL) instead of code-point ranges.

Usage: rc-figure.py FLOW_RENDER [--corpus DIR]. Exit 0 when every fixture
agrees, 1 otherwise, 77 when a tool or the corpus is missing (1 under
CI=true, where nothing may be).
"""
import html
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata

try:
    import lxml.etree as etree
    import tinycss2
except ImportError as error:
    print("skipped: %s" % error)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

RTL_RANGES = [(0x0590, 0x06FF), (0x0750, 0x07FF), (0x0870, 0x08FF), (0xFB1D, 0xFDFF), (0xFE70, 0xFEFF),
              (0x10E60, 0x10E7F), (0x1EC70, 0x1ECBF), (0x1ED00, 0x1ED4F), (0x1EE00, 0x1EEFF)]
DEFAULT = {"face": "Arial", "bold": False, "italic": False, "size": 12.0, "color": 0xFF000000}
XML_REFERENCE = re.compile(r"&(#[0-9]+|#x[0-9A-Fa-f]+|lt|gt|amp|quot|apos);")


def is_rtl(c):
    cp = ord(c)
    return any(lo <= cp <= hi for lo, hi in RTL_RANGES)


def unescape_again(text):
    """Character data is unescaped once more, so text escaped twice arrives
    as characters; references to NUL or surrogates name no character."""
    def one(match):
        name = match.group(1)
        if name.startswith("#"):
            cp = int(name[2:], 16) if name[1] in "xX" else int(name[1:])
            if cp == 0 or 0xD800 <= cp <= 0xDFFF or cp > 0x10FFFF:
                return "\ufffd"
            return chr(cp)
        return html.unescape("&%s;" % name)
    return XML_REFERENCE.sub(one, text)


def leading_number(value):
    match = re.match(r"[ \t]*\+?([0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)", value)
    return float(match.group(1)) if match else None


def rgb_color(tokens):
    """'#' and six hex digits, or rgb() with three integers."""
    tokens = [t for t in tokens if t.type not in ("whitespace", "comment")]
    if len(tokens) != 1:
        return None
    token = tokens[0]
    if token.type == "hash" and re.fullmatch(r"[0-9A-Fa-f]{6}", token.value):
        return int(token.value, 16)
    if token.type == "function" and token.lower_name == "rgb":
        numbers = [t for t in token.arguments if t.type == "number"]
        if len(numbers) == 3 and all(n.is_integer for n in numbers):
            r, g, b = (max(0, min(255, n.int_value)) for n in numbers)
            return (r << 16) | (g << 8) | b
    return None


def declarations(style):
    """Name -> (value text, tokens), the last declaration of a name winning.
    The value text is the source between the colon and the semicolon (a
    serialization would requote strings)."""
    found = {}
    lines = style.split("\n")
    for item in tinycss2.parse_declaration_list(style, skip_comments=True, skip_whitespace=True):
        if item.type != "declaration":
            continue
        tokens = [t for t in item.value if t.type not in ("whitespace", "comment")]
        text = ""
        if tokens:
            line = lines[tokens[0].source_line - 1]
            start = tokens[0].source_column - 1
            end = line.find(";", start)
            text = (line[start:] if end < 0 else line[start:end]).strip()
        found[item.name] = (text, item.value)
    return found


def font_from_name(props, name):
    dash = name.rfind("-")
    if dash < 0:
        props["face"] = name
        return
    suffix = name[dash + 1:]
    if suffix.startswith("Bold"):
        props["bold"] = True
        suffix = suffix[4:]
    if suffix in ("Italic", "Oblique"):
        props["italic"] = True
        suffix = ""
    props["face"] = name[:dash] if not suffix else name


def apply_style(props, style, paragraph_props):
    for name in sorted(declarations(style), key=lambda n: n.encode("utf-8")):
        value, tokens = declarations(style)[name]
        if name == "font-family":
            family = value.strip("'")
            if family:
                font_from_name(props, family)
        elif name == "font-size":
            number = leading_number(value)
            if number is not None and number > 0:
                props["size"] = min(number, 14400.0)
        elif name == "color":
            rgb = rgb_color(tokens)
            if rgb is not None:
                props["color"] = 0xFF000000 | rgb
        elif name == "text-align":
            align = {"left": 1, "center": 3, "right": 2, "justify": 4}.get(value)
            if align:
                paragraph_props["align"] = align
        elif name == "font-weight":
            if "bold" in value:
                props["bold"] = True
            elif "normal" in value:
                props["bold"] = False
        elif name == "font-style":
            if "italic" in value:
                props["italic"] = True


class Reader:
    """The element events of the markup, as the rich-text reader takes them."""

    def __init__(self, default_style):
        self.base = {}
        self.default_paragraph = {}
        apply_style(self.base, default_style, self.default_paragraph)
        self.paragraphs = []
        self.open = None
        self.style = ""
        self.line_break = False
        self.depth = 0

    def open_paragraph(self):
        self.open = {"props": {}, "para": {}, "runs": []}
        self.paragraphs.append(self.open)

    def start(self, tag, attrib):
        self.depth += 1
        for key, value in attrib.items():
            if key == "style":
                self.style = value
        name = etree.QName(tag).localname if isinstance(tag, str) else ""
        if name.endswith("p"):
            if self.open is not None:
                apply_style(self.open["props"], self.style, self.open["para"])
            self.style = ""
        elif name.endswith("body"):
            target = self.open["para"] if self.open is not None else self.default_paragraph
            apply_style(self.base, self.style, target)
            self.open_paragraph()
            self.style = ""

    def end(self, tag):
        self.depth -= 1
        name = etree.QName(tag).localname if isinstance(tag, str) else ""
        if not self.line_break and name.endswith("p"):
            self.open_paragraph()
        self.style = ""

    def data(self, text):
        # A line feed or carriage return (from a reference) comes alone.
        pieces = re.split("[\n\r]", text)
        for i, piece in enumerate(pieces):
            if i > 0:
                self.open_paragraph()
                self.line_break = True
            if piece:
                self.line_break = False
                if self.open is None:
                    self.open_paragraph()
                run = {}
                apply_style(run, self.style, self.open["para"] if self.open else {})
                self.open["runs"].append((unescape_again(piece), run))

    def close(self):
        return self


def reference(markup, default_style):
    reader = Reader(default_style)
    parser = etree.XMLParser(target=reader, resolve_entities=False, huge_tree=False)
    etree.fromstring(markup.encode("utf-8"), parser)
    result = []
    for paragraph in reader.paragraphs:
        chars = []
        text = ""
        for piece, run in paragraph["runs"]:
            props = dict(DEFAULT)
            props.update(reader.base)
            props.update(paragraph["props"])
            props.update(run)
            text += piece
            chars += [(props["bold"], props["italic"], float(props["size"]), props["color"])] * len(piece)
        rtl_count = sum(1 for c in text if is_rtl(c))
        result.append({"text": text, "chars": chars, "rtl": len(text) < 2 * rtl_count})
    return result


def ours(flow_render, path, default_style):
    command = [flow_render, "--rich-text", "--dump-tree", path]
    if default_style:
        command[2:2] = ["--default-style", default_style]
    out = subprocess.run(command, capture_output=True, check=True).stdout.decode("utf-8")
    result = []
    for paragraph in json.loads(out)["Paragraphs"]:
        text = ""
        chars = []
        for item in paragraph["Items"]:
            if "Text" not in item:
                continue
            text += item["Text"]
            chars += [(item["Bold"], item["Italic"], float(item["Size"]), int(item["Color"][1:], 16))] * len(item["Text"])
        result.append({"text": text, "chars": chars, "rtl": paragraph["RightToLeft"]})
    return result


def rtl_by_bidi_class(text):
    """More than half of the characters are of Python's bidirectional
    classes R or AL."""
    return len(text) < 2 * sum(1 for c in text if unicodedata.bidirectional(c) in ("R", "AL"))


WORDS = ["alpha", "beta", "gamma", "delta", "text", "box", "note", "Mark-up"]
HEBREW = ["שלום", "עולם", "ספר", "מילה"]
ARABIC = ["مرحبا", "بالعالم", "كتاب", "كلمة"]


def generated(rng):
    """A body of one to four paragraphs of styled spans."""
    def declarations_text():
        parts = []
        if rng.random() < 0.4:
            parts.append("font-weight:%s" % rng.choice(["bold", "normal", "700"]))
        if rng.random() < 0.4:
            parts.append("font-style:%s" % rng.choice(["italic", "normal"]))
        if rng.random() < 0.5:
            parts.append("font-size:%s" % rng.choice(["8pt", "9.5pt", "12", "14pt", "20pt"]))
        if rng.random() < 0.5:
            parts.append("color:%s" % rng.choice(["#FF0000", "#00aa33", "rgb(10,20,200)", "#123", "red"]))
        if rng.random() < 0.2:
            parts.append("font-family:%s" % rng.choice(["'Courier-BoldOblique'", "Times-Roman", "Helvetica-Bold"]))
        rng.shuffle(parts)
        return ";".join(parts)

    def words(kind):
        pool = {"latin": WORDS, "hebrew": HEBREW, "arabic": ARABIC}[kind]
        return " ".join(rng.choice(pool) for _ in range(rng.randint(1, 4)))

    paragraphs = []
    for _ in range(rng.randint(1, 4)):
        kind = rng.choice(["latin", "latin", "hebrew", "arabic"])
        spans = []
        for _ in range(rng.randint(1, 4)):
            text = html.escape(words(kind if rng.random() < 0.8 else "latin"), quote=False)
            style = declarations_text()
            spans.append('<span style="%s">%s</span>' % (style, text) if style else text)
        p_style = declarations_text()
        paragraphs.append('<p%s>%s</p>' % (' style="%s"' % p_style if p_style else "", " ".join(spans)))
    body_style = declarations_text() if rng.random() < 0.3 else ""
    return ('<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml"%s>%s</body>'
            % (' style="%s"' % body_style if body_style else "", "".join(paragraphs)))


def corpus_fixtures(corpus):
    manifest = os.path.join(corpus, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        return None
    try:
        import pikepdf
    except ImportError:
        return None
    fixtures = []
    with open(manifest, encoding="utf-8") as listing:
        rows = [line.rstrip("\n").split("\t") for line in listing][1:]
    for row in rows:
        path = os.path.join(corpus, row[0])
        try:
            pdf = pikepdf.open(path, password=row[5] if len(row) > 5 else "")
        except Exception:
            continue
        with pdf:
            for number, page in enumerate(pdf.pages):
                for annot in page.get("/Annots", None) or []:
                    try:
                        if "/RC" not in annot:
                            continue
                        rc = annot["/RC"]
                        rc = rc.read_bytes().decode("utf-8", "replace") if isinstance(rc, pikepdf.Stream) else str(rc)
                        ds = str(annot.get("/DS", ""))
                        fixtures.append(("%s p%d %s" % (row[0], number + 1, annot.get("/Subtype")), rc, ds))
                    except Exception:
                        continue
    return fixtures


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    flow_render = sys.argv[1]
    corpus = sys.argv[sys.argv.index("--corpus") + 1] if "--corpus" in sys.argv else os.environ.get(
        "KZR_CORPUS_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../shared/corpus"))
    found = corpus_fixtures(corpus)
    if found is None:
        print("skipped: no corpus at %s (or no pikepdf)" % corpus)
        return 1 if os.environ.get("CI") == "true" else 77
    rng = random.Random(88)
    fixtures = list(found)
    while len(fixtures) < 300:
        fixtures.append(("generated %d" % (len(fixtures) - len(found) + 1), generated(rng), ""))
    agree = 0
    rtl_paragraphs = {"hebrew": 0, "arabic": 0}
    differences = []
    with tempfile.TemporaryDirectory() as scratch:
        for index, (name, markup, ds) in enumerate(fixtures):
            path = os.path.join(scratch, "rc%03d.xhtml" % index)
            with open(path, "w", encoding="utf-8") as out:
                out.write(markup)
            try:
                expected = reference(markup, ds)
            except etree.XMLSyntaxError as error:
                differences.append("%s: lxml refuses the markup (%s)" % (name, error))
                continue
            got = ours(flow_render, path, ds)
            problems = []
            if [p["text"] for p in got] != [p["text"] for p in expected]:
                problems.append("texts %r != %r" % ([p["text"] for p in got], [p["text"] for p in expected]))
            else:
                for number, (a, b) in enumerate(zip(got, expected)):
                    if a["chars"] != b["chars"]:
                        at = next(i for i, (x, y) in enumerate(zip(a["chars"], b["chars"])) if x != y)
                        problems.append("paragraph %d character %d: ours %s, reference %s"
                                        % (number, at, a["chars"][at], b["chars"][at]))
                    if a["rtl"] != b["rtl"]:
                        problems.append("paragraph %d direction: ours %s, reference %s" % (number, a["rtl"], b["rtl"]))
                    if a["rtl"] != rtl_by_bidi_class(a["text"]):
                        problems.append("paragraph %d direction: ours %s, by bidirectional classes %s"
                                        % (number, a["rtl"], not a["rtl"]))
                    if a["rtl"]:
                        script = "arabic" if any(0x0600 <= ord(c) <= 0x06FF for c in a["text"]) else "hebrew"
                        rtl_paragraphs[script] += 1
            if problems:
                differences.append("%s: %s" % (name, "; ".join(problems)))
            else:
                agree += 1
    print("fixtures: %d (corpus %d, generated %d)" % (len(fixtures), len(found), len(fixtures) - len(found)))
    print("agree: %d of %d" % (agree, len(fixtures)))
    print("right-to-left paragraphs: Hebrew %d, Arabic %d" % (rtl_paragraphs["hebrew"], rtl_paragraphs["arabic"]))
    for line in differences:
        print("difference: " + line)
    return 0 if agree == len(fixtures) and rtl_paragraphs["hebrew"] and rtl_paragraphs["arabic"] else 1


if __name__ == "__main__":
    sys.exit(main())
