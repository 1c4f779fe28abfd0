"""What scripts/xfdf-fields-compare and scripts/xfdf-roundtrip share: the
field tree of a PDF or FDF file as `qpdf --json` shows it, read into full
names and value texts, and the field values of an XFDF file.

Values are lists of texts: a text string as its text, a name as its
characters (#xx escapes decoded), a number as qpdf prints it, one text per
item of an array; a value of another kind gives no text. The tree walk
cuts loops and shared nodes and stops after MAX_DEPTH levels."""
import json
import subprocess
import xml.etree.ElementTree as ET

MAX_DEPTH = 64
PUSH = 1 << 16
XFDF_NS = "{http://ns.adobe.com/xfdf/}"


def qpdf_objects(path, password="", timeout=300):
    """The objects of `qpdf --json` of a file ({"obj:N G R": entry}), or None
    when qpdf fails or its JSON does not parse. qpdf repairs what it can
    (status 2 and 3 are warnings), which is how it reads an FDF file."""
    argv = ["qpdf", "--json", "--json-key=qpdf"]
    if password:
        argv.append("--password=" + password)
    argv.append(path)
    try:
        p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if p.returncode not in (0, 2, 3):
        return None
    try:
        q = json.loads(p.stdout).get("qpdf")
    except ValueError:
        return None
    return q[1] if isinstance(q, list) and len(q) > 1 and isinstance(q[1], dict) else None


class Objects:
    """References of qpdf JSON followed (a stream as its dictionary)."""

    def __init__(self, objects):
        self.objects = objects or {}

    def get(self, value):
        for _ in range(MAX_DEPTH):
            if not (isinstance(value, str) and value.endswith(" R")):
                return value
            e = self.objects.get("obj:" + value, {})
            value = e["value"] if "value" in e else (e.get("stream") or {}).get("dict")
        return None

    def catalog(self):
        trailer = self.objects.get("trailer", {}).get("value")
        return self.get((trailer or {}).get("/Root")) or {}


def name_text(name):
    """The characters of a qpdf JSON name ("/A#20b" is "A b")."""
    raw = name[1:].encode("utf-8", "surrogateescape")
    out = bytearray()
    i = 0
    while i < len(raw):
        digits = raw[i + 1:i + 3]
        if raw[i] == 0x23 and len(digits) == 2 and all(c in b"0123456789abcdefABCDEF" for c in digits):
            out.append(int(digits, 16))
            i += 3
        else:
            out.append(raw[i])
            i += 1
    return out.decode("utf-8", "replace")


def scalar_text(value):
    """The text of one qpdf JSON value, or None for a kind without one."""
    if isinstance(value, bool) or value is None:
        return None
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, str):
        if value.startswith("u:"):
            return value[2:]
        if value.startswith("b:"):
            # Bytes that are no PDF text: shown as the bytes' hex digits.
            return "<" + value[2:] + ">"
        if value.startswith("/"):
            return name_text(value)
    return None


def value_texts(objs, value):
    value = objs.get(value)
    if isinstance(value, list):
        texts = (scalar_text(objs.get(v)) for v in value)
        return [t for t in texts if t is not None]
    t = scalar_text(value)
    return [] if t is None else [t]


def walk_fields(objs, fields, inherit=True):
    """(full name, ref, node, entries, named kids, other kids) of every
    named node of a /Fields array, parents first. entries holds the node's
    /FT, /Ff, /V and /Opt, with inherit also those it inherits from the
    nodes above it (a PDF's form; an FDF's nodes have their own only). An
    unnamed node's kids take its place; loops and shared nodes are cut."""
    seen = set()
    todo = [(items, "", {}, 0) for items in [objs.get(fields)]]
    while todo:
        items, prefix, inherited, depth = todo.pop(0)
        if depth > MAX_DEPTH or not isinstance(items, list):
            continue
        for ref in items:
            if isinstance(ref, str):
                if ref in seen:
                    continue
                seen.add(ref)
            d = objs.get(ref)
            if not isinstance(d, dict):
                continue
            mine = dict(inherited) if inherit else {}
            for k in ("/FT", "/Ff", "/V", "/Opt"):
                if k in d:
                    mine[k] = d[k]
            kids = objs.get(d.get("/Kids"))
            kids = kids if isinstance(kids, list) else []
            named = [k for k in kids if isinstance(objs.get(k), dict) and "/T" in objs.get(k)]
            if "/T" not in d:
                todo.append((kids, prefix, mine, depth + 1))
                continue
            name = prefix + (scalar_text(objs.get(d["/T"])) or "")
            yield name, ref, d, mine, named, [k for k in kids if k not in named]
            if named:
                todo.append((named, name + ".", mine, depth + 1))


def field_tree(objs, fields, inherit=True):
    """{full name: {"terminal", "ft", "ff", "opt", "values"}} of every named
    node of a /Fields array (walk_fields). A terminal node's values are its
    /V, inherited with inherit; another node's its own only. "values" is
    None for a node without /V."""
    out = {}
    for name, _, d, mine, named, _ in walk_fields(objs, fields, inherit):
        terminal = not named
        v = mine.get("/V") if terminal else d.get("/V")
        ff = objs.get(mine.get("/Ff"))
        out[name] = {"terminal": terminal, "ft": objs.get(mine.get("/FT")),
                     "ff": ff if isinstance(ff, int) else 0, "opt": objs.get(mine.get("/Opt")),
                     "values": None if v is None else value_texts(objs, v)}
    return out


def pdf_fields(objects):
    """The field tree of a PDF's AcroForm."""
    objs = Objects(objects)
    form = objs.get(objs.catalog().get("/AcroForm")) or {}
    return field_tree(objs, form.get("/Fields"), inherit=True)


def fdf_fields(objects):
    """The field tree of an FDF file's /FDF /Fields."""
    objs = Objects(objects)
    fdf = objs.get(objs.catalog().get("/FDF")) or {}
    return field_tree(objs, fdf.get("/Fields"), inherit=False)


def xfdf_fields(text):
    """{full name: [value texts]} of an XFDF document's "fields" element."""
    root = ET.fromstring(text)
    out = {}

    def walk(element, prefix, depth):
        if depth > MAX_DEPTH:
            return
        for f in element.findall(XFDF_NS + "field"):
            name = prefix + (f.get("name") or "")
            out[name] = [v.text or "" for v in f.findall(XFDF_NS + "value")]
            walk(f, name + ".", depth + 1)

    fields = root.find(XFDF_NS + "fields")
    if fields is not None:
        walk(fields, "", 0)
    return out


def field_kind(ft, ff):
    """A short kind of a field's /FT and /Ff: text, check, radio, push,
    choice, signature, untyped."""
    ff = ff if isinstance(ff, int) else 0
    if ft == "/Btn":
        return "push" if ff & PUSH else ("radio" if ff & (1 << 15) else "check")
    return {"/Tx": "text", "/Ch": "choice", "/Sig": "signature"}.get(ft, "untyped")


# The kinds that hold no value the XFDF export writes.
NO_VALUE_KINDS = ("push", "signature")
