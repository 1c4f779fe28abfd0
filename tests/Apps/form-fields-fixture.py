#!/usr/bin/python3
"""Writes a one-page form of 23 fields of every kind with values and no
appearances, as a form filler that leaves drawing to the reader writes it.

  form-fields-fixture.py OUT.pdf [--need-appearances]
  form-fields-fixture.py --values

Text fields (left, centred and right aligned, comb, multi-line, password,
automatic size, Cyrillic and Greek/math values, Times and Helvetica DA
fonts), check boxes (checked, unchecked, a red cross, a blue star), radio
groups whose on-states are named (/red /green /blue, and /Opt positions
/0 /1 /2), combo boxes, a single and a multi-select list box and a push
button. The widgets have /AS but no /AP; the form's /DR has /Helv, /TiRo
and /ZaDb (standard fonts, not embedded). --need-appearances sets
/NeedAppearances true (qpdf --generate-appearances asks for it; poppler
then redraws every field, ours too).

--values prints, tab-separated, each field's name (a radio button's as
field.state), its kind and what a reader must show: the text of a text or
choice field, for a button its centre in points and its colour there
(r,g,b of the symbol when on, "off")."""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

MULTILINE, PASSWORD, COMB = 1 << 12, 1 << 13, 1 << 24
RADIO, NO_TOGGLE_OFF, PUSH = 1 << 15, 1 << 14, 1 << 16
COMBO, EDIT, MULTISELECT = 1 << 17, 1 << 18, 1 << 21
LIST_OPTIONS = ["Apple", "Banana", "Cherry", "Damson", "Elderberry"]

# name: (FT, Ff, rect, DA, value, Q, extra, shown)
# shown: the text that a reader shows for the field ("" for buttons).
TEXT = [
    ("left", 0, (40, 740, 290, 762), "/Helv 12 Tf 0 g", "Left aligned", 0, {}, "Left aligned"),
    ("centre", 0, (310, 740, 570, 762), "/Helv 12 Tf 0 g", "Centred text", 1, {}, "Centred text"),
    ("right", 0, (40, 710, 290, 732), "/Helv 12 Tf 0 0 1 rg", "Right side", 2, {}, "Right side"),
    ("comb", COMB, (310, 710, 490, 732), "/Helv 14 Tf 0 g", "4711", 0, {"/MaxLen": 6}, "4711"),
    ("multi", MULTILINE, (40, 640, 290, 700), "/Helv 10 Tf 0 g",
     "A multi-line field whose text wraps onto the next line.\nA second paragraph.", 0, {},
     "A multi-line field whose text wraps onto the next line. A second paragraph."),
    ("password", PASSWORD, (310, 676, 570, 698), "/Helv 12 Tf 0 g", "secret", 0, {}, "******"),
    ("auto", 0, (310, 646, 570, 668), "/Helv 0 Tf 0 g", "Automatic size", 0, {}, "Automatic size"),
    ("cyrillic", 0, (40, 606, 290, 628), "/Helv 12 Tf 0 g", "Привет, мир", 0, {}, "Привет, мир"),
    ("greek_times", 0, (310, 606, 570, 628), "/TiRo 12 Tf 0 g", "Ωmega ≠ ∞", 0, {}, "Ωmega ≠ ∞"),
    ("times", 0, (40, 576, 290, 598), "/TiRo 12 Tf 0 g", "Times Roman value", 0, {}, "Times Roman value"),
    ("greek_helv", 0, (310, 576, 570, 598), "/Helv 12 Tf 0 g", "αβγ δ = π/2", 2, {}, "αβγ δ = π/2"),
    ("cyrillic_multi", MULTILINE, (40, 516, 290, 568), "/TiRo 11 Tf 0 g",
     "Съешь же ещё этих мягких французских булок", 0, {}, "Съешь же ещё этих мягких французских булок"),
]
# name: (rect, DA, MK caption, state, checked, colour of the symbol)
CHECKS = [
    ("check_on", (310, 540, 330, 560), "/ZaDb 0 Tf 0 g", None, True, (0, 0, 0)),
    ("check_off", (350, 540, 370, 560), "/ZaDb 0 Tf 0 g", None, False, None),
    ("check_red", (390, 540, 410, 560), "/ZaDb 0 Tf 1 0 0 rg", "8", True, (1, 0, 0)),
    ("check_blue", (430, 540, 450, 560), "/ZaDb 0 Tf 0 0 1 rg", "H", True, (0, 0, 1)),
]
# name: (kid states, selected, rects, DA, /Opt or None)
RADIOS = [
    ("colour", ["red", "green", "blue"], "green", [(40, 480, 56, 496), (80, 480, 96, 496), (120, 480, 136, 496)],
     "/ZaDb 0 Tf 0 g", None),
    ("size", ["0", "1", "2"], "2", [(310, 480, 326, 496), (350, 480, 366, 496), (390, 480, 406, 496)],
     "/ZaDb 0 Tf 0 0.5 0 rg", ["Small", "Medium", "Large"]),
]
# name: (Ff, rect, DA, value, shown)
CHOICES = [
    ("combo", COMBO, (40, 440, 240, 462), "/Helv 12 Tf 0 g", "Cherry", "Cherry"),
    ("combo_edit", COMBO | EDIT, (310, 440, 510, 462), "/Helv 12 Tf 0 g", "Quince", "Quince"),
    ("list_single", 0, (40, 370, 240, 430), "/Helv 10 Tf 0 g", "Banana", "Apple Banana Cherry Damson Elderberry"),
    ("list_multi", MULTISELECT, (310, 370, 510, 430), "/Helv 10 Tf 0 g", ["Apple", "Damson"],
     "Apple Banana Cherry Damson Elderberry"),
]
PUSH_BUTTON = ("submit", (40, 320, 140, 346), "/Helv 12 Tf 0 g", "Submit")


