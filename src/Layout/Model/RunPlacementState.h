#pragma once
// Where a working text run may break and which way its text runs: the break
// spans, computed once per shared buffer and locally at the run's edges, and
// the glyphs the run placed on the current line.
#include <string_view>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "FontSupport/ShapedGlyph.h"
#include "Layout/Model/Direction.h"
#include "Layout/Model/RunTextBuffer.h"

namespace kzr::Layout {

using GlyphRecord = FT::ShapedGlyph;

// Unit vectors of the line directions: (-1,0), (0,-1), (1,0), (0,1).
// (Direction.h: eLeftDir, eUpDir, eRightDir, eDownDir.)
inline Int32 DirectionX(UInt32 d) noexcept { return d == eLeftDir ? -1 : d == eRightDir ? 1 : 0; }
inline Int32 DirectionY(UInt32 d) noexcept { return d == eUpDir ? -1 : d == eDownDir ? 1 : 0; }

struct SegmentRules {
    bool hyphen_rule = false;  // hyphens do not break (they stay in words)
    bool east_asian = false;   // East-Asian punctuation classes
};

// The segment at the start of a non-empty text. A byte that does not decode
// is a one-byte word of its own, so a walk over any bytes always advances.
TextSpan NextSegment(std::string_view text, SegmentRules rules);

// Cuts the whole text into segments (starts relative to the text).
std::vector<TextSpan> SegmentText(std::string_view text, SegmentRules rules);

// Line-start and line-end tests of East-Asian breaking.
bool MayBeginLine(UInt32 code_point);
bool MayEndLine(UInt32 code_point);

class RunPlacementState {
public:
    enum SpanState : UInt8 { e_spans_none = 0, e_spans_own = 1, e_spans_shared = 2 };

    RunPlacementState();

    // The run's text: a view into the shared buffer.
    void SetText(RunTextBufferRef buffer, std::string_view text);
    std::string_view Text() const noexcept { return m_text; }
    const RunTextBufferRef& Buffer() const noexcept { return m_buffer; }

    SegmentRules Rules() const noexcept { return {m_hyphen_rule, m_east_asian}; }
    void SetHyphenRule(bool on) noexcept { m_hyphen_rule = on; }
    void SetEastAsian(bool on) noexcept { m_east_asian = on; }
    bool EastAsian() const noexcept { return m_east_asian; }
    void SetReversed(bool on) noexcept { m_reversed = on; }
    bool Reversed() const noexcept { return m_reversed; }
    void ResetSpans() noexcept;

    void SegmentBuffer();
    void ComputeSpans();
    UInt32 SpanCount();
    TextSpan Span(UInt32 index);
    void MaterializeSpans();
    UInt8 State() const noexcept { return m_state; }

    UInt32 Cursor() const noexcept { return m_cursor; }
    void SetCursor(UInt32 cursor) noexcept { m_cursor = cursor; }
    // Moves the cursor over Spaces spans; the first other span (its start
    // and length), or nothing at the end.
    struct SpanPosition {
        bool found = false;
        UInt32 start = 0;
        UInt32 length = 0;
    };
    SpanPosition SkipSpaces();
    // Splits the span under the cursor after `bytes` bytes (`glyphs` glyphs
    // of its shaping); the cursor moves to the second part. The shaped
    // remainder follows only on a horizontal line.
    void SplitCurrentSpan(UInt32 glyphs, UInt32 bytes, bool horizontal, const std::vector<GlyphRecord>* last_shaping);
    // The part of `text` not yet placed.
    std::string_view RemainingText(std::string_view text, bool reversed);

    // Per-line state.
    void ResetForLine(UInt8 direction);
    void AppendGlyphs(const GlyphRecord* glyphs, UInt32 count, std::string_view shaped_text, bool realign,
                      UInt32 span_kind);
    const FlexVector<GlyphRecord, 6>& PlacedGlyphs() const noexcept { return m_placed; }
    // Queued spacing: the last placed glyph advances (or sits) further.
    void GrowLastAdvance(Int32 amount) noexcept {
        if (!m_placed.empty()) m_placed[m_placed.size() - 1].advance += amount;
    }
    void ShiftLastGlyphX(Int32 amount) noexcept {
        if (!m_placed.empty()) m_placed[m_placed.size() - 1].x += amount;
    }
    std::string_view PlacedText() const noexcept { return {m_placed_text.data(), m_placed_text.size()}; }
    Int32 PenX() const noexcept { return m_pen_x; }
    Int32 PenY() const noexcept { return m_pen_y; }
    Int32 TrimmedPenX() const noexcept { return m_trim_x; }
    Int32 TrimmedPenY() const noexcept { return m_trim_y; }
    void SetPen(Int32 x, Int32 y) noexcept { m_pen_x = x; m_pen_y = y; }
    Int32 Extent(UInt32 direction) const noexcept { return m_extents[direction & 3]; }
    void SetExtent(UInt32 direction, Int32 value) noexcept { m_extents[direction & 3] = value; }
    Int32* BuilderExtents() noexcept { return m_builder_extents; }
    UInt8 Direction() const noexcept { return m_direction; }
    double Scale() const noexcept { return m_scale; }
    void SetScale(double scale) noexcept { m_scale = scale; }
    bool LineFlag() const noexcept { return m_line_flag; }
    void SetLineFlag(bool on) noexcept { m_line_flag = on; }
    // Glyphs of a face other than the current one went on this line: their
    // ids mean nothing in the current face's font.
    bool FallbackGlyphs() const noexcept { return m_fallback_glyphs; }
    void MarkFallbackGlyphs() noexcept { m_fallback_glyphs = true; }
    // The shaped remainder of a split span came from such faces.
    bool RemainderFromFallback() const noexcept { return m_rest_fallback; }
    void SetRemainderFromFallback(bool on) noexcept { m_rest_fallback = on; }

    // What is left of the span under the cursor after a split.
    std::string_view RemainderText() const noexcept { return m_rest_text; }
    const GlyphRecord* RemainderGlyphs() const noexcept { return m_rest_glyphs; }
    UInt32 RemainderCount() const noexcept { return m_rest_count; }

private:
    TextSpan SharedSpan(UInt32 index) const;
    UInt32 Offset() const noexcept;

    UInt8 m_state = e_spans_none;
    UInt32 m_head = 0;
    UInt32 m_shared_first = 0;
    UInt32 m_shared_end = 0;
    std::vector<TextSpan> m_spans;
    FlexVector<GlyphRecord, 6> m_placed;
    Int32 m_pen_x = 0, m_pen_y = 0;
    Int32 m_trim_x = 0, m_trim_y = 0;
    FlexVector<char, 128> m_placed_text;
    Int32 m_extents[4] = {0, 0, 0, 0};
    Int32 m_builder_extents[4] = {0, 0, 0, 0};
    UInt8 m_direction = eRightDir;
    bool m_line_flag = false;
    bool m_fallback_glyphs = false;
    UInt32 m_cursor = 0;
    double m_scale = 1.0;
    RunTextBufferRef m_buffer;
    std::string_view m_text;
    bool m_reversed = false;
    bool m_east_asian = false;
    std::string_view m_rest_text;
    const GlyphRecord* m_rest_glyphs = nullptr;
    UInt32 m_rest_count = 0;
    std::vector<GlyphRecord> m_rest_owned;
    bool m_rest_fallback = false;
    bool m_hyphen_rule = false;
};

}  // namespace kzr::Layout
