#include "Layout/Model/RunPlacementState.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Common/Exception.h"
#include "Common/UTF8Repair.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/TextSignals.h"

namespace kzr::Layout {

TextSpan NextSegment(std::string_view text, SegmentRules rules) {
    TextSpan span;
    if (text.empty()) return span;
    const TextSegment segment = NextTextSegment(text, !rules.hyphen_rule, rules.east_asian);
    if (segment.bytes == 0) {
        // A byte that does not decode: a neutral word of one byte, so the
        // caller's walk moves on (the shaper shows it as a missing glyph).
        span.length = 1;
        return span;
    }
    span.length = segment.bytes;
    span.kind = segment.break_class;
    span.direction = segment.direction > 2 ? 2 : segment.direction;
    return span;
}

std::vector<TextSpan> SegmentText(std::string_view text, SegmentRules rules) {
    std::vector<TextSpan> spans;
    std::size_t at = 0;
    while (at < text.size()) {
        TextSpan span = NextSegment(text.substr(at), rules);
        KZR_LAYOUT_ASSERT(span.length > 0 && span.length <= text.size() - at);
        span.start = static_cast<UInt32>(at);
        at += span.length;
        spans.push_back(span);
    }
    return spans;
}

namespace {

struct CodeRange {
    UInt32 first;
    UInt32 last;
};

bool InRanges(const CodeRange* ranges, std::size_t count, UInt32 c) {
    const CodeRange* end = ranges + count;
    const CodeRange* it =
        std::lower_bound(ranges, end, c, [](const CodeRange& r, UInt32 v) { return r.last < v; });
    return it != end && it->first <= c;
}

constexpr CodeRange kNoLineStart[] = {
    {0x21, 0x22}, {0x25, 0x25}, {0x27, 0x27}, {0x29, 0x29}, {0x2C, 0x2C}, {0x2E, 0x2E}, {0x3A, 0x3B},
    {0x3F, 0x3F}, {0x5D, 0x5D}, {0x7D, 0x7D}, {0xA2, 0xA2}, {0xB0, 0xB0}, {0xB7, 0xB7}, {0xBB, 0xBB},
    {0x2010, 0x2010}, {0x2013, 0x2014}, {0x2020, 0x2022}, {0x203A, 0x203A}, {0x203C, 0x203C},
    {0x2047, 0x2049}, {0x2103, 0x2103}, {0x2236, 0x2236}, {0x3001, 0x3003}, {0x3005, 0x3006},
    {0x3008, 0x300F}, {0x3011, 0x3011}, {0x3015, 0x3015}, {0x3017, 0x3017}, {0x3019, 0x3019},
    {0x301C, 0x301C}, {0x301E, 0x301F}, {0x303B, 0x303B}, {0x3041, 0x3041}, {0x3043, 0x3043},
    {0x3045, 0x3045}, {0x3047, 0x3047}, {0x3049, 0x3049}, {0x3063, 0x3063}, {0x3083, 0x3083},
    {0x3085, 0x3085}, {0x3087, 0x3087}, {0x308E, 0x308E}, {0x3095, 0x3096}, {0x30A0, 0x30A1},
    {0x30A3, 0x30A3}, {0x30A5, 0x30A5}, {0x30A7, 0x30A7}, {0x30A9, 0x30A9}, {0x30C3, 0x30C3},
    {0x30E3, 0x30E3}, {0x30E5, 0x30E5}, {0x30E7, 0x30E7}, {0x30EE, 0x30EE}, {0x30F5, 0x30F6},
    {0x30FB, 0x30FE}, {0x31F0, 0x31FF}, {0xFE30, 0xFE33}, {0xFE36, 0xFE36}, {0xFE38, 0xFE38},
    {0xFE3A, 0xFE3A}, {0xFE3C, 0xFE3C}, {0xFE3E, 0xFE3E}, {0xFE40, 0xFE40}, {0xFE42, 0xFE42},
    {0xFE50, 0xFE58}, {0xFE5A, 0xFE5A}, {0xFE5C, 0xFE5C}, {0xFF01, 0xFF02}, {0xFF05, 0xFF05},
    {0xFF07, 0xFF07}, {0xFF09, 0xFF09}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1B},
    {0xFF1F, 0xFF1F}, {0xFF3D, 0xFF3D}, {0xFF5C, 0xFF5E}, {0xFF60, 0xFF60}, {0xFF64, 0xFF64},
};

constexpr CodeRange kNoLineEnd[] = {
    {0x22, 0x24}, {0x27, 0x28}, {0x5B, 0x5C}, {0x7B, 0x7B}, {0xA3, 0xA3}, {0xA5, 0xA5}, {0xAB, 0xAB},
    {0xB7, 0xB7}, {0x2035, 0x2035}, {0x3005, 0x3005}, {0x3007, 0x300E}, {0x3010, 0x3010},
    {0x3014, 0x3014}, {0x3016, 0x3016}, {0x3018, 0x3018}, {0x301D, 0x301D}, {0xFE34, 0xFE35},
    {0xFE37, 0xFE37}, {0xFE39, 0xFE39}, {0xFE3B, 0xFE3B}, {0xFE3D, 0xFE3D}, {0xFE3F, 0xFE3F},
    {0xFE41, 0xFE41}, {0xFE43, 0xFE43}, {0xFE4F, 0xFE4F}, {0xFE59, 0xFE59}, {0xFE5B, 0xFE5B},
    {0xFF04, 0xFF04}, {0xFF08, 0xFF08}, {0xFF0E, 0xFF0E}, {0xFF3B, 0xFF3B}, {0xFF5B, 0xFF5B},
    {0xFF5F, 0xFF60}, {0xFFE1, 0xFFE1}, {0xFFE5, 0xFFE6},
};

Int32 RoundEven(double v) { return static_cast<Int32>(std::nearbyint(v)); }

bool IsSpaceGlyph(const GlyphRecord& g) { return g.codepoint == 0x20 || g.codepoint == 0xF020; }

}  // namespace

