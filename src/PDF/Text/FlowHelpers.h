#pragma once
// Small operations shared by the flow stages: re-joining the lines that a
// right-to-left page split into pieces, the two reading-order steps of the
// flow conversion (the block a flow starts with, the next block down a
// column) and the move of glyphs between the two word fragments at the
// junction of two runs.
//
// The reading-order steps are templates over a block sequence so that the
// geometric order (EmitFlowOrder.cpp) walks its remaining blocks through an
// index with the same rules. A sequence provides:
//   Position                      a position type
//   Position End()                past the last block
//   bool IsEnd(Position)
//   Position Next(Position)       the following position
//   Block& At(Position)
//   Position Start(double top)    the first position of a column step
//   Position After(Position, double top)
// Start and After may pass over blocks whose y1 is at or above top; top is
// +infinity when every block must be visited.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <list>
#include <vector>

#include "PDF/Text/Block.h"
#include "PDF/Text/RunJoin.h"

namespace kzr::PDF {

namespace flow_steps {

inline bool IsZone(const Block& block) noexcept { return dynamic_cast<const ZonedBlock*>(&block) != nullptr; }

// The block a flow starts with among first and the blocks after it: the
// leftmost of those that overlap first vertically. zone_sizes_zero counts
// the sizes of zoned blocks as 0 in the margin.
template <class Seq>
typename Seq::Position RowStartFrom(const Seq& seq, typename Seq::Position first, bool zone_sizes_zero) {
    typename Seq::Position start = first;
    if (seq.IsEnd(first)) return start;
    for (typename Seq::Position p = seq.Next(first); !seq.IsEnd(p); p = seq.Next(p)) {
        const Block& s = seq.At(start);
        const Block& n = seq.At(p);
        if (IntervalGap(s.m_rect.y1, s.m_rect.y2, n.m_rect.y1, n.m_rect.y2) > 0.0) return start;
        if (n.m_rect.x2 <= s.m_rect.x1) {
            start = p;
            continue;
        }
        const bool s_zone = IsZone(s);
        const bool n_zone = IsZone(n);
        if (s_zone || n_zone) {
            const double overlap = std::min(s.m_rect.x2, n.m_rect.x2) - std::max(s.m_rect.x1, n.m_rect.x1);
            const double narrower = std::min(s.m_rect.x2 - s.m_rect.x1, n.m_rect.x2 - n.m_rect.x1);
            if (overlap > 0.0 && overlap > 0.2 * narrower) continue;
        }
        const double s_size = (zone_sizes_zero && s_zone) ? 0.0 : s.m_size;
        const double n_size = (zone_sizes_zero && n_zone) ? 0.0 : n.m_size;
        const double margin = std::min(0.3 * s_size, 0.3 * n_size);
        if (std::fabs(n.m_rect.x1 - s.m_rect.x1) > margin && std::fabs(n.m_rect.x2 - s.m_rect.x2) > margin &&
            n.m_rect.x1 < s.m_rect.x1)
            start = p;
    }
    return start;
}

// The next block below current within [lo, hi], or an end position.
// stack_reaches(x) tells whether a block of the caller's column stack has
// x1 < x.
template <class Seq, class StackReaches>
typename Seq::Position NextInColumnFrom(const Seq& seq, const Block& current, double lo, double hi,
                                        const StackReaches& stack_reaches) {
    const bool b_zone = IsZone(current);
    // From a block that is not a zone, one that starts at or above its top
    // can neither end the walk nor be taken, so the sequence may skip it.
    const double top = b_zone ? std::numeric_limits<double>::infinity() : current.m_rect.y2;
    typename Seq::Position p = seq.Start(top);
    for (; !seq.IsEnd(p); p = seq.After(p, top)) {
        const Block& n = seq.At(p);
        // N's kind matters only from a zone; the check is left out of the
        // walk over the blocks above otherwise.
        const double limit = 4.0 * (b_zone ? (IsZone(n) ? 0.0 : n.m_size) : current.m_size);
        if (n.m_rect.y2 + limit < current.m_rect.y1) return seq.End();
        if (!(n.m_rect.y1 < current.m_rect.y2)) continue;
        if (lo <= n.m_rect.x1 && n.m_rect.x2 <= hi) return RowStartFrom(seq, p, true);
        if (n.m_rect.x1 <= current.m_rect.x2 && current.m_rect.x2 < n.m_rect.x2 && stack_reaches(n.m_rect.x2))
            return seq.End();
    }
    return seq.End();
}

}  // namespace flow_steps

// The block with which a flow starts: of the first block and those after it
// that overlap it vertically, the leftmost (blocks in top-to-bottom order).
// The end for an empty list.
std::list<Block*>::const_iterator FindRowStart(const std::list<Block*>& blocks);

// The next block below current whose rectangle lies in the column [lo, hi]
// (the start of its row), or blocks.end() when the column ends there. stack
// holds the blocks of the caller's column stack.
std::list<Block*>::const_iterator FindNextInColumn(const std::list<Block*>& blocks, const Block& current, double lo,
                                                   double hi, const std::vector<const Block*>& stack);

// With layout's flags, joins line other to the line at position of para:
// other continues it on the right (its runs move to the line; other, left
// empty, goes to discard) or precedes it (other joins para just before the
// line and takes the line's runs; the emptied line is freed and position
// moves to the line after other). True when they joined; the caller then
// takes other out of the layout or paragraph it was in, without freeing it.
bool MergeLineIntoParagraphLine(const TextLayout& layout, std::list<TLine*>::iterator& position, TLine& other,
                                TPara& para, BlockPtr& discard);

// On the upright layout of a mirrored page, joins the lines and paragraph
// lines that continue or precede a line of a full-width paragraph into it,
// until no more join or such a paragraph is down to one line. Each line
// tried against a paragraph line is a step; past kMaxSplitLineSteps
// (TextLimits.h) the lines stay as joined so far, with one warning.
void MergeSplitLines(TextLayout& layout);
// The same with a step budget of its own (tests).
void MergeSplitLines(TextLayout& layout, UInt64 max_steps);

// Moves the glyphs of source (the first fragment of the right run) that lie
// between two neighbouring glyphs of target (the last fragment of the left
// run) into target between them. The number of glyphs moved.
std::size_t TransferJunctionGlyphs(WordFrag& target, WordFrag& source);

}  // namespace kzr::PDF
