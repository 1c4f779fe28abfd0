#!/usr/bin/env bash
# Writes the reference tables of CorpusPagesTest from the corpus MANIFEST:
#   corpus-pages.tsv: file, `qpdf --show-npages` (empty when qpdf cannot
#     open the file), poppler's `pdfinfo` Pages (empty when it cannot);
#   corpus-boxes.tsv: for the files tagged page:rotate or page:mixed-sizes,
#     one row per page with the rotation and the five boxes that
#     `pdfinfo -box -f 1 -l N` prints (degrees; x1 y1 x2 y2 each).
# Each tool gets the file's password (poppler its ref_password when given;
# "hex:" is raw bytes).
#   tests/data/PDF/corpus-pages.sh [corpus-dir]
set -euo pipefail
# The corpus: as given, else KZR_CORPUS_DIR, else shared/corpus beside the checkout.
corpus=${1:-${KZR_CORPUS_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)/../shared/corpus}}
here=$(cd "$(dirname "$0")" && pwd)
pages_out=$here/corpus-pages.tsv
boxes_out=$here/corpus-boxes.tsv

poppler_password() {
  local pw=$1
  if [[ $pw == hex:* ]]; then printf "$(echo "${pw#hex:}" | sed 's/../\\x&/g')"; else printf '%s' "$pw"; fi
}

{
  echo "# file, qpdf --show-npages, pdfinfo Pages; written by corpus-pages.sh ($(qpdf --version | head -1); $(pdfinfo -v 2>&1 | head -1))"
  tail -n +2 "$corpus/MANIFEST.tsv" | awk -F'\t' '{print $1 "\t" $6 "\t" $7}' |
  while IFS=$'\t' read -r file password ref_password; do
    [ -n "$ref_password" ] || ref_password=$password
    pw=$(poppler_password "$ref_password")
    qpdf_pages=$(cd "$corpus" && timeout 60 qpdf --show-npages --password="$password" "$file" 2>/dev/null || true)
    [[ $qpdf_pages =~ ^[0-9]+$ ]] || qpdf_pages=
    pdfinfo_pages=$(cd "$corpus" && timeout 60 pdfinfo -upw "$pw" "$file" 2>/dev/null | awk '/^Pages:/ {print $2}' || true)
    [[ $pdfinfo_pages =~ ^[0-9]+$ ]] || pdfinfo_pages=
    printf '%s\t%s\t%s\n' "$file" "$qpdf_pages" "$pdfinfo_pages"
  done
} > "$pages_out"

{
  echo "# file, page, rotation, MediaBox, CropBox, BleedBox, TrimBox, ArtBox as pdfinfo -box prints them; written by corpus-pages.sh ($(pdfinfo -v 2>&1 | head -1))"
  tail -n +2 "$corpus/MANIFEST.tsv" | awk -F'\t' '$8 ~ /page:(rotate|mixed-sizes)/ {print $1 "\t" $6 "\t" $7}' |
  while IFS=$'\t' read -r file password ref_password; do
    [ -n "$ref_password" ] || ref_password=$password
    pw=$(poppler_password "$ref_password")
    n=$(cd "$corpus" && pdfinfo -upw "$pw" "$file" 2>/dev/null | awk '/^Pages:/ {print $2}')
    (cd "$corpus" && pdfinfo -upw "$pw" -box -f 1 -l "$n" "$file" 2>/dev/null) | awk -v file="$file" '
      $1 == "Page" && $3 == "rot:" { rot[$2] = $4; if (!($2 in seen)) { seen[$2] = 1; order[++count] = $2 } }
      $1 == "Page" && $3 ~ /Box:$/ { box[$2, $3] = $4 " " $5 " " $6 " " $7 }
      END {
        for (i = 1; i <= count; ++i) {
          p = order[i]
          printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", file, p, rot[p], box[p, "MediaBox:"], box[p, "CropBox:"],
                 box[p, "BleedBox:"], box[p, "TrimBox:"], box[p, "ArtBox:"]
        }
      }'
  done
} > "$boxes_out"
