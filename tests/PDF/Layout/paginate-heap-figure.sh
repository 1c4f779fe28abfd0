#!/bin/sh
# Peak heap of flow-render --paginate on plain text of 1,000 pages against
# 100 pages, by heaptrack: the pagination keeps no page it has finished, so
# ten times the pages may take at most 1.5 times the heap. Meant for a
# release build (sanitizers replace the allocator heaptrack follows).
#   paginate-heap-figure.sh FLOW_RENDER
# Exit 0 when the ratio holds, 1 otherwise, 77 when heaptrack is missing
# (1 under CI=true).
tool=$1
for t in heaptrack heaptrack_print; do
    command -v "$t" >/dev/null 2>&1 || { echo "missing: $t" >&2; [ "$CI" = true ] && exit 1; exit 77; }
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# 300 x 200 pt pages with 20 pt margins hold two paragraphs of 40 words.
paragraphs() {
    i=0
    while [ $i -lt "$1" ]; do
        echo "words of paragraph $i in plain text that fill a few lines each of the small page and so take up half a page of the" \
             "layout of plain paragraphs which breaks lines at the width and pages at the bottom for ever and ever more"
        i=$((i + 1))
    done
}
peak() {
    paragraphs "$1" >in.txt
    heaptrack -o "heap$1" "$tool" --paginate --rich-text --default-style 'font-family: Liberation Serif; font-size: 11pt' \
        --page-size 300 200 --margins 20 20 20 20 -o "out$1.pdf" in.txt >/dev/null 2>&1 || return 1
    pages=$(pdfinfo "out$1.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    bytes=$(heaptrack_print -f heap$1.* 2>/dev/null | sed -n 's/^peak heap memory consumption: *//p')
    echo "$pages pages: peak heap $bytes"
}
small=$(peak 200) || { echo "run failed"; exit 1; }
large=$(peak 2000) || { echo "run failed"; exit 1; }
echo "$small"
echo "$large"
to_bytes() {
    echo "$1" | sed 's/.*peak heap //' | awk '{ v = $1; u = substr(v, length(v)); n = v + 0;
        if (u == "K") n *= 1e3; else if (u == "M") n *= 1e6; else if (u == "G") n *= 1e9; printf "%d\n", n }'
}
a=$(to_bytes "$small")
b=$(to_bytes "$large")
awk -v a="$a" -v b="$b" 'BEGIN { r = b / a; printf "ratio %.2f (at most 1.50)\n", r; exit !(r <= 1.5) }'
