#!/bin/sh
# The whole corpus through scripts/xfdf-validate and scripts/xfdf-roundtrip,
# with the xfdf-export, xfdf-schema and xfdf-merge built here: every export
# is valid against the schema, and the embedded files, default styles and
# rich texts of the annotations come back from the merge as they were, read
# by pikepdf in the original and in the restored file (rich text but for
# white space between the attributes of a tag, which no XML reader passes
# on). Skips (77) without the corpus, xmllint or qpdf; fails instead under
# CI=true.
#   xfdf-corpus-smoke.sh SOURCE_DIR XFDF_EXPORT XFDF_SCHEMA XFDF_MERGE
top=$1 export=$2 schema=$3 merge=$4
. "$top/tests/Apps/smoke-prelude.sh"
require_tools xmllint qpdf
corpus=${KZR_CORPUS_DIR:-$top/../shared/corpus}
[ -f "$corpus/MANIFEST.tsv" ] || missing "the corpus ($corpus)"
KZR_CORPUS_DIR=$corpus
export KZR_CORPUS_DIR

# Status 2 only names files that are no PDF at all; the totals say the rest.
out=$("$top/scripts/xfdf-validate" --jobs 4 --export "$export" --schema-tool "$schema" "$work/validate" 2>&1)
status=$?
echo "$out" | tail -n 20
[ $status -eq 0 ] || [ $status -eq 2 ] || { echo "xfdf-validate exit $status"; exit 1; }
totals=$(echo "$out" | grep '^xfdf-validate: ') || { echo "no totals"; exit 1; }
exported=$(echo "$totals" | sed -n 's/^xfdf-validate: [0-9]* files, \([0-9]*\) exported.*/\1/p')
valid=$(echo "$totals" | sed -n 's/.*, \([0-9]*\) valid against the schema$/\1/p')
[ -n "$exported" ] && [ "$exported" -gt 0 ] || { echo "nothing exported"; exit 1; }
[ "$exported" = "$valid" ] || { echo "$valid of $exported exports valid"; exit 1; }

out=$("$top/scripts/xfdf-roundtrip" --jobs 4 --export "$export" --merge "$merge" "$work/roundtrip" 2>&1)
status=$?
echo "$out" | grep '^xfdf-roundtrip: '
[ $status -eq 0 ] || [ $status -eq 2 ] || { echo "xfdf-roundtrip exit $status"; exit 1; }
/usr/bin/python3 - "$corpus" "$work/roundtrip/files" <<'PY'
import os, re, sys
import pikepdf
from pikepdf import Name

corpus, files = sys.argv[1], sys.argv[2]
passwords = {}
with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as f:
    head = f.readline().rstrip("\n").split("\t")
    for line in f:
        row = dict(zip(head, line.rstrip("\n").split("\t")))
        passwords[row["file"]] = row.get("password", "")

def kept(pdf):
    """{(page, NM, what): bytes} of the embedded files, default styles and
    rich texts of the named annotations."""
    out = {}
    for page, p in enumerate(pdf.pages):
        for a in p.obj.get("/Annots", []):
            if not isinstance(a, pikepdf.Dictionary) or "/NM" not in a:
                continue
            nm = bytes(a.NM)
            for key in ("/DS", "/RC"):
                if key in a and isinstance(a[key], pikepdf.String):
                    out[(page, nm, key)] = bytes(a[key])
            fs = a.get("/FS")
            if isinstance(fs, pikepdf.Dictionary) and isinstance(fs.get("/EF"), pikepdf.Dictionary):
                stream = fs.EF.get("/F")
                if isinstance(stream, pikepdf.Stream):
                    out[(page, nm, "/FS/EF/F")] = stream.read_bytes()
    return out

def in_tags(markup):
    """White space between a tag's attributes as one space, before its end
    as none."""
    markup = re.sub(rb"<([^>]*)>", lambda m: b"<" + re.sub(rb"\s+", b" ", m.group(1)) + b">", markup)
    return re.sub(rb"\s+(/?)>", rb"\1>", markup)

checked = failed = 0
for name, password in sorted(passwords.items()):
    restored = os.path.join(files, name.replace("/", "_").rsplit(".", 1)[0], "restored.pdf")
    if not os.path.exists(restored):
        continue
    try:
        original = kept(pikepdf.open(os.path.join(corpus, name), password=password))
    except pikepdf.PdfError:
        continue
    back = kept(pikepdf.open(restored))
    for where, data in original.items():
        checked += 1
        got = back.get(where)
        same = got == data or (where[2] == "/RC" and got is not None and in_tags(got) == in_tags(data))
        if not same:
            failed += 1
            print(f"{name} page {where[0]} {where[1]!r} {where[2]}: {data[:80]!r} came back as {(got or b'')[:80]!r}")
print(f"kept: {checked - failed} of {checked} embedded files, default styles and rich texts")
sys.exit(1 if failed or checked == 0 else 0)
PY
