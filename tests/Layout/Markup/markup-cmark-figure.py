#!/usr/bin/python3
# The 673 examples of cmark-gfm's own examples file through flow-render
# --markdown --dump-tree, against the XML that
#   cmark-gfm --smart -e table -e strikethrough -t xml
# gives of the same text. Walking that XML in document order, an example is
# either refused naming the first node of a kind templates do not support
# ("Template error: Unsupported markdown feature: <kind>."), or it must
# match: the same blocks (paragraphs, headings with their level, list items
# with their depth, rules), the same text in each, and per character bold,
# italic, strike-through and link target. Inline HTML opens and closes
# elements as the template HTML reader does (b, i, u, a and their kin style
# the text, on top of the Markdown spans around them; unbalanced tags are
# refused). Each example that differs is one
# line; exit 0 when all agree, 77 without cmark-gfm or that file (1 under
# CI=true).
#   markup-cmark-figure.py FLOW_RENDER
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

EXAMPLES_FILE = "/usr/share/doc/cmark-gfm/spec.txt.gz"
NS = "{http://commonmark.org/xml/1.0}"
UNSUPPORTED = {"block_quote", "code_block", "html_block", "code", "image", "table", "table_header", "table_row",
               "table_cell", "custom_block", "custom_inline", "footnote_definition", "footnote_reference"}
HEADINGS = {1, 2, 3, 4, 5, 6}


def skip(message):
    print(message)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)


def examples():
    lines = gzip.open(EXAMPLES_FILE, "rt", encoding="utf-8").read().split("\n")
    out, i = [], 0
    while i < len(lines):
        if lines[i].startswith("`" * 32 + " example"):
            j, body = i + 1, []
            while lines[j] != ".":
                body.append(lines[j])
                j += 1
            out.append("\n".join(body).replace("\u2192", "\t") + "\n")
            while not lines[j].startswith("`" * 32):
                j += 1
            i = j
        i += 1
    return out


class Refused(Exception):
    pass


