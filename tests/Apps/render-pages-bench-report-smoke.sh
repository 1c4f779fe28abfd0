#!/bin/sh
# RenderPagesBench writes its one run as bench-render-pages reads it: the
# JSON holds the counters of the pages drawn, of those that failed (a page
# past the end, a file that is missing) and of the pages drawn otherwise than
# the reference digests say; a password is taken from the manifest's sixth field
# for the listed file only, so a wrong one fails that file's pages. The
# table has the same counters; an unknown option is refused. Skips (77)
# without python3 or qpdf; fails instead under CI=true.
#   render-pages-bench-report-smoke.sh SOURCE_DIR RENDER_PAGES_BENCH
top=$1 bench=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools python3 qpdf
mkdir "$work/corpus"
cp "$top/examples/simple-pdf20.pdf" "$work/corpus/plain.pdf"
qpdf --encrypt user owner 256 -- "$top/examples/simple-pdf20.pdf" "$work/corpus/locked.pdf" || {
    echo "qpdf did not encrypt"; exit 1; }
cp "$work/corpus/locked.pdf" "$work/corpus/wrong.pdf"
{
    printf 'file\tsource_repo\tsource_path\tlicence\texercises\tpassword\tpages\n'
    printf 'plain.pdf\t\t\t\t\t\t1\n'
    printf 'locked.pdf\t\t\t\t\tuser\t1\n'
    printf 'wrong.pdf\t\t\t\t\tnot-it\t1\n'
    printf 'unlisted.pdf\t\t\t\t\tuser\t1\n'
} >"$work/corpus/MANIFEST.tsv"
printf 'plain.pdf\t1\nplain.pdf\t2\nlocked.pdf\t1\nwrong.pdf\t1\nmissing.pdf\t1\n' >"$work/list.tsv"
export KZR_CORPUS_DIR="$work/corpus"
# The plain page's own digest, and a wrong one for the same page of the
# encrypted copy.
printf 'plain.pdf\t1\n' >"$work/plain.tsv"
"$bench" --digests="$work/plain-digests.tsv" "$work/plain.tsv" 36 1 >/dev/null 2>&1
grep -q '^plain.pdf	1	' "$work/plain-digests.tsv" || { echo "no digest written for the plain page"; exit 1; }
{ cat "$work/plain-digests.tsv"; printf 'locked.pdf\t1\t0\n'; } >"$work/digests.tsv"
"$bench" --benchmark_format=json --benchmark_min_time=0.01 --digests="$work/digests.tsv" \
    "$work/list.tsv" 36 1 >"$work/out.json" 2>"$work/err"
echo "json status $?"
python3 - "$work/out.json" <<'PY' || exit 1
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
print("pages %d failed %d mismatched %d" % (run["pages"], run["failed"], run["mismatched"]))
print("timed" if run["real_time"] > 0 and run["pages_per_second"] > 0 and run["time_unit"] == "ms" else "untimed")
PY
"$bench" "$work/list.tsv" 36 1 2>/dev/null | grep -o 'failed=[0-9]* .* pages=[0-9]*'
"$bench" --benchmark_repetitions=3 "$work/list.tsv" 36 1 2>/dev/null
echo "unknown option status $?"