bool MayBeginLine(UInt32 c) { return !InRanges(kNoLineStart, std::size(kNoLineStart), c); }
bool MayEndLine(UInt32 c) { return !InRanges(kNoLineEnd, std::size(kNoLineEnd), c); }

RunPlacementState::RunPlacementState() : m_buffer(RunTextBuffer::Make()) {}

void RunPlacementState::SetText(RunTextBufferRef buffer, std::string_view text) {
    m_buffer = buffer ? std::move(buffer) : RunTextBuffer::Make();
    m_text = text;
    ResetSpans();
}

void RunPlacementState::ResetSpans() noexcept {
    m_state = e_spans_none;
    m_head = m_shared_first = m_shared_end = 0;
    m_spans.clear();
    m_cursor = 0;
    m_rest_text = {};
    m_rest_glyphs = nullptr;
    m_rest_count = 0;
    m_rest_owned.clear();
    m_rest_fallback = false;
}

// The run's offset in the shared buffer; the buffer's size when the view
// does not lie inside it (the run then segments its own text).
UInt32 RunPlacementState::Offset() const noexcept {
    const std::string_view all = m_buffer->Text();
    const auto base = reinterpret_cast<std::uintptr_t>(all.data());
    const auto at = reinterpret_cast<std::uintptr_t>(m_text.data());
    if (all.empty() || at < base || at - base > all.size() || m_text.size() > all.size() - (at - base))
        return static_cast<UInt32>(all.size());
    return static_cast<UInt32>(at - base);
}

void RunPlacementState::SegmentBuffer() {
    m_buffer->SetSegments(SegmentText(m_buffer->Text(), Rules()));
}

