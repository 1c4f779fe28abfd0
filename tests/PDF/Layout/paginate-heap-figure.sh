#!/bin/sh
# Peak heap of a pagination of 1,000 pages against 100, by heaptrack.
#   paginate-heap-figure.sh PAGINATE_BENCH [FLOW_RENDER]
# The pagination alone: PaginateBench's BM_PaginateWithoutOutput lays out
# the first 100 or 1,000 pages of the same document for a handler that
# keeps nothing; the pagination keeps no page it has finished, so the ratio
# must be at most 1.5. With FLOW_RENDER, the PDF road as well (flow-render
# --paginate on plain text of about 100 and 1,000 pages of 300 x 200 pt):
# reported, not judged, since the new document holds every page until it
# is saved. Meant for a release build (sanitizers replace the allocator
# heaptrack follows).
# Exit 0 when the ratio holds, 1 otherwise, 77 when heaptrack is missing
# (1 under CI=true).
bench=$1
tool=$2
for t in heaptrack heaptrack_print; do
    command -v "$t" >/dev/null 2>&1 || { echo "missing: $t" >&2; [ "$CI" = true ] && exit 1; exit 77; }
done
[ -x "$bench" ] || { echo "usage: paginate-heap-figure.sh PAGINATE_BENCH [FLOW_RENDER]" >&2; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
peak_of() {
    heaptrack_print -f "$1".* 2>/dev/null | sed -n 's/^peak heap memory consumption: *//p'
}
to_bytes() {
    echo "$1" | awk '{ v = $1; u = substr(v, length(v)); n = v + 0;
        if (u == "K") n *= 1e3; else if (u == "M") n *= 1e6; else if (u == "G") n *= 1e9; printf "%d\n", n }'
}
for n in 100 1000; do
    heaptrack -o "bench$n" "$bench" --benchmark_filter="BM_PaginateWithoutOutput/$n/" >"run$n.txt" 2>&1 ||
        { echo "bench run failed"; exit 1; }
    pages=$(sed -n 's/.* pages=\([0-9]*\) .*/\1/p' "run$n.txt")
    eval "peak$n=\$(peak_of bench$n)"
    eval "echo \"pagination, $pages pages: peak heap \$peak$n\""
done
a=$(to_bytes "$peak100")
b=$(to_bytes "$peak1000")
if [ -n "$tool" ]; then
    # 300 x 200 pt pages with 20 pt margins hold two paragraphs of 40 words.
    for n in 200 2000; do
        i=0
        while [ $i -lt $n ]; do
            echo "words of paragraph $i in plain text that fill a few lines each of the small page and so take up half" \
                 "a page of the layout of plain paragraphs which breaks lines at the width and pages at the bottom"
            i=$((i + 1))
        done >"in$n.txt"
        heaptrack -o "pdf$n" "$tool" --paginate --rich-text --default-style 'font-family: Liberation Serif; font-size: 11pt' \
            --page-size 300 200 --margins 20 20 20 20 -o "out$n.pdf" "in$n.txt" >/dev/null 2>&1 || { echo "run failed"; exit 1; }
        pages=$(pdfinfo "out$n.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
        echo "PDF road, $pages pages: peak heap $(peak_of pdf$n)"
    done
fi
awk -v a="$a" -v b="$b" 'BEGIN { if (a <= 0 || b <= 0) { print "no peak read"; exit 1 } r = b / a; printf "pagination ratio %.2f (at most 1.50)\n", r; exit !(r <= 1.5) }'
