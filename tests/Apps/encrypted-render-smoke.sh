#!/bin/sh
# An example encrypted by qpdf with RC4 (40 and 128 bits) and AES (128 and
# 256 bits) draws, one fresh process per file, the same pixels as the
# unencrypted example: each process opens libcrypto and sets up its ciphers
# when the document first needs them. render-page is compared by its PNG
# bytes; RenderPagesBench (when given) by its pixel digests, the files put in
# a scratch corpus whose manifest holds the password. Skips (77) without
# qpdf; fails instead under CI=true.
#   encrypted-render-smoke.sh SOURCE_DIR RENDER_PAGE [RENDER_PAGES_BENCH]
top=$1 render_page=$2 bench=$3
. "$top/tests/Apps/smoke-prelude.sh"
require_tools qpdf
example="$top/examples/simple-pdf20.pdf"
"$render_page" "$example" 1 72 "$work/plain.png" >/dev/null 2>&1 || { echo "the plain example did not draw"; exit 1; }
mkdir "$work/corpus"
cp "$example" "$work/corpus/plain.pdf"
printf 'file\tsource_repo\tsource_path\tlicence\texercises\tpassword\n' >"$work/corpus/MANIFEST.tsv"
if [ -n "$bench" ]; then
    printf 'plain.pdf\t1\n' >"$work/plain.tsv"
    KZR_CORPUS_DIR="$work/corpus" "$bench" --digests="$work/plain.digests" \
        "$work/plain.tsv" 72 1 >/dev/null 2>&1
    [ -s "$work/plain.digests" ] || { echo "RenderPagesBench wrote no digest for the plain example"; exit 1; }
fi
failed=0
for variant in "40" "128 --use-aes=n" "128 --use-aes=y" "256"; do
    name=$(echo "$variant" | tr -c '0-9a-z\n' '_')
    # shellcheck disable=SC2086
    qpdf --allow-weak-crypto --encrypt user owner $variant -- "$example" "$work/corpus/$name.pdf" || {
        echo "$variant: qpdf did not encrypt"; failed=1; continue; }
    "$render_page" --password user "$work/corpus/$name.pdf" 1 72 "$work/$name.png" >"$work/log" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "$variant: render-page status $status"; cat "$work/log"; failed=1
    elif ! cmp -s "$work/plain.png" "$work/$name.png"; then
        echo "$variant: render-page drew other pixels than for the unencrypted example"; failed=1
    fi
    [ -n "$bench" ] || continue
    printf '%s.pdf\t\t\t\t\tuser\n' "$name" >>"$work/corpus/MANIFEST.tsv"
    printf '%s.pdf\t1\n' "$name" >"$work/$name.tsv"
    sed "s/^plain\\.pdf/$name.pdf/" "$work/plain.digests" >"$work/$name.digests"
    if ! KZR_CORPUS_DIR="$work/corpus" "$bench" --digests="$work/$name.digests" \
            "$work/$name.tsv" 72 1 >"$work/log" 2>&1; then
        echo "$variant: RenderPagesBench did not draw the pixels of the unencrypted example"
        tail -5 "$work/log"; failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "encrypted examples draw like the plain one"
exit "$failed"
