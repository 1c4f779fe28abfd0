#!/usr/bin/env bash
# Writes corpus-qpdf-check.tsv: the exit status of `qpdf --check` (0 clean,
# 3 warnings, 2 errors or not opened) for every file of the corpus MANIFEST,
# with the manifest's password. CorpusOpenTest requires every file that qpdf
# opens (0 or 3) to open in our reader too.
#   tests/data/SDF/corpus-qpdf-check.sh [corpus-dir]
set -euo pipefail
# The corpus: as given, else KZR_CORPUS_DIR, else shared/corpus beside the checkout.
corpus=${1:-${KZR_CORPUS_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)/../shared/corpus}}
out=$(cd "$(dirname "$0")" && pwd)/corpus-qpdf-check.tsv
{
  echo "# qpdf --check exit status per corpus file; written by corpus-qpdf-check.sh ($(qpdf --version | head -1))"
  # Columns 1 and 6: file and password (awk keeps empty fields, read would not).
  tail -n +2 "$corpus/MANIFEST.tsv" | awk -F'\t' '{print $1 "\t" $6}' |
  while IFS= read -r row; do
    file=${row%%$'\t'*}
    password=${row#*$'\t'}
    status=0
    (cd "$corpus" && timeout 60 qpdf --check --password="$password" "$file" >/dev/null 2>&1) || status=$?
    printf '%s\t%s\n' "$status" "$file"
  done
} > "$out"
