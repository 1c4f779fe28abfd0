/*
 * Stores a page's text as parallel arrays of characters, offsets, glyph indices and quads, beside
 * one flat list of doubles, m_numbers, that holds the line and word records. The calls nest:
 * Reset, BeginParagraph where there is one, BeginLine, AddChar for the glyphs, CloseWord between
 * words, then EndLine. Glyph boxes gather in m_word_numbers until EndWord turns them into a word
 * record behind the open line's header, and EndLine then completes that header. Styles are kept
 * apart, as runs over text indices. ReadLine and ReadWord walk the finished records and check
 * stored counts before using them as indices.
 */
#include "PDF/Text/ExtractedText.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Common/PresentationForms.h"
#include "PDF/Text/BlockGeometry.h"
#include "PDF/Text/TextChars.h"

namespace kzr::PDF {

namespace {

// Offsets within a line record.
constexpr UInt64 kStoredLineWords = 0;
// While a line is open, this slot holds the line's own start index and the words slot holds the
// page's word count at that moment. EndLine replaces both with differences.
constexpr UInt64 kStoredLineLength = 1;
constexpr UInt64 kStoredLineFlow = 2;
constexpr UInt64 kStoredLinePara = 3;
constexpr UInt64 kStoredLineHyphen = 4;
constexpr UInt64 kStoredLineBox = 5;
// Written only for lines with quads, so BeginLine writes 9 numbers without them and 17 with them.
constexpr UInt64 kStoredLineQuad = 9;

constexpr double kStoredStyleSizeTolerance = 0.01;

// The size is compared with the one stored in the style, so small drifts do not add up: a style
// made at 12.0 takes 12.008 but not 12.016. A NaN size equals nothing, itself included.
bool SameTextStyle(const TextStyle& style, const SDF::Obj* font, const UInt8 color[3], double size) noexcept {
    return style.m_font == font && std::fabs(style.m_size - size) < kStoredStyleSizeTolerance &&
           style.m_color[0] == color[0] && style.m_color[1] == color[1] && style.m_color[2] == color[2];
}

// Gives each colour a key of its own: {255, 128, 0} becomes 0xFF8000.
UInt32 PackStyleColor(const UInt8 color[3]) noexcept {
    return (UInt32{color[0]} << 16) | (UInt32{color[1]} << 8) | UInt32{color[2]};
}

// Takes the hyphen-minus, soft hyphen, hyphen, non-breaking hyphen and fullwidth hyphen-minus.
// Dashes such as U+2013 do not count.
bool IsLineEndHyphen(UInt16 unit) noexcept {
    return unit == 0x002D || unit == 0x00AD || unit == 0x2010 || unit == 0x2011 || unit == 0xFF0D;
}

void AppendStoredQuad(std::vector<double>& to, const Quad& quad) {
    for (int i = 0; i < 4; ++i) {
        to.push_back(quad[i].x);
        to.push_back(quad[i].y);
    }
}

Quad StoredQuadAt(const double* numbers) noexcept {
    return Quad(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], numbers[6], numbers[7]);
}

// The corners run round the box from (x1, y1), which leaves corners 0 and 2 opposite each other.
Quad StoredQuadOfBox(const Rect& box) noexcept {
    return Quad(box.x1, box.y1, box.x2, box.y1, box.x2, box.y2, box.x1, box.y2);
}

// A stored count or index as an integer no larger than limit; false for a
// negative, fractional beyond truncation, NaN or too large value.
bool StoredIndex(double value, UInt64 limit, UInt64& out) noexcept {
    // The negated comparison also turns NaN away, since NaN compares false with everything.
    if (!(value >= 0.0) || value > static_cast<double>(limit)) return false;
    out = static_cast<UInt64>(value);
    // A limit above 2^53 may round up when converted to double, so the integer is compared once
    // more.
    return out <= limit;
}

// Room for one more item, growing geometrically (reserve(size + 1) would
// copy the whole vector on every call).
template <class T>
void ReserveOneMore(std::vector<T>& items) {
    // Capacity goes 8, 16, 32 and so on. After this call one push_back needs no new memory, which
    // callers use to do their failing steps before they change anything.
    if (items.size() < items.capacity()) return;
    items.reserve(items.size() < 8 ? 8 : 2 * items.size());
}

// A stored number as a 32-bit integer: clamped, and 0 for NaN.
Int32 StoredInt32(double value) noexcept {
    if (std::isnan(value)) return 0;
    // Converting a double outside the integer's range is undefined, so the clamp has to come
    // before the cast. Infinities end at the limits.
    return static_cast<Int32>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

// Styles of one font identity and colour are at least the size tolerance
// apart (a new one is made only when no equal one exists), so a look-up
// around the size finds at most two candidates: the search through every
// style stays logarithmic on pages with many styles.
bool ExtractedText::StyleKey::operator<(const StyleKey& other) const noexcept {
    // The built-in < gives no dependable order for pointers to unrelated objects; std::less does.
    if (m_font != other.m_font) return std::less<const SDF::Obj*>()(m_font, other.m_font);
    if (m_color != other.m_color) return m_color < other.m_color;
    // With the size compared last, the styles of one font and colour lie side by side in order of
    // size, which lets SetStyle scan a narrow range of sizes.
    return m_size < other.m_size;
}

ExtractedText::ExtractedText() { Reset(0, 0); }

ExtractedText::~ExtractedText() = default;

void ExtractedText::Reset(UInt32 flags, UInt32 expected_chars) {
    m_flags = flags;
    m_word_count = 0;
    m_word_start = 0;
    m_rect_only = false;
    m_line_start = 0;

    m_text.clear();
    m_char_offsets.clear();
    m_char_glyphs.clear();
    m_char_quads.clear();
    m_numbers.clear();
    m_text.reserve(expected_chars);
    m_char_offsets.reserve(expected_chars);
    m_char_glyphs.reserve(expected_chars);
    m_char_quads.reserve(std::size_t{expected_chars} * 8);
    m_numbers.reserve(std::size_t{expected_chars} * 8);
    // Number 0 counts the finished lines. It also pushes the first line record to index 1, so that
    // m_line_start == 0 can mean that no line has begun.
    m_numbers.push_back(0.0);
    m_word_numbers.clear();
    m_word_numbers.reserve(256);
    m_word_closed = true;

    m_in_table = false;
    m_in_para = false;
    m_para_count = 0;
    m_flow_count = 0;
    m_table_count = 0;
    std::fill(std::begin(m_cell_pos), std::end(m_cell_pos), 0);
    m_offset_index_built = false;
    m_offset_index.clear();
    m_dropped_glyphs = 0;

    // Paragraph numbers start at 1 and index these two lists directly, so entry 0 is filled for
    // lines outside a paragraph.
    m_para_tables.assign(1, ParaTablePos{});
    m_para_zones.assign(1, ZoneMark{});
    m_tables.Clear();
    m_zones.Clear();
    m_zone_stack.clear();
    m_line_zones.clear();
    ClearStyles();
}

void ExtractedText::ClearStyles() noexcept {
    // The runs hold plain pointers to styles that m_styles owns, so both must be emptied together.
    m_style_runs.clear();
    m_style_index.clear();
    m_styles.clear();
}

void ExtractedText::BeginParagraph() {
    ParaTablePos pos;
    if (m_in_table)
        pos = ParaTablePos{static_cast<Int32>(m_table_count), m_cell_pos[0], m_cell_pos[1], m_cell_pos[2],
                           m_cell_pos[3]};
    // Room first, so that a failed growth leaves the counters as they were.
    ReserveOneMore(m_para_tables);
    ReserveOneMore(m_para_zones);
    ++m_para_count;
    m_in_para = true;
    m_para_tables.push_back(pos);
    if (m_zone_stack.empty()) {
        m_para_zones.push_back(ZoneMark{});
    } else {
        // The open zone remembers the paragraph before its mark is copied, so the copy carries
        // this paragraph's number too.
        m_zone_stack.back().m_last_para = m_para_count;
        m_para_zones.push_back(m_zone_stack.back());
    }
}

void ExtractedText::BeginLine(const RectRecord& box, const Quad& quad, bool rect_only) {
    m_rect_only = rect_only;
    m_line_start = m_numbers.size();
    m_numbers.push_back(m_word_count);
    m_numbers.push_back(static_cast<double>(m_line_start));
    m_numbers.push_back(m_flow_count);
    // Paragraph 0 marks a line that stands outside a paragraph.
    m_numbers.push_back(m_in_para ? m_para_count : 0);
    m_numbers.push_back(0.0);
    m_numbers.push_back(box.m_rect.x1);
    m_numbers.push_back(box.m_rect.y1);
    m_numbers.push_back(box.m_rect.x2);
    m_numbers.push_back(box.m_rect.y2);
    if (!rect_only) AppendStoredQuad(m_numbers, quad);
    // A line in a paragraph finds its zone through the paragraph's entry. Only a line without one
    // needs a mark of its own, keyed by the start of its record.
    if (!m_zone_stack.empty() && !m_in_para) MarkLineZone(m_line_start, m_zone_stack.back());
}

void ExtractedText::MarkLineZone(UInt64 line_index, const ZoneMark& mark) { m_line_zones.emplace(line_index, mark); }

void ExtractedText::AddChar(UInt16 ch, Int32 offset, const RectRecord& box, const Quad& quad, const SDF::Obj* font,
                            double size, const UInt8 color[3], Int32 glyph_index) {
    const Unicode* units = nullptr;
    const UInt32 forms = (m_flags & e_expand_ligatures) | kDecomposePositionalForms;
    const Int32 count = DecomposePresentationForm(&ch, &units, forms);
    // Room for the units and the word's separator, or the glyph is dropped
    // whole so that the records stay consistent.
    if (m_text.size() + static_cast<UInt64>(count) + 1 > kMaxPageTextUnits) {
        // Nothing has been changed yet at this point, neither the open word nor the arrays.
        ++m_dropped_glyphs;
        return;
    }

    // Unless the flag keeps it inside words, punctuation closes the word before it and then its
    // own: "a,b" is stored as the words "a", "," and "b", each followed by a separator.
    const bool own_word = !(m_flags & e_punctuation_in_words) && IsPunctuation(ch);
    if (own_word && !m_word_closed) EndWord(false);
    m_word_closed = false;

    if (m_rect_only) {
        // A line without quads keeps only the left and right edges per glyph. The heights go into
        // the line's box, which its words share.
        m_word_numbers.push_back(box.m_rect.x1);
        m_word_numbers.push_back(box.m_rect.x2);
        ExtendLineHeight(box.m_rect.y1, box.m_rect.y2);
    } else {
        AppendStoredQuad(m_word_numbers, quad);
    }

    // The units of one glyph are stored in reverse when they end in Hebrew or Arabic. The units
    // share the glyph's quad, offset and index.
    const bool backwards = EndsWithHebrewOrArabic(units, count);
    for (Int32 i = 0; i < count; ++i) {
        AppendChar(units[backwards ? count - 1 - i : i], &quad, offset, glyph_index);
        if (font) {
            SetStyle(font, color, size);
        } else {
            // Characters without a font identity never share a style.
            AppendStyleRun(nullptr, color, size, false);
        }
    }

    if (own_word && !m_word_closed) EndWord(false);
}

// Keeps the four character arrays in step: one entry each in text, offsets and glyphs, and eight
// doubles in the quads. Text index i therefore has its quad at 8 * i.
void ExtractedText::AppendChar(UInt16 unit, const Quad* quad, Int32 offset, Int32 glyph_index) {
    m_text.push_back(unit);
    m_char_offsets.push_back(offset);
    m_char_glyphs.push_back(glyph_index);
    if (quad) {
        AppendStoredQuad(m_char_quads, *quad);
    } else {
        // The previous quad is copied out first, because inserting a vector's own elements into
        // itself is not allowed. With no character before it, the quad is all zeros.
        double previous[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const std::size_t n = m_char_quads.size();
        if (n >= 8) std::copy(m_char_quads.end() - 8, m_char_quads.end(), previous);
        m_char_quads.insert(m_char_quads.end(), previous, previous + 8);
    }
}

// Must follow the AppendChar of the character it styles, as a run's m_last is the index of the
// last character it covers.
void ExtractedText::SetStyle(const SDF::Obj* font, const UInt8 color[3], double size) {
    if (m_text.empty()) return;
    if (!m_style_runs.empty() && SameTextStyle(*m_style_runs.back().m_style, font, color, size)) {
        ++m_style_runs.back().m_last;
        return;
    }
    // The last equal style of m_styles: among the candidates around size the
    // one made last.
    const TextStyle* found = nullptr;
    std::size_t found_index = 0;
    if (std::isfinite(size)) {
        const UInt32 packed = PackStyleColor(color);
        // The range is twice the tolerance on either side, so rounding at its ends loses no match;
        // SameTextStyle decides. The range is ordered by size, so positions in m_styles are
        // compared to find the newest.
        for (auto it = m_style_index.lower_bound(StyleKey{font, packed, size - 2 * kStoredStyleSizeTolerance});
             it != m_style_index.end() && it->first.m_font == font && it->first.m_color == packed &&
             it->first.m_size <= size + 2 * kStoredStyleSizeTolerance;
             ++it) {
            const TextStyle& style = *m_styles[it->second];
            if (SameTextStyle(style, font, color, size) && (!found || it->second > found_index)) {
                found = &style;
                found_index = it->second;
            }
        }
    }
    if (found) {
        m_style_runs.push_back(StyleRun{m_text.size() - 1, found});
        return;
    }
    AppendStyleRun(font, color, size, true);
}

// Starts a new run with a new style. Room is made and the index entry added before either list
// grows, so a failed allocation leaves no run without its style. Styles are held by pointer, so
// growth of m_styles does not move them.
void ExtractedText::AppendStyleRun(const SDF::Obj* font, const UInt8 color[3], double size, bool indexed) {
    auto style = std::make_unique<TextStyle>();
    style->m_font = font;
    style->m_size = size;
    std::copy(color, color + 3, style->m_color);
    ReserveOneMore(m_style_runs);
    ReserveOneMore(m_styles);
    // Sizes that equal nothing (NaN, infinities) need no entry.
    if (indexed && std::isfinite(size))
        m_style_index.emplace(StyleKey{font, PackStyleColor(color), size}, m_styles.size());
    m_styles.push_back(std::move(style));
    m_style_runs.push_back(StyleRun{m_text.empty() ? 0 : m_text.size() - 1, m_styles.back().get()});
}

void ExtractedText::EndWord(bool newline) {
    const std::size_t k = m_word_numbers.size();
    // Glyphs take two numbers each without quads and eight with them; an empty or uneven list
    // writes no record.
    if (k == 0 || (m_rect_only && k % 2 != 0) || (!m_rect_only && k % 8 != 0)) {
        m_word_numbers.clear();
        return;
    }
    // Counted before the separator is added, so the word's length leaves it out.
    const double chars = static_cast<double>(m_text.size() - m_word_start);
    if (m_rect_only) {
        m_numbers.push_back(static_cast<double>(k / 2));
        m_numbers.push_back(static_cast<double>(m_word_start));
        m_numbers.push_back(chars);
        // The word reaches from the left edge of its first glyph to the right edge of its last.
        m_numbers.push_back(m_word_numbers.front());
        m_numbers.push_back(m_word_numbers.back());
    } else {
        const std::size_t g = k / 8;
        Quad merged = StoredQuadAt(m_word_numbers.data());
        for (std::size_t i = 1; i < g; ++i) {
            const Quad next = StoredQuadAt(m_word_numbers.data() + 8 * i);
            UniteQuads(merged, &next, 1, false, 0.0);
        }
        Rect bounds = merged.BoundingRect();
        bounds.Normalize();
        m_numbers.push_back(static_cast<double>(g));
        m_numbers.push_back(static_cast<double>(m_word_start));
        m_numbers.push_back(chars);
        m_numbers.push_back(bounds.x1);
        m_numbers.push_back(bounds.y1);
        m_numbers.push_back(bounds.x2);
        m_numbers.push_back(bounds.y2);
        AppendStoredQuad(m_numbers, merged);
    }
    m_numbers.insert(m_numbers.end(), m_word_numbers.begin(), m_word_numbers.end());
    m_word_numbers.clear();

    // The separator takes the previous character's quad and the last style.
    AppendChar(newline ? 10 : 32, nullptr, newline ? kLineSeparatorOffset : kSpaceSeparatorOffset, -1);
    // The separator joins the last run, which keeps the runs covering the text without a gap.
    if (!m_style_runs.empty()) ++m_style_runs.back().m_last;

    ++m_word_count;
    m_word_closed = true;
    m_word_start = m_text.size();
}

void ExtractedText::CloseWord() {
    if (!m_word_closed) EndWord(false);
}

void ExtractedText::EndLine() {
    if (m_word_closed) {
        // The last word already wrote a space, which becomes the line break instead of a second
        // separator.
        if (!m_text.empty()) m_text.back() = 10;
    } else {
        EndWord(true);
    }
    const UInt64 start = m_line_start;
    const UInt64 header = m_rect_only ? kLineHeaderNumbers : kQuadLineHeaderNumbers;
    // Only a line begun since the last Reset has a record to finish.
    if (start == 0 || start + header > m_numbers.size()) return;
    double* line = m_numbers.data() + start;
    const Int32 words = static_cast<Int32>(m_word_count - static_cast<Int64>(line[kStoredLineWords]));
    if (words == 0) {
        m_numbers.resize(start);
        // The next line record takes this index.
        m_line_zones.erase(start);
        return;
    }
    // The sign tells readers the layout: 3 words are stored as 3 without quads and as -3 with
    // them.
    line[kStoredLineWords] = m_rect_only ? words : -words;
    // The slot held the start index, so the result covers header and words: one word of 3 glyphs
    // without quads gives 9 + 5 + 6 = 20.
    line[kStoredLineLength] = static_cast<double>(m_numbers.size()) - line[kStoredLineLength];

    const std::size_t t = m_text.size();
    // The line break is at t - 1, so the line's last character is at t - 2. "co-" sets the mark,
    // while a hyphen after a space, a line break or another hyphen does not.
    if (t > 3 && IsLineEndHyphen(m_text[t - 2])) {
        const UInt16 p = m_text[t - 3];
        if (p != 0x20 && p != 0x0A && !IsLineEndHyphen(p)) line[kStoredLineHyphen] = 1.0;
    }
    m_numbers[0] += 1.0;
}

void ExtractedText::ExtendLineHeight(double a, double b) noexcept {
    if (m_line_start == 0 || m_line_start + kLineHeaderNumbers > m_numbers.size()) return;
    double* box = m_numbers.data() + m_line_start + kStoredLineBox;
    const double x1 = box[0], x2 = box[2];
    double& y1 = box[1];
    double& y2 = box[3];
    const double height = std::fabs(b - a);
    const double line_height = std::fabs(y2 - y1);
    if (!(height > line_height)) return;
    // A glyph far taller than the line is, on a line much wider than the
    // glyph is tall, does not stretch the line.
    if (height > 5.0 * std::fabs(x1 - x2) && height > 3.0 * line_height) return;
    y1 = std::min(a, y1);
    y2 = std::max(b, y2);
}

UInt64 ExtractedText::LineCount() const noexcept {
    UInt64 count = 0;
    return m_numbers.empty() || !StoredIndex(m_numbers[0], m_numbers.size(), count) ? 0 : count;
}

const TextStyle* ExtractedText::StyleAt(UInt64 text_index) const noexcept {
    if (text_index >= m_text.size()) return nullptr;
    // Runs are in text order, so the first one whose m_last reaches the index covers it.
    const auto it = std::lower_bound(m_style_runs.begin(), m_style_runs.end(), text_index,
                                     [](const StyleRun& run, UInt64 index) { return run.m_last < index; });
    return it == m_style_runs.end() ? nullptr : it->m_style;
}

void TableRecord::MarkCell(TableRecord& record, Int32 r0, Int32 r1, Int32 c0, Int32 c1, const RectRecord& box,
                           Int32 anchor_kind) {
    const Int64 rows = record.m_rows;
    const Int64 cols = record.m_cols;
    if (rows <= 0 || cols <= 0 || static_cast<UInt64>(rows * cols) > record.m_grid.size()) return;
    // Both ends of the row and column ranges are included, and parts outside the grid are cut off.
    for (Int64 r = std::max<Int64>(r0, 0); r <= std::min<Int64>(r1, rows - 1); ++r) {
        for (Int64 c = std::max<Int64>(c0, 0); c <= std::min<Int64>(c1, cols - 1); ++c)
            record.m_grid[static_cast<UInt32>(r * cols + c)].m_kind = CellSlot::e_covered;
    }
    if (r0 < 0 || r0 >= rows || c0 < 0 || c0 >= cols) return;
    // The anchor lies inside the range just marked as covered, so it must be written afterwards.
    // Its spans come from the uncut range: rows 1 to 2 give a row span of 2.
    CellSlot& anchor = record.m_grid[static_cast<UInt32>(r0 * cols + c0)];
    anchor.m_kind = anchor_kind;
    anchor.m_row_span = static_cast<Int32>(Int64{r1} - r0 + 1);
    anchor.m_col_span = static_cast<Int32>(Int64{c1} - c0 + 1);
    anchor.m_box = box;
}

bool ReadLine(const ExtractedText& text, UInt64 index, ExtractedLine& line) noexcept {
    const std::vector<double>& n = text.m_numbers;
    const UInt64 size = n.size();
    // The index is checked against the size before the subtraction, which would otherwise wrap
    // round. On failure line is left as it was.
    if (index < kFirstLineIndex || index >= size || size - index < kLineHeaderNumbers) return false;
    const double words = n[index + kStoredLineWords];
    if (!std::isfinite(words)) return false;
    const bool quads = words < 0.0;
    const UInt64 header = quads ? kQuadLineHeaderNumbers : kLineHeaderNumbers;
    UInt64 length = 0;
    UInt64 count = 0;
    // A length of at least the header keeps m_next beyond m_index, so a walk from line to line
    // always moves on.
    if (size - index < header || !StoredIndex(n[index + kStoredLineLength], size - index, length) || length < header ||
        !StoredIndex(std::fabs(words), size, count))
        return false;
    line.m_index = index;
    line.m_next = index + length;
    line.m_first_word = index + header;
    line.m_word_count = static_cast<Int32>(std::min<UInt64>(count, 0x7FFFFFFF));
    line.m_has_quads = quads;
    line.m_flow = StoredInt32(n[index + kStoredLineFlow]);
    line.m_para = StoredInt32(n[index + kStoredLinePara]);
    line.m_hyphenated = n[index + kStoredLineHyphen] != 0.0;
    const double* box = n.data() + index + kStoredLineBox;
    line.m_box = Rect(box[0], box[1], box[2], box[3]);
    line.m_quad = quads ? StoredQuadAt(n.data() + index + kStoredLineQuad) : StoredQuadOfBox(line.m_box);
    return true;
}

bool ReadWord(const ExtractedText& text, const ExtractedLine& line, UInt64 index, ExtractedWord& word) noexcept {
    const std::vector<double>& n = text.m_numbers;
    const UInt64 end = std::min<UInt64>(line.m_next, n.size());
    const UInt64 header = line.m_has_quads ? kQuadWordHeaderNumbers : kWordHeaderNumbers;
    const UInt64 per_glyph = line.m_has_quads ? 8 : 2;
    if (index < line.m_first_word || index >= end || end - index < header) return false;
    UInt64 glyphs = 0;
    UInt64 start = 0;
    UInt64 chars = 0;
    // Each limit relies on the check before it: the glyphs must fit in the rest of the line, and
    // start must lie within the text before it is subtracted from the text's size.
    if (!StoredIndex(n[index], (end - index - header) / per_glyph, glyphs) ||
        !StoredIndex(n[index + 1], text.m_text.size(), start) ||
        !StoredIndex(n[index + 2], text.m_text.size() - start, chars))
        return false;
    word.m_index = index;
    word.m_next = index + header + per_glyph * glyphs;
    word.m_glyph_count = static_cast<Int32>(glyphs);
    word.m_text_start = start;
    word.m_char_count = static_cast<UInt32>(chars);
    if (line.m_has_quads) {
        word.m_box = Rect(n[index + 3], n[index + 4], n[index + 5], n[index + 6]);
        word.m_quad = StoredQuadAt(n.data() + index + 7);
    } else {
        word.m_box = Rect(n[index + 3], line.m_box.y1, n[index + 4], line.m_box.y2);
        word.m_quad = StoredQuadOfBox(word.m_box);
    }
    // Points into m_numbers, so it holds only until that vector is changed.
    word.m_glyphs = n.data() + index + header;
    return true;
}

}  // namespace kzr::PDF
