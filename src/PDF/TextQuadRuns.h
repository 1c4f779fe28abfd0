#pragma once
// The characters of a page's text as the markup code needs them: per
// character its UTF-16 unit and its quadrilateral, and an index vector
// giving each character's position in the order a caller counts them.
// CollectQuadRuns turns a range of positions into runs: characters that sit
// next to each other on one line become one run with one quadrilateral, so
// that a highlight over a range gets one box per line piece.
//
// Plain values: nothing here throws except for memory. Quadrilaterals are in
// edge order (Quad.h): p1 to p2 is the writing direction.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Quad.h"

namespace kzr::PDF {

struct PageTextContext {
    std::vector<UInt16> m_units;  // one UTF-16 unit per character
    std::vector<Quad> m_quads;    // one quadrilateral per character
    // Character -> position, -1 for a character without one.
    std::vector<Int32> m_index;
    // Position -> character (-1: none), made from m_index on first use.
    std::vector<Int32> m_inverse;
    bool m_inverse_built = false;
};

// The inverse of the context's index vector: max(index) + 1 entries, entry
// index[i] holding i (a later character wins), -1 for a position no
// character has.
// Built once; later calls answer it as built, also after m_index changes.
const std::vector<Int32>& GetInverseIndex(PageTextContext& context);

struct TextQuadRun {
    Int32 key = 0;
    std::u16string text;
    Quad quad;
};

// Whether the character quadrilateral quad continues the run's quadrilateral
// on its line: in the run's writing frame, the gap between the two along the
// line is at most tolerance and their extents across the line differ at each
// end by at most half the character's height. When it does, run grows to
// cover quad. A run without a writing direction continues nothing.
bool QuadContinuesRun(Quad& run, const Quad& quad, double tolerance) noexcept;

// Appends to runs the characters that inverse[start] to
// inverse[start + count - 1] name, in that order: a character continues the
// last run when the run has the same key and QuadContinuesRun accepts it
// with 2.5 times the length of the character's first edge, else it starts
// a new run. Positions naming no character are skipped. Answers the
// position after the range, cut to the inverse index's length; 0 without a
// context or characters; start + count, with nothing appended, for a count
// of 0 or less.
Int64 CollectQuadRuns(PageTextContext* context, Int32 key, Int64 start, Int64 count,
                      std::vector<TextQuadRun>& runs);

}  // namespace kzr::PDF
