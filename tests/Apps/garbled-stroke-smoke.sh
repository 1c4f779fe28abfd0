#!/bin/sh
# A stroke whose path has a second sub-path of thousands of curves well off
# the page draws the same pixels as the stroke without it (its curves are
# cut to chords before the outline is made), and the garbled and dashed
# pages of the same fixture draw at all.
#   garbled-stroke-smoke.sh SOURCE_DIR RENDER_PAGE
top=$1 render_page=$2
. "$top/tests/Apps/smoke-prelude.sh"
require_tools python3
python3 "$top/tests/data/garbled-stroke/make_garbled_stroke.py" "$work" || { echo "no fixture"; exit 1; }
failed=0
for name in intact far garbled dashed-garbled; do
    "$render_page" "$work/$name-stroke.pdf" 1 72 "$work/$name.png" >"$work/log" 2>&1 || {
        echo "$name: render-page failed"; cat "$work/log"; failed=1; }
done
cmp -s "$work/intact.png" "$work/far.png" || { echo "the far curves changed the page"; failed=1; }
[ "$failed" -eq 0 ] && echo "far curves draw nothing; garbled strokes draw"
exit "$failed"