class Model:
    """The writer's state as the walk changes it: blocks of (char, flags)."""

    def __init__(self):
        self.blocks = [{"heading": 0, "list": -1, "rule": False, "chars": []}]
        self.open = True
        self.depth = -1
        self.heading = 0
        self.emph = self.strong = self.strike = 0
        self.link = ""
        self.elements = []  # (tag kind name, own flags or None)
        self.spans = []  # (flag, number of open elements when the span began)
        self.current = set()  # the current text style's b/i/u/s

    def new_block(self, heading=None, item=False, rule=False):
        last = self.blocks[-1]
        # A paragraph starts as a copy of the one before: its style and list
        # membership go on unless replaced.
        self.blocks.append({"heading": last["heading"] if heading is None else heading,
                            "list": self.depth if item else (last["list"] if self.depth >= 0 else -1),
                            "rule": rule, "chars": []})

    def element_flags(self):
        for _, own in reversed(self.elements):
            if own is not None:
                return set(own)
        return None

    def restyle(self):
        """The nearest styled element's flags and the spans begun inside
        it; False when no element has flags of its own."""
        for j in range(len(self.elements) - 1, -1, -1):
            own = self.elements[j][1]
            if own is not None:
                self.current = set(own) | {f for f, at in self.spans if at > j}
                return True
        return False

    def enter_span(self, flag):
        self.spans.append((flag, len(self.elements)))
        self.current.add(flag)

    def exit_span(self, flag, still_open):
        for k in range(len(self.spans) - 1, -1, -1):
            if self.spans[k][0] == flag:
                del self.spans[k]
                break
        if not self.restyle() and not still_open:
            self.current.discard(flag)

    def base_paragraph(self):
        self.new_block(heading=0)
        self.current = set()
        nearest = self.element_flags()
        if nearest is not None:
            self.current = nearest
        self.open = True

    def text(self, text):
        if not self.open:
            self.base_paragraph()
        for ch in text:
            self.blocks[-1]["chars"].append((ch, frozenset(self.current), self.link))

    @staticmethod
    def tags(literal):
        """(end, name, attribute text) of each tag; declarations and comments
        are skipped, quoted values may hold ">"."""
        i = 0
        while True:
            i = literal.find("<", i)
            if i < 0:
                return
            if literal.startswith("<!", i):
                stop = "-->" if literal.startswith("<!--", i) else ">"
                j = literal.find(stop, i + 2)
                i = len(literal) if j < 0 else j + len(stop)
                continue
            j = i + 1
            end = j < len(literal) and literal[j] == "/"
            if end:
                j += 1
            k = j
            while k < len(literal) and literal[k].isascii() and literal[k].isalnum():
                k += 1
            name = literal[j:k]
            m = k
            quote = None
            while m < len(literal):
                c = literal[m]
                if quote:
                    if c == quote:
                        quote = None
                elif c in "\"'" and literal[m - 1] in "= \t\n":
                    quote = c
                elif c == ">":
                    break
                m += 1
            yield end, name, literal[k:m]
            i = m + 1

    def html(self, literal):
        for end, name, rest in self.tags(literal):
            name = name.lower()
            kind = name if name in ("p", "a", "br", "hr", "b", "strong", "em", "i", "u", "ins", "ol", "ul", "li",
                                    "h1", "h2", "h3", "h4", "h5", "h6", "span") else ""
            if kind in ("br", "hr") or (rest.rstrip().endswith("/") and not end):
                if kind == "br":
                    self.text("\n")
                elif kind == "hr":
                    raise Refused("rule in inline html")
                continue
            if end:
                if not self.elements or self.elements[-1][0] != kind:
                    raise Refused("Template error: Mismatched HTML tags.")
                _, own = self.elements.pop()
                if not self.restyle() and own is not None:
                    # Outside elements: the paragraph's (no flags) and the spans'.
                    self.current = {f for f, _ in self.spans}
                if kind == "a":
                    self.link = ""
                if kind in ("p", "li", "ol", "ul") or kind.startswith("h"):
                    raise Refused("block element in inline html")
                continue
            own = None
            flag = {"b": "b", "strong": "b", "em": "i", "i": "i", "u": "u", "ins": "u"}.get(kind)
            href = re.search(r"href\s*=\s*(\"[^\"]*\"|'[^']*'|[^\s\"'>=]+)", rest, re.I) if kind == "a" else None
            if flag or href:
                # An element starts from the formatting around it.
                own = set(self.current)
                own.add(flag or "u")
            if href:
                value = href.group(1)
                self.link = value[1:-1] if value[:1] in "\"'" else value
            if kind in ("p", "ol", "ul", "li") or kind.startswith("h") or "style=" in rest or "&" in rest:
                raise Refused("block element or style in inline html")
            self.elements.append((kind, own))
            if own is not None:
                self.current = set(own)


def walk_xml(node, model, first_unsupported):
    kind = node.tag.replace(NS, "")
    if kind in UNSUPPORTED:
        raise Refused("Template error: Unsupported markdown feature: %s." % kind)
    if kind == "text":
        model.text(node.text or "")
    elif kind in ("softbreak", "linebreak"):
        model.text("\n")
    elif kind == "html_inline":
        model.html(node.text or "")
    elif kind == "thematic_break":
        # Outside lists a rule's paragraph takes the base style.
        model.new_block(heading=0 if model.depth < 0 else None, rule=True)
        model.open = False
    elif kind == "paragraph":
        if not model.open:
            model.base_paragraph()
    elif kind == "heading":
        level = int(node.get("level"))
        model.new_block(heading=level)
        model.current = set()
        model.open = True
    elif kind == "list":
        model.depth += 1
    elif kind == "item":
        model.new_block(heading=0, item=True)
        nearest = model.element_flags()
        model.current = nearest if nearest is not None else set()
        model.open = True
    elif kind == "emph":
        model.emph += 1
        model.enter_span("i")
    elif kind == "strong":
        model.strong += 1
        model.enter_span("b")
    elif kind == "strikethrough":
        model.strike += 1
        model.enter_span("s")
    elif kind == "link":
        model.link = node.get("destination") or ""
    for child in node:
        walk_xml(child, model, first_unsupported)
    if kind in ("paragraph", "heading", "item"):
        model.open = False
    elif kind == "list":
        model.depth -= 1
    elif kind == "emph":
        model.emph -= 1
        model.exit_span("i", model.emph > 0)
    elif kind == "strong":
        model.strong -= 1
        model.exit_span("b", model.strong > 0)
    elif kind == "strikethrough":
        model.strike -= 1
        model.exit_span("s", model.strike > 0)
    elif kind == "link":
        model.link = ""


