#!/usr/bin/env python3
"""Speed of annot-appearances on a large form beside qpdf --generate-appearances.

    bench/widget_appearances_peer.py [--tool build/src/Apps/annot-appearances] [--work DIR]
                                     [--pages 250] [--fields 50] [--runs 3]

Writes a form of PAGES pages of FIELDS fields each (12,500 widgets by
default; no appearance streams): per page 60% text fields (single-line,
multi-line, comb, centred, right-aligned, password), 24% choice fields
(combo and list boxes), and check boxes, radio buttons and push buttons,
every field with a value, the fonts Helv and ZaDb in the form's /DR. Then
runs annot-appearances on it (every widget's appearance generated, the file
saved) and qpdf --generate-appearances (which draws the text and choice
fields only), each RUNS times one after the other, and prints the best and
median wall seconds of each and the ratio of the medians. qpdf is skipped
when it is not installed.
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def make_form(path, pages, per_page):
    objs = {}
    catalog, pages_obj, helv, zadb = 1, 2, 3, 4
    next_num = 5
    page_nums, fields = [], []
    for p in range(pages):
        page = next_num
        next_num += 1
        page_nums.append(page)
        annots = []
        radio_parent = None
        for i in range(per_page):
            col, row = i % 2, i // 2
            x = 40 + col * 270
            y = 760 - row * 29
            rect = f"[{x} {y - 22} {x + 250} {y}]"
            name = f"p{p}f{i}"
            num = next_num
            next_num += 1
            share = i / per_page
            base = f"/Type /Annot /Subtype /Widget /F 4 /P {page} 0 R /Rect {rect} /T {pdf_string(name)}"
            mk = "/MK << /BC [0 0 0] /BG [0.95 0.95 1] >>"
            if share < 0.60:
                kind = i % 6
                value = f"Value {p}-{i} of a text field"
                extra = ""
                if kind == 1:
                    extra = " /Ff 4096"
                    value = f"First line {p}-{i}\\nSecond line of the text\\nThird line"
                elif kind == 2:
                    extra = " /Ff 16777216 /MaxLen 12"
                    value = f"{p:04d}{i:04d}"
                elif kind == 3:
                    extra = " /Q 1"
                elif kind == 4:
                    extra = " /Q 2"
                elif kind == 5:
                    extra = " /Ff 8192"
                objs[num] = (f"<< {base} /FT /Tx /DA (/Helv {9 + i % 4} Tf 0 g) {mk}{extra}"
                             f" /V {pdf_string(value) if kind != 1 else '(' + value + ')'} >>")
            elif share < 0.84:
                opts = " ".join(pdf_string(f"Option {k} of {name}") for k in range(8))
                combo = i % 2 == 0
                flags = " /Ff 131072" if combo else ""
                pick = (p + i) % 8
                objs[num] = (f"<< {base} /FT /Ch{flags} /DA (/Helv 9 Tf 0 0 0.5 rg) {mk} /Opt [{opts}]"
                             f" /V {pdf_string(f'Option {pick} of {name}')} /I [{pick}] >>")
            elif share < 0.92:
                on = (p + i) % 2 == 0
                objs[num] = (f"<< {base} /FT /Btn /DA (/ZaDb 0 Tf 0 g) /MK << /BC [0 0 0] /CA (4) >>"
                             f" /V /{'Yes' if on else 'Off'} /AS /{'Yes' if on else 'Off'} >>")
            elif share < 0.96:
                if radio_parent is None:
                    radio_parent = next_num
                    next_num += 1
                    fields.append(radio_parent)
                    objs[radio_parent] = [f"/FT /Btn /Ff 49152 /T (p{p}radio) /V /Choice0", []]
                kids = objs[radio_parent][1]
                objs[num] = (f"<< /Type /Annot /Subtype /Widget /F 4 /P {page} 0 R /Rect {rect}"
                             f" /Parent {radio_parent} 0 R /DA (/ZaDb 0 Tf 0 g)"
                             f" /MK << /BC [0 0 0] /CA (l) >> /AS /{'Choice0' if not kids else 'Off'} >>")
                kids.append(num)
                annots.append(num)
                continue
            else:
                objs[num] = (f"<< {base} /FT /Btn /Ff 65536 /DA (/Helv 10 Tf 0 g)"
                             f" /MK << /BC [0 0 0] /BG [0.8 0.8 0.8] /CA (Button {i}) >> >>")
            annots.append(num)
            fields.append(num)
        if radio_parent is not None:
            head, kids = objs[radio_parent]
            objs[radio_parent] = f"<< {head} /Kids [{' '.join(f'{k} 0 R' for k in kids)}] >>"
        content = next_num
        next_num += 1
        objs[content] = ("stream", f"BT /Helv 8 Tf 40 780 Td (Page {p + 1}) Tj ET")
        objs[page] = (f"<< /Type /Page /Parent {pages_obj} 0 R /MediaBox [0 0 612 792]"
                      f" /Resources << /Font << /Helv {helv} 0 R >> >> /Contents {content} 0 R"
                      f" /Annots [{' '.join(f'{a} 0 R' for a in annots)}] >>")
    objs[catalog] = (f"<< /Type /Catalog /Pages {pages_obj} 0 R /AcroForm << /Fields"
                     f" [{' '.join(f'{f} 0 R' for f in fields)}] /DA (/Helv 0 Tf 0 g)"
                     f" /DR << /Font << /Helv {helv} 0 R /ZaDb {zadb} 0 R >> >> >> >>")
    objs[pages_obj] = (f"<< /Type /Pages /Count {pages} /Kids [{' '.join(f'{n} 0 R' for n in page_nums)}] >>")
    objs[helv] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objs[zadb] = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in range(1, next_num):
        offsets[n] = len(out)
        body = objs[n]
        if isinstance(body, tuple):
            data = body[1].encode("latin-1")
            out += f"{n} 0 obj\n<< /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream\nendobj\n"
        else:
            out += f"{n} 0 obj\n{body}\nendobj\n".encode("latin-1")
    xref = len(out)
    out += f"xref\n0 {next_num}\n0000000000 65535 f \n".encode()
    for n in range(1, next_num):
        out += f"{offsets[n]:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {next_num} /Root {catalog} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)
    return sum(1 for b in objs.values() if isinstance(b, str) and "/Subtype /Widget" in b)


def timed(argv, runs):
    seconds = []
    for _ in range(runs):
        start = time.monotonic()
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds.append(time.monotonic() - start)
        if done.returncode != 0:
            sys.exit(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')[:400]}")
    return seconds


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tool", default="build/src/Apps/annot-appearances")
    ap.add_argument("--work", default=None)
    ap.add_argument("--pages", type=int, default=250)
    ap.add_argument("--fields", type=int, default=50)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="widget-appearances-")
    os.makedirs(work, exist_ok=True)
    form = os.path.join(work, "form.pdf")
    widgets = make_form(form, args.pages, args.fields)
    print(f"form: {form}, {args.pages} pages, {widgets} widgets, {os.path.getsize(form)} bytes")
    ours = timed([args.tool, form, os.path.join(work, "ours.pdf")], args.runs)
    print(f"annot-appearances: best {min(ours):.3f} s, median {statistics.median(ours):.3f} s")
    qpdf = shutil.which("qpdf")
    if not qpdf:
        print("qpdf --generate-appearances: skipped (qpdf is not installed)")
        return
    peer = timed([qpdf, "--generate-appearances", form, os.path.join(work, "qpdf.pdf")], args.runs)
    print(f"qpdf --generate-appearances: best {min(peer):.3f} s, median {statistics.median(peer):.3f} s")
    print(f"ratio (median, annot-appearances / qpdf): {statistics.median(ours) / statistics.median(peer):.2f}")


if __name__ == "__main__":
    main()
