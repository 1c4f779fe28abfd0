/*
 * Updates a line's counts one placed span at a time, in line order. White space waits as a pending
 * gap until a word span moves it into the totals, so space after the last word stays out of the
 * gap totals.
 */
#include "Layout/Model/SpanStatistics.h"

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

bool IsTrailingSpaceCode(UInt32 code) { return code == 0x20 || code == 0xF020 || code == 0x2002 || code == 0x2003; }

Int32 SpanAdd(Int32 a, Int64 b) { return SaturateToInt32(Int64(a) + b); }

}  // namespace

Int32 TrailingSpaceWidth(const FT::ShapedGlyph* glyphs, UInt32 count, double x_scaling) {
    if (!glyphs) return 0;
    Int64 sum = 0;
    // Walks back from the last glyph to the first non-space. Advances are summed unscaled so that
    // rounding happens once: three of 5 at scaling 0.5 give 7.5, hence 8, not 2 + 2 + 2.
    for (UInt32 i = count; i > 0 && IsTrailingSpaceCode(glyphs[i - 1].codepoint); --i) sum += glyphs[i - 1].advance;
    return RoundHalfEvenSaturated(double(sum) * x_scaling);
}

Int32 TrailingSpaceWidth(const FT::ShapedGlyph* glyphs, UInt32 count, const iTextStyle& style) {
    return TrailingSpaceWidth(glyphs, count, style.GetXScaling());
}

void AddSpanStatistics(LineEndRecord& counts, UInt32 kind, UInt32 bytes, const FT::ShapedGlyph* glyphs,
                       UInt32 count, double x_scaling) {
    if (kind == 0) {
        counts.m_pending_gap = SpanAdd(counts.m_pending_gap, bytes);
        const Int32 w = TrailingSpaceWidth(glyphs, count, x_scaling);
        counts.m_trailing_width = SpanAdd(counts.m_trailing_width, w);
        counts.m_space_width_total = SpanAdd(counts.m_space_width_total, w);
        return;
    }
    counts.m_word_count = SpanAdd(counts.m_word_count, 1);
    counts.m_gap_total = SpanAdd(counts.m_gap_total, counts.m_pending_gap);
    // Tested before the flag is set, which leaves out the gap ahead of the first word: two plain
    // spaces, a word with its space and another word give a gap total of 3 but an inner total of
    // 1.
    if (counts.m_word_seen) counts.m_inner_gap_total = SpanAdd(counts.m_inner_gap_total, counts.m_pending_gap);
    counts.m_word_seen = true;
    if (kind == 1) {
        counts.m_pending_gap = 1;
        const Int32 w = TrailingSpaceWidth(glyphs, count, x_scaling);
        // Assigned, not added: white space before this word no longer ends the line.
        counts.m_trailing_width = w;
        counts.m_space_width_total = SpanAdd(counts.m_space_width_total, w);
        return;
    }
    counts.m_trailing_width = 0;
    counts.m_pending_gap = (kind >= 5 && kind <= 7) ? 1 : 0;
}

void AddSpanStatistics(LineEndRecord& counts, UInt32 kind, UInt32 bytes, const FT::ShapedGlyph* glyphs,
                       UInt32 count, const iTextStyle& style) {
    AddSpanStatistics(counts, kind, bytes, glyphs, count, style.GetXScaling());
}

}  // namespace kzr::Layout