def first_unsupported(node):
    for element in node.iter():
        kind = element.tag.replace(NS, "")
        if kind in UNSUPPORTED:
            return kind
    return None


def project(blocks):
    """Blocks as (heading, list level, rule, text, per-character flags and
    link), empty text blocks that are no rule and no item left out."""
    out = []
    for b in blocks:
        text = "".join(c[0] for c in b["chars"])
        if not text and not b["rule"] and b["list"] < 0:
            continue
        out.append((b["heading"], b["list"], b["rule"], text, tuple((c[1], c[2]) for c in b["chars"])))
    return out


def expected(xml):
    root = ET.fromstring(xml)
    model = Model()
    try:
        walk_xml(root, model, None)
    except Refused as e:
        return ("refused", str(e))
    if model.elements:
        return ("refused", "Template error: Unclosed HTML tag.")
    return ("blocks", project(model.blocks))


def rendered(tool, path):
    out = subprocess.run([tool, "--markdown", path, "--dump-tree"], capture_output=True, check=False)
    if out.returncode != 0:
        return ("refused", out.stderr.decode(errors="replace").strip())
    blocks = []
    for line in out.stdout.decode("utf-8").split("\n"):
        if not line:
            continue
        p = json.loads(line)
        chars = []
        for run in p["Runs"]:
            flags = frozenset(f for f, on in (("b", run.get("Bold")), ("i", run.get("Italic")),
                                              ("u", run.get("Underline")), ("s", run.get("Strike"))) if on)
            for ch in run["Text"]:
                chars.append((ch, flags, run.get("HRef", "")))
        blocks.append({"heading": p["Heading"], "list": p["List"], "rule": p["Rule"], "chars": chars})
    return ("blocks", project(blocks))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: markup-cmark-figure.py FLOW_RENDER")
    tool = sys.argv[1]
    cmark = shutil.which("cmark-gfm")
    if not cmark or not os.path.exists(EXAMPLES_FILE):
        skip("cmark-gfm or its examples file is missing")
    cases = examples()
    agree = 0
    refused = 0
    unmodelled = 0
    with tempfile.TemporaryDirectory() as work:
        for n, text in enumerate(cases):
            xml = subprocess.run([cmark, "--smart", "-e", "table", "-e", "strikethrough", "-t", "xml"],
                                 input=text.encode(), capture_output=True, check=True).stdout
            want = expected(xml)
            path = os.path.join(work, "e%03d.md" % n)
            with open(path, "wb") as f:
                f.write(text.encode())
            got = rendered(tool, path)
            if want[0] == "refused":
                ok = got[0] == "refused" and want[1] in got[1]
                if want[1].startswith("rule in") or want[1].startswith("block element"):
                    # Outside what the model follows: the reader must not fail in another way.
                    ok = got[0] == "blocks" or "Template error" in got[1]
                    unmodelled += 1
                refused += ok and got[0] == "refused"
            else:
                ok = got == want
            if ok:
                agree += 1
            else:
                print("example %d %r:\n  cmark %r\n  flow  %r" % (n + 1, text, want, got))
    print("markdown examples: %d/%d agree (%d refused, %d with inline html beyond the model)"
          % (agree, len(cases), refused, unmodelled))
    return 0 if agree == len(cases) else 1


if __name__ == "__main__":
    sys.exit(main())
