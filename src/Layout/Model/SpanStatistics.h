#pragma once
// What a line holds, counted span by span as a working text run places its
// spans: words, white-space positions between them, the width of the white
// space at the current end of the line and of all white space on it. The
// line builder owns the line-end record, hands it to the runs it places and
// reads the counts back.
//
// Counts and widths saturate: a line of untrusted text cannot wrap them.
#include "Common/Types.h"
#include "FontSupport/ShapedGlyph.h"

namespace kzr::Layout {

class iTextStyle;

struct LineEndRecord {
    bool m_east_asian = false;      // the line breaks East-Asian text
    Int32 m_gap_total = 0;          // pending gaps taken over by words
    Int32 m_word_count = 0;         // spans other than spaces
    Int32 m_inner_gap_total = 0;    // without the gap before the first word
    Int32 m_pending_gap = 0;        // white-space positions since the last word
    Int32 m_trailing_width = 0;     // 1/40 pt of white space since the last word
    Int32 m_space_width_total = 0;  // 1/40 pt of all white space counted
    bool m_word_seen = false;
    bool m_collecting = false;
    bool m_suspended = false;
    bool m_fit_mark = false;
};

// The advances of the spaces that end the glyphs (U+0020, U+F020, U+2002,
// U+2003) times the X scaling, rounded to nearest, ties to even.
Int32 TrailingSpaceWidth(const FT::ShapedGlyph* glyphs, UInt32 count, double x_scaling);
Int32 TrailingSpaceWidth(const FT::ShapedGlyph* glyphs, UInt32 count, const iTextStyle& style);

// One placed span of `kind` (the break kinds of working runs, spaces 0 to
// closing punctuation 7) and `bytes` of text.
void AddSpanStatistics(LineEndRecord& counts, UInt32 kind, UInt32 bytes, const FT::ShapedGlyph* glyphs,
                       UInt32 count, double x_scaling);
void AddSpanStatistics(LineEndRecord& counts, UInt32 kind, UInt32 bytes, const FT::ShapedGlyph* glyphs,
                       UInt32 count, const iTextStyle& style);

}  // namespace kzr::Layout
