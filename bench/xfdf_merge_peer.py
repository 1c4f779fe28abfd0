#!/usr/bin/env python3
"""Speed of xfdf-merge beside pdftk's fill_form, on a form written here.

    bench/xfdf_merge_peer.py [--merge build/src/Apps/xfdf-merge] [--fields 2500]
                             [--runs 1] [--work DIR] [--keep]

Writes a form of FIELDS terminal fields (four in five are text fields, half
of them kids of a parent node so that their full names are dotted; the rest
are check boxes), 50 widgets a page, each widget with an appearance that
shows its old value, and an XFDF that gives every field a new value. Then
times, as whole processes, the pairs that do the same work:
  - xfdf-merge --refresh (appearances of the changed fields made anew)
    beside pdftk fill_form (pdftk makes them too);
  - xfdf-merge without --refresh (changed appearances dropped, the form's
    NeedAppearances set) beside pdftk fill_form need_appearances.
Prints each run's seconds (the least of --runs) and the ratio ours/pdftk.
Without pdftk, its runs are reported as skipped and ours still run.
"""
import argparse, os, shutil, subprocess, sys, time

PER_PAGE = 50


def form_objects(count):
    """The form's objects by number, and (full name, new value) per field."""
    objs = {}
    font, zadb, on_ap, off_ap = 3, 4, 5, 6
    objs[font] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objs[zadb] = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"
    check = b"q BT 0 g /ZaDb 12 Tf 2 3 Td (4) Tj ET Q"
    objs[on_ap] = ("<< /Type /XObject /Subtype /Form /BBox [0 0 16 16] /Resources << /Font << /ZaDb 4 0 R >> >>", check)
    objs[off_ap] = ("<< /Type /XObject /Subtype /Form /BBox [0 0 16 16]", b"")
    pages = (count + PER_PAGE - 1) // PER_PAGE
    first_page = 10
    next_obj = first_page + pages
    page_annots = [[] for _ in range(pages)]
    fields, values = [], []
    parents = {}
    for i in range(count):
        page = i // PER_PAGE
        slot = i % PER_PAGE
        x = 40 + (slot % 2) * 280
        y = 760 - (slot // 2) * 29
        widget = next_obj
        next_obj += 1
        page_ref = f"{first_page + page} 0 R"
        if i % 5 == 4:
            name = f"check{i}"
            objs[widget] = (f"<< /Type /Annot /Subtype /Widget /FT /Btn /T ({name}) /V /Off /AS /Off "
                            f"/Rect [{x} {y} {x + 16} {y + 16}] /P {page_ref} /F 4 /MK << /CA (4) >> "
                            f"/DA (/ZaDb 0 Tf 0 g) /AP << /N << /Yes {on_ap} 0 R /Off {off_ap} 0 R >> >> >>")
            fields.append(widget)
            values.append((name, "Yes"))
        else:
            old = f"old value {i}"
            ap = next_obj
            next_obj += 1
            body = f"/Tx BMC q BT /Helv 10 Tf 0 g 2 5 Td ({old}) Tj ET Q EMC".encode()
            objs[ap] = ("<< /Type /XObject /Subtype /Form /BBox [0 0 250 20] "
                        "/Resources << /Font << /Helv 3 0 R >> >>", body)
            common = (f"/Type /Annot /Subtype /Widget /V ({old}) /Rect [{x} {y} {x + 250} {y + 20}] "
                      f"/P {page_ref} /F 4 /DA (/Helv 10 Tf 0 g) /AP << /N {ap} 0 R >>")
            if i % 2 == 0:
                group = i // 40
                if group not in parents:
                    parents[group] = (next_obj, [])
                    next_obj += 1
                    fields.append(parents[group][0])
                pnum, kids = parents[group]
                kids.append(widget)
                name = f"kid{i}"
                objs[widget] = f"<< {common} /T ({name}) /Parent {pnum} 0 R >>"
                values.append((f"group{group}.{name}", f"new value {i} \u00e9t\u00e9"))
            else:
                name = f"text{i}"
                objs[widget] = f"<< {common} /FT /Tx /T ({name}) >>"
                fields.append(widget)
                values.append((name, f"new value {i} <&>"))
        page_annots[page].append(widget)
    for group, (pnum, kids) in parents.items():
        objs[pnum] = f"<< /FT /Tx /T (group{group}) /Kids [{' '.join(f'{k} 0 R' for k in kids)}] >>"
    kids = " ".join(f"{first_page + p} 0 R" for p in range(pages))
    objs[1] = ("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + " ".join(f"{f} 0 R" for f in fields)
               + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R /ZaDb 4 0 R >> >> >> >>")
    objs[2] = f"<< /Type /Pages /Count {pages} /Kids [{kids}] /MediaBox [0 0 612 792] >>"
    for p in range(pages):
        annots = " ".join(f"{a} 0 R" for a in page_annots[p])
        objs[first_page + p] = f"<< /Type /Page /Parent 2 0 R /Annots [{annots}] >>"
    return objs, values


def write_pdf(objs, path):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    size = max(objs) + 1
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        o = objs[n]
        if isinstance(o, tuple):
            head, data = o
            out += f"{n} 0 obj\n{head} /Length {len(data)} >>\nstream\n".encode("latin-1") + data
            out += b"\nendstream\nendobj\n"
        else:
            out += f"{n} 0 obj\n{o}\nendobj\n".encode("latin-1")
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    out += b"".join((f"{offsets[n]:010d} 00000 n \n" if n in offsets else "0000000000 00000 f \n").encode()
                    for n in range(1, size))
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def write_xfdf(values, path):
    rows = "".join(f'<field name="{escape(n)}"><value>{escape(v)}</value></field>' for n, v in values)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<xfdf xmlns="http://ns.adobe.com/xfdf/" '
                f'xml:space="preserve"><fields>{rows}</fields></xfdf>\n')


def timed(cmd, runs):
    best = None
    for _ in range(runs):
        t = time.monotonic()
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        s = time.monotonic() - t
        if r.returncode != 0:
            sys.stderr.write(f"{cmd[0]} failed ({r.returncode}): {r.stderr.decode(errors='replace')[:300]}\n")
            return None
        best = s if best is None else min(best, s)
    return best


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--merge", default=os.path.join(top, "build/src/Apps/xfdf-merge"))
    ap.add_argument("--fields", type=int, default=2500)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--work", default="/tmp/xfdf-merge-peer")
    ap.add_argument("--keep", action="store_true", help="keep the form, the XFDF and the outputs")
    a = ap.parse_args()
    if not os.access(a.merge, os.X_OK):
        print("xfdf-merge not found at", a.merge); return 1
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    form, xfdf = os.path.join(a.work, "form.pdf"), os.path.join(a.work, "data.xfdf")
    objs, values = form_objects(a.fields)
    write_pdf(objs, form)
    write_xfdf(values, xfdf)
    out = lambda name: os.path.join(a.work, name)
    pairs = [
        ("appearances made", [a.merge, "--refresh", form, xfdf, out("ours-refresh.pdf")],
         ["pdftk", form, "fill_form", xfdf, "output", out("pdftk.pdf")]),
        ("NeedAppearances set", [a.merge, form, xfdf, out("ours.pdf")],
         ["pdftk", form, "fill_form", xfdf, "output", out("pdftk-need.pdf"), "need_appearances"]),
    ]
    have_pdftk = shutil.which("pdftk") is not None
    print(f"{a.fields} fields, {len(values)} values, {(a.fields + PER_PAGE - 1) // PER_PAGE} pages; "
          f"least of {a.runs} run(s)")
    print(f"{'work':22} {'xfdf-merge s':>13} {'pdftk s':>9} {'ratio':>7}")
    for label, ours, peer in pairs:
        s_ours = timed(ours, a.runs)
        s_peer = timed(peer, a.runs) if have_pdftk else None
        peer_text = f"{s_peer:9.2f}" if s_peer is not None else f"{'skipped':>9}"
        ratio = f"{s_ours / s_peer:7.2f}" if s_ours is not None and s_peer else f"{'-':>7}"
        ours_text = f"{s_ours:13.2f}" if s_ours is not None else f"{'failed':>13}"
        print(f"{label:22} {ours_text} {peer_text} {ratio}")
    if not have_pdftk:
        print("SKIPPED: pdftk is not installed")
    if not a.keep:
        shutil.rmtree(a.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