void RunPlacementState::ComputeSpans() {
    m_spans.clear();
    m_head = m_shared_first = m_shared_end = 0;
    const UInt64 n = m_text.size();
    const UInt32 o = Offset();
    if (n == 0 || o == m_buffer->Size()) {
        m_spans = SegmentText(m_text, Rules());
        if (m_reversed) std::reverse(m_spans.begin(), m_spans.end());
        m_state = e_spans_own;
        return;
    }
    if (!m_buffer->IsSegmented()) SegmentBuffer();
    const std::vector<TextSpan>& segments = m_buffer->Segments();
    auto segment_end = [&](std::size_t k) { return UInt64{segments[k].start} + segments[k].length; };
    auto cut = [&](UInt64 g) {
        TextSpan span = NextSegment(m_text.substr(g), Rules());
        span.start = static_cast<UInt32>(g);
        m_spans.push_back(span);
        return g + span.length;
    };

    std::size_t k = 0;
    while (k < segments.size() && segment_end(k) <= o) ++k;
    UInt64 g = 0;
    bool at_boundary = false;
    while (g < n) {
        g = cut(g);
        while (k < segments.size() && segment_end(k) < o + g) ++k;
        if (k < segments.size() && segment_end(k) == o + g) {
            at_boundary = true;
            break;
        }
    }
    m_head = static_cast<UInt32>(m_spans.size());
    std::size_t first = k + 1;
    std::size_t end = first;
    if (at_boundary && g < n) {
        while (end < segments.size() && segment_end(end) < o + n) ++end;
        if (end > first) g = segment_end(end - 1) - o;
    } else {
        first = end = 0;
    }
    m_shared_first = static_cast<UInt32>(first);
    m_shared_end = static_cast<UInt32>(end);
    while (g < n) g = cut(g);
    m_state = e_spans_shared;
}

UInt32 RunPlacementState::SpanCount() {
    if (m_state == e_spans_none) ComputeSpans();
    switch (m_state) {
    case e_spans_own: return static_cast<UInt32>(m_spans.size());
    case e_spans_shared: return static_cast<UInt32>(m_spans.size()) + (m_shared_end - m_shared_first);
    default: KZR_FAIL("Unreachable. Case not handled");
    }
}

TextSpan RunPlacementState::SharedSpan(UInt32 index) const {
    TextSpan span = m_buffer->Segments()[m_shared_first + index];
    span.start -= Offset();
    return span;
}

TextSpan RunPlacementState::Span(UInt32 index) {
    const UInt32 count = SpanCount();
    KZR_LAYOUT_ASSERT(index < count);
    if (m_state == e_spans_own) return m_spans[index];
    if (m_reversed) index = count - 1 - index;
    const UInt32 shared = m_shared_end - m_shared_first;
    if (index < m_head) return m_spans[index];
    if (index < m_head + shared) return SharedSpan(index - m_head);
    return m_spans[index - shared];
}

void RunPlacementState::MaterializeSpans() {
    if (m_state != e_spans_shared) return;
    std::vector<TextSpan> all;
    all.reserve(m_spans.size() + (m_shared_end - m_shared_first));
    all.insert(all.end(), m_spans.begin(), m_spans.begin() + m_head);
    for (UInt32 i = 0; i < m_shared_end - m_shared_first; ++i) all.push_back(SharedSpan(i));
    all.insert(all.end(), m_spans.begin() + m_head, m_spans.end());
    if (m_reversed) std::reverse(all.begin(), all.end());
    m_spans = std::move(all);
    m_head = m_shared_first = m_shared_end = 0;
    m_state = e_spans_own;
}

RunPlacementState::SpanPosition RunPlacementState::SkipSpaces() {
    SpanPosition position;
    const UInt32 count = SpanCount();
    if (m_cursor == 0 && count == 0 && m_placed.size() == 0) return position;
    while (m_cursor < count && Span(m_cursor).kind == e_span_spaces) ++m_cursor;
    if (m_cursor < count) {
        const TextSpan span = Span(m_cursor);
        position = {true, span.start, span.length};
    }
    return position;
}

void RunPlacementState::SplitCurrentSpan(UInt32 glyphs, UInt32 bytes, bool horizontal,
                                         const std::vector<GlyphRecord>* last_shaping) {
    if (bytes == 0) return;
    if (m_state == e_spans_none) ComputeSpans();
    MaterializeSpans();
    KZR_LAYOUT_ASSERT(m_cursor < m_spans.size());
    const TextSpan part = m_spans[m_cursor];
    if (!(part.length >= bytes)) KZR_LAYOUT_ASSERT_FAIL("part_1.m_size >= num_chars");
    TextSpan first = part;
    first.length = bytes;
    first.kind = e_span_split_part;
    TextSpan second = part;
    second.start += bytes;
    second.length -= bytes;
    if (part.kind != e_span_word_and_space && part.kind != e_span_closing) second.kind = e_span_split_part;
    m_spans[m_cursor] = first;
    m_spans.insert(m_spans.begin() + m_cursor + 1, second);
    if (horizontal) {
        // The glyphs kept for an earlier span do not serve this one.
        const bool kept_for_this = !m_rest_owned.empty() && part.start <= m_text.size() &&
                                   m_rest_text.data() == m_text.data() + part.start &&
                                   m_rest_text.size() == part.length;
        if (!kept_for_this && last_shaping) {
            m_rest_owned = *last_shaping;
            m_rest_glyphs = m_rest_owned.data();
            m_rest_count = static_cast<UInt32>(m_rest_owned.size());
            if (part.start <= m_text.size()) m_rest_text = m_text.substr(part.start, part.length);
        }
        const UInt32 skip_bytes = std::min<UInt64>(bytes, m_rest_text.size());
        const UInt32 skip_glyphs = std::min(glyphs, m_rest_count);
        m_rest_text.remove_prefix(skip_bytes);
        if (m_rest_glyphs) m_rest_glyphs += skip_glyphs;
        m_rest_count -= skip_glyphs;
    }
    ++m_cursor;
}