def centre(rect):
    return ((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)


def rows():
    """(name, kind, shown text or colour probe)"""
    out = []
    for name, *_rest, shown in TEXT:
        out.append((name, "text", shown))
    for name, rect, _da, _ca, checked, colour in CHECKS:
        x, y = centre(rect)
        probe = f"{x:g},{y:g}," + (",".join(f"{c:g}" for c in colour) if checked else "off")
        out.append((name, "check", probe))
    for name, states, selected, rects, da, _opt in RADIOS:
        for state, rect in zip(states, rects):
            x, y = centre(rect)
            colour = "0,0.5,0" if "0.5" in da else "0,0,0"
            out.append((f"{name}.{state}", "radio", f"{x:g},{y:g}," + (colour if state == selected else "off")))
    for name, _ff, _rect, _da, _value, shown in CHOICES:
        out.append((name, "choice", shown))
    out.append((PUSH_BUTTON[0], "push", PUSH_BUTTON[3]))
    return out


def standard_font(pdf, base):
    font = Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/" + base))
    if base not in ("ZapfDingbats", "Symbol"):
        font.Encoding = Name.WinAnsiEncoding
    return pdf.make_indirect(font)


def widget(pdf, page, rect, extra):
    d = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(list(rect)), F=4, P=page.obj,
                   MK=Dictionary(BC=Array([0, 0, 0]), BG=Array([1, 1, 1])), BS=Dictionary(W=1, S=Name.S))
    for k, v in extra.items():
        d[k] = v
    return pdf.make_indirect(d)


def write(path, need_appearances):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0]
    fields, annots = [], []

    def add(obj):
        fields.append(obj)
        annots.append(obj)

    for name, ff, rect, da, value, q, extra, _shown in TEXT:
        entries = {"/FT": Name.Tx, "/T": String(name), "/DA": String(da), "/V": String(value), "/Q": q, "/Ff": ff}
        entries.update(extra)
        add(widget(pdf, page, rect, entries))
    for name, rect, da, caption, checked, _colour in CHECKS:
        entries = {"/FT": Name.Btn, "/T": String(name), "/DA": String(da),
                   "/V": Name.Yes if checked else Name.Off, "/AS": Name.Yes if checked else Name.Off}
        w = widget(pdf, page, rect, entries)
        if caption:
            w.MK.CA = String(caption)
        add(w)
    for name, states, selected, rects, da, opt in RADIOS:
        parent = pdf.make_indirect(Dictionary(FT=Name.Btn, T=String(name), Ff=RADIO | NO_TOGGLE_OFF,
                                              DA=String(da), V=Name("/" + selected), Kids=Array([])))
        if opt:
            parent.Opt = Array([String(o) for o in opt])
        for state, rect in zip(states, rects):
            kid = widget(pdf, page, rect, {"/Parent": parent, "/AS": Name("/" + (state if state == selected else "Off"))})
            kid.MK.CA = String("l")
            parent.Kids.append(kid)
            annots.append(kid)
        fields.append(parent)
    for name, ff, rect, da, value, _shown in CHOICES:
        entries = {"/FT": Name.Ch, "/T": String(name), "/DA": String(da), "/Ff": ff,
                   "/Opt": Array([String(o) for o in LIST_OPTIONS]),
                   "/V": Array([String(v) for v in value]) if isinstance(value, list) else String(value)}
        if isinstance(value, list):
            entries["/I"] = Array([LIST_OPTIONS.index(v) for v in value])
        add(widget(pdf, page, rect, entries))
    name, rect, da, caption = PUSH_BUTTON
    w = widget(pdf, page, rect, {"/FT": Name.Btn, "/T": String(name), "/DA": String(da), "/Ff": PUSH})
    w.MK.CA = String(caption)
    w.MK.BG = Array([0.85, 0.85, 0.85])
    add(w)

    page.obj.Annots = Array(annots)
    dr = Dictionary(Font=Dictionary(Helv=standard_font(pdf, "Helvetica"), TiRo=standard_font(pdf, "Times-Roman"),
                                    ZaDb=standard_font(pdf, "ZapfDingbats")))
    form = Dictionary(Fields=Array(fields), DR=dr, DA=String("/Helv 0 Tf 0 g"))
    if need_appearances:
        form.NeedAppearances = True
    pdf.Root.AcroForm = pdf.make_indirect(form)
    pdf.save(path, static_id=True, compress_streams=False)


def main():
    args = sys.argv[1:]
    if args == ["--values"]:
        for row in rows():
            print("\t".join(row))
        return 0
    if not args or len(args) > 2 or (len(args) == 2 and args[1] != "--need-appearances"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 1
    write(args[0], len(args) == 2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
