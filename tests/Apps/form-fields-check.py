#!/usr/bin/python3
"""annot-appearances over the form of form-fields-fixture.py, checked by
other readers: qpdf --check passes on our file; pdftotext finds every
value inside its field's box (each option of a list box whole inside it);
the fonts embedded for values the DA font cannot show carry a subset tag,
the name of their program and its box, and a Times field's is the face
fc-match gives for Times (read with fontTools); pdftoppm and mutool draw
each check box and radio button on in its DA colour or off; and --list
says that no widget had an appearance, also when the form asks the reader
for them (/NeedAppearances), and that all had one when our file is run
again.

  form-fields-check.py ANNOT_APPEARANCES

Exits 77 when a tool is missing (1 under CI=true)."""
import html
import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_HEIGHT = 792
DPI = 100


def load_fixture():
    path = os.path.join(HERE, "form-fields-fixture.py")
    loader = importlib.machinery.SourceFileLoader("form_fields_fixture", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def missing(what):
    print(f"missing: {what}", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)


def run(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode, r.stdout.decode("utf-8", "replace")


def list_rows(tool, pdf, out):
    code, text = run([tool, "--list", pdf, out])
    if code != 0:
        raise SystemExit(f"annot-appearances {pdf}: status {code}\n{text}")
    return [line.split("\t") for line in text.splitlines()[1:]]


def words_of(pdf):
    """(text, x1, y1, x2, y2) of every word, in PDF coordinates."""
    code, out = run(["pdftotext", "-bbox", pdf, "-"])
    if code != 0:
        raise SystemExit(f"pdftotext: {out}")
    found = []
    for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>', out):
        x1, top, x2, bottom = (float(v) for v in m.groups()[:4])
        found.append((html.unescape(m.group(5)), x1, PAGE_HEIGHT - bottom, x2, PAGE_HEIGHT - top))
    return found


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][-width * height * 3:]


def pixel(image, x, y):
    width, height, rgb = image
    px, py = int(x * DPI / 72), int((PAGE_HEIGHT - y) * DPI / 72)
    at = (py * width + px) * 3
    return tuple(rgb[at:at + 3])


def fc_postscript_name(family):
    code, out = run(["fc-match", "-f", "%{postscriptname}", family])
    return out.strip() if code == 0 else ""


def check_fonts(path, fixture):
    """The fonts embedded for values their DA font cannot show, read with
    fontTools: a subset tag and the program's own name in /BaseFont, the
    program's box in /FontBBox; a Times field's font is the face fc-match
    gives for Times."""
    import io

    import pikepdf
    from fontTools.cffLib import CFFFontSet

    failures = []
    times = {t[0] for t in fixture.TEXT if "/TiRo" in t[3]}
    want_times = fc_postscript_name("Times")
    pdf = pikepdf.open(path)
    for annot in pdf.pages[0].Annots:
        if "/AP" not in annot or "/T" not in annot:
            continue
        normal = annot.AP.N
        streams = [normal] if isinstance(normal, pikepdf.Stream) else [normal[k] for k in normal.keys()]
        for stream in streams:
            fonts = stream.get("/Resources", pikepdf.Dictionary()).get("/Font", pikepdf.Dictionary())
            for key in fonts.keys():
                font = fonts[key]
                if font.get("/Subtype") != "/Type0":
                    continue
                name = str(annot.T)
                cid_font = font.DescendantFonts[0]
                descriptor = cid_font.FontDescriptor
                if "/FontFile3" not in descriptor:
                    failures.append(f"{name}: {font.BaseFont} has no CFF program")
                    continue
                cff = CFFFontSet()
                cff.decompile(io.BytesIO(descriptor.FontFile3.read_bytes()), None)
                program = cff.fontNames[0]
                box = [round(float(v)) for v in cff[program].rawDict.get("FontBBox", [0, 0, 0, 0])]
                base = str(font.BaseFont)[1:]
                if not re.fullmatch(r"[A-Z]{6}\+" + re.escape(program), base):
                    failures.append(f"{name}: /BaseFont {base} is not a subset tag and {program}")
                if str(cid_font.BaseFont)[1:] != base or str(descriptor.FontName)[1:] != base:
                    failures.append(f"{name}: the CIDFont or its descriptor is not named {base}")
                if [round(float(v)) for v in descriptor.FontBBox] != box or box == [0, 0, 0, 0]:
                    failures.append(f"{name}: /FontBBox {list(descriptor.FontBBox)}, the program's {box}")
                if name in times and program != want_times:
                    failures.append(f"{name}: a Times field drawn in {program}, fc-match gives {want_times}")
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 1
    tool = sys.argv[1]
    try:
        import pikepdf  # noqa: F401
    except ImportError:
        missing("python3-pikepdf")
    try:
        import fontTools  # noqa: F401
    except ImportError:
        missing("python3-fonttools")
    for t in ("qpdf", "pdftotext", "pdftoppm", "mutool", "fc-match"):
        if not shutil.which(t):
            missing(t)
    fixture = load_fixture()
    failures = []
    work = tempfile.mkdtemp(prefix="kzr-form-fields-")
    try:
        plain, asking = os.path.join(work, "in.pdf"), os.path.join(work, "in-na.pdf")
        ours = os.path.join(work, "ours.pdf")
        fixture.write(plain, False)
        fixture.write(asking, True)

        for source in (plain, asking):
            rows = list_rows(tool, source, os.path.join(work, "out.pdf") if source == asking else ours)
            if len(rows) != 27:
                failures.append(f"{source}: {len(rows)} rows, not 27")
            for row in rows:
                if row[8:11] != ["0", "1", "ok"]:
                    failures.append(f"{os.path.basename(source)}: row {row[1]}: had_ap {row[8]} has_ap {row[9]} "
                                    f"status {row[10]} (want 0 1 ok)")
        for row in list_rows(tool, ours, os.path.join(work, "again.pdf")):
            if row[8] != "1":
                failures.append(f"our file again: row {row[1]}: had_ap {row[8]} (want 1)")

        code, out = run(["qpdf", "--check", ours])
        if code != 0:
            failures.append(f"qpdf --check: {out}")

        rects = {t[0]: t[2] for t in fixture.TEXT}
        rects.update({c[0]: c[2] for c in fixture.CHOICES})
        lists = {c[0] for c in fixture.CHOICES if not c[1] & fixture.COMBO}
        words = words_of(ours)
        for name, kind, shown in fixture.rows():
            if kind not in ("text", "choice"):
                continue
            x1, y1, x2, y2 = rects[name]
            inside = [w for w in words if x1 <= (w[1] + w[3]) / 2 <= x2 and y1 <= (w[2] + w[4]) / 2 <= y2]
            got = "".join(w[0] for w in inside)
            if "".join(shown.split()) not in got:
                failures.append(f"{name}: pdftotext finds {got!r} in its box, not {shown!r}")
            if name in lists:
                # pdftotext's boxes are the font's, some points taller
                # than the glyphs: a row below the box sticks out further.
                for w in inside:
                    if w[2] < y1 - 1 or w[4] > y2 + 2:
                        failures.append(f"{name}: {w[0]!r} runs out of the box ({w[2]:.1f}..{w[4]:.1f})")

        failures += check_fonts(ours, fixture)

        for renderer in ("pdftoppm", "mutool"):
            stem = os.path.join(work, renderer)
            if renderer == "pdftoppm":
                code, out = run(["pdftoppm", "-r", str(DPI), "-singlefile", ours, stem])
            else:
                code, out = run(["mutool", "draw", "-q", "-c", "rgb", "-r", str(DPI), "-o", stem + ".ppm", ours, "1"])
            if code != 0:
                failures.append(f"{renderer}: {out}")
                continue
            image = read_ppm(stem + ".ppm")
            for name, kind, probe in fixture.rows():
                if kind not in ("check", "radio"):
                    continue
                x, y, *colour = probe.split(",")
                want = (255, 255, 255) if colour == ["off"] else tuple(round(float(c) * 255) for c in colour)
                got = pixel(image, float(x), float(y))
                if any(abs(a - b) > 3 for a, b in zip(got, want)):
                    failures.append(f"{renderer}: {name}: {got} at its centre, not {want}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    print(f"form-fields-check: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