std::string_view RunPlacementState::RemainingText(std::string_view orig, bool reversed) {
    if (m_cursor >= SpanCount()) return {};
    const TextSpan span = Span(m_cursor);
    if (!reversed) {
        if (!(span.start <= orig.size())) KZR_LAYOUT_ASSERT_FAIL("start <= orig.size()");
        return orig.substr(span.start);
    }
    const UInt64 count = UInt64{span.start} + span.length;
    if (!(count <= orig.size())) KZR_LAYOUT_ASSERT_FAIL("count <= orig.size()");
    return orig.substr(0, count);
}

void RunPlacementState::ResetForLine(UInt8 direction) {
    m_placed.Clear();
    m_placed_text.Clear();
    m_pen_x = m_pen_y = m_trim_x = m_trim_y = 0;
    std::fill(std::begin(m_extents), std::end(m_extents), 0);
    std::fill(std::begin(m_builder_extents), std::end(m_builder_extents), 0);
    m_direction = direction & 3;
    m_line_flag = false;
    m_fallback_glyphs = false;
}

void RunPlacementState::AppendGlyphs(const GlyphRecord* glyphs, UInt32 count, std::string_view shaped_text,
                                     bool realign, UInt32 span_kind) {
    const Int32 dx = DirectionX(m_direction);
    const Int32 dy = DirectionY(m_direction);
    Int32 origin_x = m_pen_x;
    Int32 origin_y = m_pen_y;
    if (realign && count > 0) {
        origin_x -= dx * glyphs[0].x;
        origin_y -= dy * glyphs[0].y;
    }
    bool seen_other = false;
    for (UInt32 i = 0; i < count; ++i) {
        GlyphRecord g = glyphs[i];
        g.x = origin_x + g.x;
        g.y = origin_y + g.y;
        m_pen_x += dx * g.advance;
        m_pen_y += dy * g.advance;
        if (span_kind == e_span_spaces) {
            if (!IsSpaceGlyph(g)) {
                seen_other = true;
                m_trim_x = m_pen_x;
                m_trim_y = m_pen_y;
            } else if (seen_other) {
                m_trim_x -= dx * g.advance;
                m_trim_y -= dy * g.advance;
            }
        }
        m_placed.PushBack(g);
    }
    m_extents[m_direction] = RoundEven((double(dy) * m_pen_y + double(dx) * m_pen_x) * m_scale);
    if (!shaped_text.empty()) {
        if (UInt64{shaped_text.size()} + m_placed_text.size() >= UInt64{0xFFFFF000})
            Common::ReportText<StorageCapacityException>(KZR_SITE("placed text size", KZR_FUNCTION),
                                                         "required buffer exceeds maximum size", 0);
        m_placed_text.AppendBytes(shaped_text.data(), static_cast<UInt32>(shaped_text.size()));
    }
    if (span_kind == e_span_word_and_space) {
        m_trim_x = m_pen_x;
        m_trim_y = m_pen_y;
        if (count > 0 && IsSpaceGlyph(glyphs[count - 1])) {
            m_trim_x -= dx * glyphs[count - 1].advance;
            m_trim_y -= dy * glyphs[count - 1].advance;
        }
    } else if (span_kind != e_span_spaces) {
        m_trim_x = m_pen_x;
        m_trim_y = m_pen_y;
    }
}

}  // namespace kzr::Layout
