#pragma once
// How much of a text run goes on the current line: the whole span, a prefix
// ending at a break opportunity or a hyphenation point (a hyphen is added),
// or nothing. The placer is also the plain line service a run uses when no
// line builder stands behind it (measuring, tests): no spacing queue, text
// written straight into the run's result block.
#include <string>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/RunPlacementState.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class iContentHandler;

// Placement flags of an axis that the run placer reads.
enum RunAxisFlags : UInt32 {
    e_run_no_wrap = 0x20000000,           // the whole run always goes on the line
    e_run_no_hyphenation = 0x40000000,
    e_run_first_opportunity = 0x1000000,  // with the second: break at the first
    e_run_first_opportunity2 = 0x80000000,// opportunity, even overflowing
    e_run_cut_anywhere = 0x4000000,       // a word may be cut after any character
    e_run_exception = 0x10000000,
};
// The result flag asking the line to break at the first opportunity.
constexpr UInt32 kRunBreakAtFirstOpportunity = 2048;

// What a break inside a run decided: glyphs and their bytes on this line.
struct RunBreak {
    UInt32 bytes = 0;
    UInt32 glyphs = 0;
    bool hyphen = false;
};

// The input of FindBreakInRun beside the shaped glyphs.
struct RunBreakQuery {
    std::string_view text;           // the range's text (a view into the run's)
    UInt32 span_kind = 2;            // 0 spaces, 1 word and space, 2 word, 3 part (7: closing punctuation)
    Int32 remaining = 0;             // what is left of the line
    UInt32 min_bytes = 0xFFFFFFFFu;  // a cut inside a word needs at least this many bytes
    bool allow_overflow = false;     // at least one character goes on the line
    bool last_piece = false;
};

// The leading part of a text that continues the word before it: up to a
// CJK break opportunity (then stopped_at_cjk_break) or to the first
// character that ends a word (a space or break; a hyphen is kept).
struct WordContinuation {
    UInt32 bytes = 0;
    bool stopped_at_cjk_break = false;
};
WordContinuation ContinueWord(std::string_view text);

// The current face as the output names it: its request, the line metrics
// (ascent, descent, line gap) and the face, kept alive for the output.
void EmitCurrentFont(PaginationContext& context, iContentHandler& handler);

// The text state a run's style writes before its glyphs.
TextState TextStateFromStyle(const iTextStyle& style, UInt32 line_direction);

class TextRunPlacer : public iRunLineServices {
public:
    TextRunPlacer() = default;

    // iRunLineServices
    bool PlaceSpan(MutableTextRun& run, PaginationContext& context, ResultBox& result) override;
    Int32 NextQueuedSpacing() override;
    void UpdateLineMetrics(MutableTextRun&, PaginationContext&) override {}
    bool EmitPlacedText(MutableTextRun& run, PaginationContext& context, ResultBox& result) override;
    void SetTextState(MutableTextRun& run, PaginationContext& context, ResultBox& result,
                      const iTextStyle& style) override;
    void RestoreTextState(PaginationContext&, ResultBox&) override {}
    void DrawEllipsis(MutableTextRun& run, PaginationContext& context, ResultBox& result) override;
    bool MayOverflow(MutableTextRun& run, PaginationContext& context) override;

    // The width of the text that continues the run's word in the following
    // runs and fields (at most 41 elements), left in the look-ahead buffers.
    Int32 MeasureLookAhead(MutableTextRun& run, std::string_view text, bool& stopped_at_cjk_break,
                           PaginationContext& context);
    // Whether the shaped run with its look-ahead fits; may choose a pending
    // hyphenation point inside the look-ahead or ask for a first-opportunity
    // break.
    void CheckRunAgainstLine(MutableTextRun& run, const ShapedText& shaped, Int32 look_ahead,
                             bool stopped_at_cjk_break, PaginationContext& context, ResultBox& result,
                             bool& does_not_fit, bool& has_cjk_break);
    RunBreak FindBreakInRun(MutableTextRun& run, const GlyphRecord* glyphs, UInt32 count,
                            const RunBreakQuery& query, PaginationContext& context);
    // Places the span under the run's cursor (its text, or the shaped
    // remainder of a split); true when all of it went on the line.
    bool PlaceTextRunPart(MutableTextRun& run, PaginationContext& context, ResultBox& result);

    // The hyphenation points of a text for the run's style and paragraph.
    std::vector<Int32> HyphenationPointsFor(MutableTextRun& run, PaginationContext& context, std::string_view text);

    // The queued spacing amounts still to give, first first (none: 0).
    std::vector<Int32>* m_queue = nullptr;
    bool m_no_wrap = false;
    bool m_measure_only = false;
    std::string m_look_text;
    std::vector<GlyphRecord> m_look_glyphs;
    // The span's own glyphs while the look-ahead shapes the runs after it.
    std::vector<GlyphRecord> m_span_glyphs;
    std::vector<GlyphRecord> m_span_last_shaping;
};

}  // namespace kzr::Layout
