#!/usr/bin/python3
"""pagemodel edit through its front door, judged by independent tools.

Usage: pagemodel-edit-check.py PAGEMODEL CASE, CASE one of type, paint,
delete, failures, repaired. Each case builds a small two-page fixture (pikepdf), runs
`pagemodel edit` on page 1 and reads OUT back with qpdf, pdftotext, pdffonts
and mutool; page 2 is never edited and must keep its content stream.
Exits 77 when a tool is missing (1 under CI=true)."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOLS = ("qpdf", "pdftotext", "pdffonts", "mutool")
TYPED = "Quick brown fox, 'quoted' \ufb03 \u00bd"
HEIGHT = 300


def missing(what):
    print(f"SKIPPED: {what} is missing")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)


try:
    import pikepdf
except ImportError:
    missing("pikepdf (python3-pikepdf)")
for tool in TOOLS:
    if not shutil.which(tool):
        missing(tool)

FAILED = []


def check(ok, what):
    if not ok:
        FAILED.append(what)
        print("FAIL:", what)


def run(args, status=0):
    r = subprocess.run(args, capture_output=True, text=True)
    if status is not None and r.returncode != status:
        raise SystemExit(f"{args}: status {r.returncode}, wanted {status}\n{r.stdout}{r.stderr}")
    return r


def fixture(path):
    """Page 1: a fill-and-stroke rectangle of each fill rule, two text
    lines in a simple font and a kerned word, one element made into two
    visuals; page 2: one line of its own."""
    pdf = pikepdf.new()
    font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                                                BaseFont=pikepdf.Name.Helvetica,
                                                Encoding=pikepdf.Name.WinAnsiEncoding))
    one = (b"q 1 0 0 rg 0 0 1 RG 4 w\n50 50 100 60 re B\n200 50 100 60 re B*\nQ\n"
           b"BT /F1 18 Tf 50 200 Td (Hello world) Tj ET\nBT /F1 18 Tf 50 250 Td (Second line) Tj ET\n"
           b"BT /F1 10 Tf 320 150 Td [(Kern)-200(ed)] TJ ET\n")
    two = b"BT /F1 18 Tf 50 150 Td (Untouched page) Tj ET\n"
    for content in (one, two):
        page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 400, HEIGHT],
                                  Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font)),
                                  Contents=pdf.make_stream(content))
        pdf.pages.append(pikepdf.Page(page))
    pdf.save(path, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def xref(path):
    out = run(["qpdf", "--show-xref", path]).stdout
    return dict(re.findall(r"^(\d+)/\d+: uncompressed; offset = (\d+)", out, re.M))


def qpdf_clean(path):
    r = run(["qpdf", "--check", path], status=None)
    return r.returncode == 0 and "WARNING" not in r.stdout + r.stderr and "error" not in r.stderr.lower()


def trace(path, page=1):
    return run(["mutool", "trace", path, str(page)]).stdout


def glyphs(path, page=1):
    """Each visible glyph of the trace as (unicode, x, y), the origin to 0.05 pt."""
    return [(u, round(float(x) * 20), round(float(y) * 20))
            for u, x, y in re.findall(r'<g unicode="([^"]*)" glyph="[^"]*" x="([^"]*)" y="([^"]*)"', trace(path, page))
            if u.strip()]


def text_of(path, page):
    return run(["pdftotext", "-f", str(page), "-l", str(page), "-layout", path, "-"]).stdout


def common_checks(src, out):
    """A valid incremental save that leaves page 2 alone."""
    check(qpdf_clean(out), "qpdf --check reports a problem")
    with open(src, "rb") as f, open(out, "rb") as g:
        old, new = f.read(), g.read()
    check(new.startswith(old), "OUT does not begin with FILE's bytes (not an incremental save)")
    before, after = xref(src), xref(out)
    with pikepdf.open(src) as pdf:
        untouched = str(pdf.pages[1].obj.Contents.objgen[0])
        page_two = str(pdf.pages[1].obj.objgen[0])
    check(after.get(untouched) == before.get(untouched) and after.get(page_two) == before.get(page_two),
          "page 2 or its content stream was rewritten")
    check(text_of(out, 2).strip() == "Untouched page", "page 2's text changed")
    # The engine's own objects stay out of the file: the catalog keeps its
    # place, and nothing new or rewritten carries the scratch dictionary or
    # the synthetic control font.
    with pikepdf.open(src) as pdf:
        root = str(pdf.Root.objgen[0])
    check(after.get(root) == before.get(root), "the catalog was rewritten")
    for num in sorted(n for n in after if before.get(n) != after[n]):
        shown = run(["qpdf", f"--show-object={num}", out]).stdout
        check("__MorwenScratch" not in shown and "EditControl" not in shown,
              f"object {num} carries the engine's own data: {shown[:120]!r}")


def dump(pagemodel, path):
    return json.loads(run([pagemodel, "dump", "--page", "1", path]).stdout)["pages"][0]["visuals"]


def case_type(pagemodel, tmp):
    src = os.path.join(tmp, "in.pdf")
    fixture(src)
    for smart, quotes in ((True, "\u2018quoted\u2019"), (False, "'quoted'")):
        out = os.path.join(tmp, f"typed-{smart}.pdf")
        args = [pagemodel, "edit", src, out, "--page", "1", "--verbose", "--type", "72,72,12," + TYPED]
        r = run(args + (["--smart-quotes"] if smart else []))
        common_checks(src, out)
        check(re.search(r"damage box [-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+", r.stderr), "no damage box with --verbose")
        bbox = run(["pdftotext", "-f", "1", "-l", "1", "-bbox", out, "-"]).stdout
        words = re.findall(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>',
                           bbox)
        quick = [w for w in words if w[3] == "Quick"]
        check(len(quick) == 1 and abs(float(quick[0][0]) - 72) <= 1
              and float(quick[0][1]) <= HEIGHT - 72 <= float(quick[0][2]),
              f"'Quick' not at (72, 72): {quick}")
        # The first typed glyph's origin in the page's user space, as the
        # renderer's trace gives it.
        first = re.search(r'<g unicode="Q" glyph="[^"]*" x="([-0-9.]+)" y="([-0-9.]+)"', trace(out))
        check(first and abs(float(first.group(1)) - 72) <= 1 and abs(float(first.group(2)) - 72) <= 1,
              f"first glyph origin: {first.groups() if first else None}")
        text = text_of(out, 1)
        check(quotes in text, f"{quotes!r} not in {text!r}")
        check("\u00bd" in text and ("\ufb03" in text or "ffi" in text), f"the ligature or the half is lost: {text!r}")
        check("Hello world" in text and "Second line" in text, "the page's own text is lost")
        # Every font OUT has that FILE had not is embedded.
        fonts_before = set(run(["pdffonts", src]).stdout.splitlines()[2:])
        rows = [l for l in run(["pdffonts", out]).stdout.splitlines()[2:] if l not in fonts_before]
        check(rows and all(re.search(r"\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+$", l) and
                           l.split()[-5] == "yes" for l in rows), f"a new font is not embedded: {rows}")
        # Re-imported: the page's visuals, then the typed line.
        visuals = dump(pagemodel, out)
        kinds = [v["kind"] for v in visuals]
        check(kinds[:4] == ["Path", "Path", "Text", "Text"] and len(kinds) > 4, f"re-imported visuals {kinds}")


def case_repaired(pagemodel, tmp):
    """A file whose cross-reference table must be rebuilt cannot take an
    update: OUT is written whole, says so, and holds the edit."""
    src = os.path.join(tmp, "in.pdf")
    fixture(src)
    with open(src, "rb") as f:
        data = f.read()
    at = data.rindex(b"startxref")
    broken = os.path.join(tmp, "broken.pdf")
    with open(broken, "wb") as f:
        f.write(data[:at] + b"startxref\n12\n%%EOF\n")
    out = os.path.join(tmp, "typed.pdf")
    r = run([pagemodel, "edit", broken, out, "--page", "1", "--type", "72,72,12,Quick"])
    check("written whole" in r.stderr, f"no word of the full save: {r.stderr!r}")
    check(qpdf_clean(out), "qpdf --check reports a problem")
    text = text_of(out, 1)
    check("Quick" in text and "Hello world" in text, f"the edit or the page's text is lost: {text!r}")
    check(text_of(out, 2).strip() == "Untouched page", "page 2's text changed")


def case_paint(pagemodel, tmp):
    src = os.path.join(tmp, "in.pdf")
    fixture(src)
    # (option, visual, fills with their rules, strokes left)
    table = (("--remove-stroke", 0, ["nonzero", "eofill"], 1),
             ("--remove-stroke", 1, ["nonzero", "eofill"], 1),
             ("--remove-fill", 0, ["eofill"], 2),
             ("--remove-fill", 1, ["nonzero"], 2))
    for option, number, fills, strokes in table:
        out = os.path.join(tmp, f"paint{option}{number}.pdf")
        run([pagemodel, "edit", src, out, "--page", "1", option, str(number)])
        common_checks(src, out)
        t = trace(out)
        got = re.findall(r'<fill_path winding="(\w+)" colorspace="DeviceRGB" color="1 0 0"', t)
        check(got == fills, f"{option} {number}: fills {got}, wanted {fills}")
        check(len(re.findall(r'<stroke_path linewidth="4"[^>]* color="0 0 1"', t)) == strokes,
              f"{option} {number}: strokes wrong")
        check(len(re.findall(r"<fill_text", t)) == 3, f"{option} {number}: the text changed")


def case_delete(pagemodel, tmp):
    src = os.path.join(tmp, "in.pdf")
    fixture(src)
    before = dump(pagemodel, src)
    # 4 and 5 are the halves of one kerned TJ: the other half is written
    # again in its place.
    for number, text, fills in ((2, "Second line\nKern ed", 2), (3, "Hello world\nKern ed", 2),
                                (0, "Hello world\nSecond line\nKern ed", 1),
                                (4, "Hello world\nSecond line\ned", 2), (5, "Hello world\nSecond line\nKern", 2)):
        out = os.path.join(tmp, f"delete{number}.pdf")
        run([pagemodel, "edit", src, out, "--page", "1", "--delete", str(number)])
        common_checks(src, out)
        got = sorted(l.strip() for l in text_of(out, 1).splitlines() if l.strip())
        check(got == sorted(text.split("\n")), f"--delete {number}: text {got}")
        check(len(re.findall(r"<fill_path", trace(out))) == fills, f"--delete {number}: fills wrong")
        # Exactly the deleted text's glyphs go; every other stands where it stood.
        old, new = glyphs(src), glyphs(out)
        gone = [g for g in old if g not in new]
        want = len(re.sub(r"\s", "", before[number].get("text", ""))) if before[number]["kind"] == "Text" else 0
        check(len(gone) == want and len(new) == len(old) - want, f"--delete {number}: glyphs gone {gone}")
        # Re-imported: the same visuals less the deleted one.
        after = [{k: v[k] for k in ("kind", "box")} for v in dump(pagemodel, out)]
        wanted = [{k: v[k] for k in ("kind", "box")} for i, v in enumerate(before) if i != number]
        check(after == wanted, f"--delete {number}: re-imported {after}")


def case_failures(pagemodel, tmp):
    src = os.path.join(tmp, "in.pdf")
    fixture(src)
    out = os.path.join(tmp, "out.pdf")
    # (arguments after FILE OUT, status, start of the message)
    table = ((["--page", "1"], 1, "Usage: pagemodel"),
             (["--page", "3", "--delete", "0"], 1, 'pagemodel: a page number up to 2, not "3"'),
             (["--page", "1", "--delete", "6"], 1, 'pagemodel: a visual number of page 1, not "6"'),
             (["--page", "1", "--delete", "x"], 1, 'pagemodel: a visual number from 0, not "x"'),
             (["--page", "1", "--remove-stroke", "2"], 1, "pagemodel: visual 2 (Text): it is not a path"),
             (["--page", "1", "--delete", "0", "--delete", "1"], 1, "pagemodel: one change only"),
             (["--page", "1", "--type", "72,72,12"], 1, "pagemodel: --type needs X,Y,SIZE,TEXT"),
             (["--page", "1", "--type", "72,72,-1,x"], 1, "pagemodel: --type needs a SIZE"),
             (["--page", "1", "--type", "a,72,12,x"], 1, "pagemodel: --type needs numbers"),
             (["--page", "1", "--type", "72,72,12,\udcff"], 1, "pagemodel: the TEXT is not UTF-8"))
    for args, status, message in table:
        argv = [pagemodel, "edit", src, out] + args
        r = subprocess.run([a.encode("utf-8", "surrogateescape") for a in argv], capture_output=True, text=True)
        check(r.returncode == status and r.stdout + r.stderr and (r.stdout + r.stderr).startswith(message)
              and not os.path.exists(out), f"{args}: status {r.returncode}, {(r.stdout + r.stderr)[:120]!r}")
    for argv, message in (([pagemodel, "edit", os.path.join(tmp, "absent.pdf"), out, "--page", "1", "--delete", "0"],
                           "pagemodel: "), ([pagemodel, "edit", src, os.path.join(tmp, "no", "out.pdf"), "--page", "1",
                                             "--delete", "0"], "pagemodel: ")):
        r = subprocess.run(argv, capture_output=True, text=True)
        check(r.returncode == 2 and r.stderr.startswith(message) and r.stderr.count("\n") == 1,
              f"{argv[2:4]}: status {r.returncode}, {r.stderr!r}")


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("type", "paint", "delete", "failures", "repaired"):
        raise SystemExit(__doc__)
    with tempfile.TemporaryDirectory(prefix="kzr-pm-edit") as tmp:
        globals()["case_" + sys.argv[2]](os.path.abspath(sys.argv[1]), tmp)
    if FAILED:
        sys.exit(1)
    print("passed")


if __name__ == "__main__":
    main()
