#pragma once
// What a line holds, counted span by span as a working text run places its
// spans: words, white-space positions between them, the width of the white
// space at the current end of the line and of all white space on it. The
// line builder owns the line-end record, hands it to the runs it places and
// reads the counts back.
//
// Counts and widths saturate: a line of untrusted text cannot wrap them.
#include <cstdint>

#include "Common/Types.h"
#include "FontSupport/ShapedGlyph.h"

namespace kzr::Layout {

class iTextStyle;

// The line's break memory: the hyphenated break the first pass over a line
// chose (its glyph count and where in the run's text the part ended), given
// again when the same line is laid once more: with the gaps of a justified
// line spread, the part may fit whole; laid in visual order, the pieces are
// placed whole. The place is the address of the byte the part ends at in the
// text buffer the run shares with its continuations and pieces; it is only
// compared, and only with the pass that recorded it.
struct LineBreakMemory {
    bool exists = false;     // a line builder keeps one for this line
    bool replaying = false;  // the line is laid again: the recorded break holds
    Int32 glyphs = 0;        // glyphs before the hyphen; 0: no hyphenated break
    std::uintptr_t end = 0;  // where the part ended

    void Record(const char* part_end, Int32 count) {
        if (!exists || replaying) return;
        end = reinterpret_cast<std::uintptr_t>(part_end);
        glyphs = count;
    }
    // Whether the recorded break ends the span that ends at `span_end`.
    bool Replays(const char* span_end) const {
        return exists && replaying && glyphs > 0 && reinterpret_cast<std::uintptr_t>(span_end) == end;
    }
};

struct LineEndRecord {
    LineBreakMemory m_breaks;
    // Where along the line axis the paragraph's lines start (the cursor tab
    // stops count from), when a line builder gives it.
    bool m_has_stop_origin = false;
    Int32 m_stop_origin = 0;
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
