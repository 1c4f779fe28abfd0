"""What the corpus scripts built on pikepdf share: the manifest, opening a
corpus file with its password, a page's inherited resources and a field's
inherited entries. Imported by scripts/image-probes,
scripts/transparency-pages, scripts/form-compare and scripts/widget-pages
(their folder is on the module path when they run)."""
import csv

import pikepdf


def manifest(corpus):
    """The rows of CORPUS/MANIFEST.tsv as dictionaries."""
    with open(f"{corpus}/MANIFEST.tsv", newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def passwords_of(row):
    """The passwords of a manifest row to try, as bytes: the password
    column, then the ref_password column (the form some readers need;
    "hex:" is bytes in hexadecimal)."""
    out = []
    pw = row.get("password", "") or ""
    if pw:
        out.append(pw.encode())
    ref = row.get("ref_password", "") or ""
    if ref.startswith("hex:"):
        out.append(bytes.fromhex(ref[4:]))
    elif ref:
        out.append(ref.encode())
    return out


def open_pdf(corpus, row):
    """The corpus file of a manifest row, opened with the first of its
    passwords that works."""
    path = f"{corpus}/{row['file']}"
    tries = passwords_of(row) or [b""]
    for i, pw in enumerate(tries):
        try:
            return pikepdf.open(path, password=pw)
        except pikepdf.PasswordError:
            if i + 1 == len(tries):
                raise
    raise AssertionError("unreachable")


def page_resources(page):
    """The page's resources, inherited ones too, or None."""
    node = page.obj
    for _ in range(64):
        res = node.get("/Resources")
        if res is not None or node.get("/Parent") is None:
            return res
        node = node.get("/Parent")
    return None


def resources_of(pdf, page):
    """The page's resources, inherited ones too, as an indirect object."""
    res = page_resources(page)
    if res is None:
        res = pikepdf.Dictionary()
    return res if res.is_indirect else pdf.make_indirect(res)


def inherited(node, key, depth=64):
    """An entry of a form field dictionary, its own or that of the nearest
    dictionary up its /Parent chain (at most DEPTH steps, a loop ends it);
    None when there is none."""
    seen = set()
    for _ in range(depth):
        if not isinstance(node, pikepdf.Dictionary):
            return None
        value = node.get(key)
        if value is not None:
            return value
        if node.is_indirect:
            if node.objgen in seen:
                return None
            seen.add(node.objgen)
        node = node.get("/Parent")
    return None
