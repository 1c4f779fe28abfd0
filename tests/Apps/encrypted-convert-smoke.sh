#!/bin/sh
# An example encrypted by qpdf with RC4 (40 and 128 bits) and AES (128 and
# 256 bits) converts, one fresh process per file, to the same page as the
# unencrypted example (font part names aside, which follow the file's bytes):
# each process sets up its ciphers and digests when the document first
# needs them. Skips (77) without qpdf or unzip; fails instead under CI=true.
#   encrypted-convert-smoke.sh SOURCE_DIR TESSELINK
top=$1 tesselink=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf unzip
example="$top/examples/simple-pdf20.pdf"
page() {
    unzip -p "$1" Documents/1/Pages/1.fpage |
        sed 's/[0-9a-f]\{8\}-[0-9a-f]\{4\}-[0-9a-f]\{4\}-[0-9a-f]\{4\}-[0-9a-f]\{12\}/FONT/g'
}
"$tesselink" -o "$work/plain" "$example" >/dev/null || { echo "the plain example did not convert"; exit 1; }
page "$work/plain/simple-pdf20.xps" >"$work/plain.fpage"
grep -q "Glyphs" "$work/plain.fpage" || { echo "the plain page has no text"; exit 1; }
failed=0
for variant in "40" "128 --use-aes=n" "128 --use-aes=y" "256"; do
    name=$(echo "$variant" | tr -c '0-9a-z\n' '_')
    # shellcheck disable=SC2086
    qpdf --allow-weak-crypto --encrypt user owner $variant -- "$example" "$work/$name.pdf" || {
        echo "$variant: qpdf did not encrypt"; failed=1; continue; }
    "$tesselink" --pass user -o "$work/out" "$work/$name.pdf" >"$work/log" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "$variant: status $status"; cat "$work/log"; failed=1; continue
    fi
    page "$work/out/$name.xps" >"$work/$name.fpage"
    if ! cmp -s "$work/plain.fpage" "$work/$name.fpage"; then
        echo "$variant: the page differs from the unencrypted one"
        diff "$work/plain.fpage" "$work/$name.fpage" | head -5
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "encrypted examples convert like the plain one"
exit "$failed"
