#!/usr/bin/python3
# Forty template HTML fixtures through flow-render --html --dump-tree,
# against the tree python3-html5lib builds of the same text. Both are
# projected alike: blocks (p, li, h1-h6, and text between them; br a line
# feed, hr a rule), their text with whitespace runs as one space and trimmed,
# and per character bold (b, strong), italic (em, i) and underline (u, ins,
# a with href). Each fixture that differs is one line; exit 0 when all 40
# agree, 77 without html5lib (1 under CI=true).
#   markup-html5lib-figure.py FLOW_RENDER
import json
import os
import subprocess
import sys
import tempfile

try:
    import html5lib
except ImportError:
    print("html5lib is missing")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

FIXTURES = [
    "Plain text only",
    "<p>One paragraph.</p>",
    "<p>First</p><p>Second</p>",
    "<p>Some <b>bold</b> and <i>italic</i> text.</p>",
    "<p><strong>Strong</strong>, <em>emphasis</em>, <u>underline</u>, <ins>inserted</ins>.</p>",
    "<p>Nested <b>bold <i>and italic</i> only bold</b> plain</p>",
    "<p>A <b>bold </b>word and <i>an </i>italic one</p>",
    "<p>  Many    spaces\n\tand\r\nlines   </p>",
    "<p>Line<br>break and<br/>another</p>",
    "<h1>Title</h1><p>Body</p>",
    "<h2>Sub <i>title</i></h2><h3>Third</h3><p>text</p>",
    "<h4>Four</h4><h5>Five</h5><h6>Six</h6>",
    "<ul><li>one</li><li>two</li><li>three</li></ul>",
    "<ol><li>first</li><li>second</li></ol>",
    "<ol start=\"4\"><li>four</li><li>five</li></ol>",
    "<ul><li>outer<ul><li>inner</li></ul></li><li>next</li></ul>",
    "<ul><li><b>bold item</b></li><li>plain <i>item</i></li></ul>",
    "<p>before</p><ul><li>item</li></ul><p>after</p>",
    "<p>A <a href=\"https://example.com/\">link</a> here.</p>",
    "<p><a href=\"/x\">linked <b>bold</b></a> then text</p>",
    "<p>Named &amp; numeric &#169; &#x263A; &lt;tag&gt; &quot;q&quot;</p>",
    "<p>&nbsp;non&nbsp;breaking&nbsp;</p>",
    "<p>Caf&eacute; cr&egrave;me &Auml; &szlig; &euro; &hearts;</p>",
    "<P>Upper <B>case</B> tags</P>",
    "<p><span>span text</span> and <span style=\"font-weight: bold\">styled</span></p>",
    "<p><span style=\"font-style: italic\">css italic</span> plain</p>",
    "<div>div text</div>",
    "<p>rule below</p><hr><p>rule above</p>",
    "<p>one</p>\n\n<p>two</p>\n",
    "<p><!-- a comment -->visible</p>",
    "<p>x<b></b>y</p>",
    "<p><b><i><u>all three</u></i></b></p>",
    "<p>tab\tseparated\twords</p>",
    "<h1>Report</h1><p>Total: <b>42</b></p><ul><li>a</li><li>b</li></ul>",
    "<p>Dear <b>Customer</b>,</p><p>Thank you.</p><p><i>Sales</i></p>",
    "<ul><li>a</li></ul><ol><li>b</li></ol>",
    "<p>Unicode: \u00e9\u00e8 \u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd</p>",
    "<p>price &lt; 10 &amp;&amp; qty &gt; 2</p>",
    "<h2>Heading</h2><p>para <em>em</em></p><hr><p>end</p>",
    "<ul><li>x<br>y</li><li><u>z</u></li></ul>",
]

BLOCKS = {"p", "li", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "div"}
BOLD = {"b", "strong"}
ITALIC = {"em", "i"}
UNDERLINE = {"u", "ins"}


def normalise(blocks):
    """Each block: a list of (char, flags) -> its text and the flags of its
    non-space characters, whitespace collapsed and trimmed; empty blocks
    dropped."""
    out = []
    for kind, chars in blocks:
        text, flags = [], []
        for ch, f in chars:
            if ch in " \t\r\f\n" and f != "br":
                if text and text[-1] != " ":
                    text.append(" ")
                    flags.append("")
                continue
            text.append("\n" if f == "br" else ch)
            flags.append("" if f == "br" else f)
        while text and text[0] == " ":
            text.pop(0), flags.pop(0)
        while text and text[-1] == " ":
            text.pop(), flags.pop()
        # A space next to a line feed is no separator.
        s = "".join(text)
        if kind == "rule" or s:
            out.append((kind, s.replace(" \n", "\n").replace("\n ", "\n"),
                        tuple(f for ch, f in zip(text, flags) if ch not in " \n")))
    return out


def html5lib_projection(markup):
    document = html5lib.parse(markup, namespaceHTMLElements=False)
    body = document.find("body")
    blocks = [["text", []]]

    def new_block(kind="text"):
        if blocks[-1][1] or blocks[-1][0] == "rule":
            blocks.append([kind, []])
        else:
            blocks[-1][0] = kind

    def walk(element, flags):
        tag = element.tag if isinstance(element.tag, str) else ""
        f = set(flags)
        if tag in BOLD:
            f.add("b")
        if tag in ITALIC:
            f.add("i")
        if tag in UNDERLINE or (tag == "a" and element.get("href") is not None):
            f.add("u")
        if "font-weight: bold" in (element.get("style") or ""):
            f.add("b")
        if "font-style: italic" in (element.get("style") or ""):
            f.add("i")
        if tag == "br":
            blocks[-1][1].append(("\n", "br"))
        elif tag == "hr":
            new_block("rule")
            new_block()
        if tag in BLOCKS:
            new_block()
        if element.text and tag:
            for ch in element.text:
                blocks[-1][1].append((ch, "".join(sorted(f))))
        for child in element:
            walk(child, f)
            if child.tail:
                for ch in child.tail:
                    blocks[-1][1].append((ch, "".join(sorted(flags | ({"b"} if tag in BOLD else set())
                                                                | ({"i"} if tag in ITALIC else set())
                                                                | ({"u"} if tag in UNDERLINE or (tag == "a" and element.get("href") is not None) else set())))))
        if tag in BLOCKS:
            new_block()

    for ch in body.text or "":
        blocks[-1][1].append((ch, ""))
    for child in body:
        walk(child, frozenset())
        for ch in child.tail or "":
            blocks[-1][1].append((ch, ""))
    return normalise(blocks)


def flow_projection(tool, work, index, markup):
    path = os.path.join(work, "f%02d.html" % index)
    with open(path, "w", encoding="utf-8") as f:
        f.write(markup)
    out = subprocess.run([tool, "--html", path, "--dump-tree"], capture_output=True, check=False)
    if out.returncode != 0:
        return "status %d: %s" % (out.returncode, out.stderr.decode(errors="replace").strip())
    blocks = []
    for line in out.stdout.decode("utf-8").split("\n"):
        if not line:
            continue
        paragraph = json.loads(line)
        chars = []
        for run in paragraph["Runs"]:
            f = ("b" if run.get("Bold") else "") + ("i" if run.get("Italic") else "") + \
                ("u" if run.get("Underline") else "")
            for ch in run["Text"]:
                chars.append(("\n", "br") if ch == "\n" else (ch, f))
        blocks.append(["rule" if paragraph["Rule"] else "text", chars])
    return normalise(blocks)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: markup-html5lib-figure.py FLOW_RENDER")
    tool = sys.argv[1]
    agree = 0
    with tempfile.TemporaryDirectory() as work:
        for index, markup in enumerate(FIXTURES):
            want = html5lib_projection(markup)
            got = flow_projection(tool, work, index, markup)
            if got == want:
                agree += 1
            else:
                print("fixture %d %r:\n  html5lib %r\n  flow     %r" % (index, markup, want, got))
    print("html fixtures: %d/%d agree" % (agree, len(FIXTURES)))
    return 0 if agree == len(FIXTURES) == 40 else 1


if __name__ == "__main__":
    sys.exit(main())
