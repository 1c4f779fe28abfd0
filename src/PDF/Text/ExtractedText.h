#pragma once
// kzr::PDF::ExtractedText: the text of one extracted page, as every reader of
// extracted text (text search, the measurements) takes it.
//
// What it holds:
// - m_numbers, a flat array of doubles: m_numbers[0] is the line count, then
//   line records one after another, each followed by its word records.
//   Line record: [0] word count (positive in box-only form, negative when the
//   line has quads), [1] length of the record in numbers with its words, [2]
//   flow number, [3] paragraph number (0 outside paragraphs), [4] 1 when the
//   line ends in a hyphen, [5..8] box x1 y1 x2 y2, [9..16] quad (quad form
//   only). Word record, box-only form: [0] glyph count g, [1] index in m_text
//   of its first character, [2] its character count, [3] x1 of the first
//   glyph, [4] x2 of the last, then x1 and x2 of each glyph. Quad form: [0..2]
//   as before, [3..6] normalised word box, [7..14] word quad, then eight
//   numbers per glyph. ReadLine and ReadWord walk the records.
// - The page text in UTF-16 (m_text), a separator (space or line feed) after
//   every word, and per character its glyph offset, quad and glyph number in
//   parallel arrays; separators have offset -1 (space) or -2 (line feed) and
//   glyph number -1.
// - The text styles (font identity, size, colour) and the style runs that
//   cover the text, paragraph, table and zone records.
//
// Writers call, per page: Reset; then per line BeginLine, AddChar for each
// character (EndWord or CloseWord between words), EndLine; BeginParagraph
// before the lines of a paragraph. The block Emit operations follow this
// order. Writers report nothing for odd input: a word whose glyph numbers are
// not whole glyphs is dropped, a line without words leaves no record, and a
// glyph that would take the text past kMaxPageTextUnits (TextLimits.h) is
// dropped and counted. Growth throws the allocation exception, or
// kzr::StorageCapacityException for the table and zone records. One thread
// writes a store; readers may share it once it is written.
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "PDF/Quad.h"
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/TextLimits.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Separator offsets in m_char_offsets.
constexpr Int32 kSpaceSeparatorOffset = -1;
constexpr Int32 kLineSeparatorOffset = -2;

// Sizes of the records in m_numbers.
constexpr UInt32 kLineHeaderNumbers = 9;       // box-only form
constexpr UInt32 kQuadLineHeaderNumbers = 17;  // with the line quad
constexpr UInt32 kWordHeaderNumbers = 5;       // box-only form
constexpr UInt32 kQuadWordHeaderNumbers = 15;  // with box and quad

// An open zone while its content is written, and the zone of a paragraph.
struct ZoneMark {
    Int32 m_zone = 0;       // 1-based number of the zone record
    Int32 m_parent = 0;     // number of the enclosing zone, 0 at top level
    Int32 m_last_para = 0;  // last paragraph begun inside the zone
};

// Where a paragraph lies in a table; all 0 outside tables.
struct ParaTablePos {
    Int32 m_table = 0;  // 1-based table number
    Int32 m_row_start = 0;
    Int32 m_row_end = 0;
    Int32 m_col_start = 0;
    Int32 m_col_end = 0;
};

// Two styles are equal with the same font identity, sizes within 0.01 and
// the same colour.
struct TextStyle {
    const SDF::Obj* m_font = nullptr;  // identity only, may be null
    double m_size = 0.0;
    UInt8 m_color[3] = {0, 0, 0};  // red, green, blue
};

// Characters from the previous run's m_last + 1 to m_last have m_style.
struct StyleRun {
    UInt64 m_last = 0;
    const TextStyle* m_style = nullptr;  // owned by the store's m_styles
};

// One slot of a table's grid.
struct CellSlot {
    enum : Int32 {
        e_empty_anchor = 0,  // anchor of a cell without content
        e_covered = 1,       // covered by a cell anchored elsewhere
        e_anchor = 2,        // anchor of a cell with content
    };
    Int32 m_kind = e_empty_anchor;
    Int32 m_row_span = 1;
    Int32 m_col_span = 1;
    RectRecord m_box;
};

struct TableRecord {
    Int32 m_rows = 0;
    Int32 m_cols = 0;
    RectRecord m_box;
    double m_confidence = 0.0;
    Int32 m_rotation = 0;     // quarter turns to the page
    FlexVector<CellSlot> m_grid;  // m_rows * m_cols slots, row-major
    std::vector<double> m_row_separators;
    std::vector<double> m_col_separators;

    // Marks the cell of rows r0..r1 and columns c0..c1: its slots kind 1
    // (covered), then the anchor (r0, c0) anchor_kind with its spans and box.
    // Slots outside the grid are left alone.
    static void MarkCell(TableRecord& record, Int32 r0, Int32 r1, Int32 c0, Int32 c1, const RectRecord& box,
                         Int32 anchor_kind);
    // MarkCell for a cell without content (anchor kind 0).
    static void MarkEmptyCell(TableRecord& record, Int32 r0, Int32 r1, Int32 c0, Int32 c1, const RectRecord& box) {
        MarkCell(record, r0, r1, c0, c1, box, CellSlot::e_empty_anchor);
    }
};

struct ZoneRecord {
    bool m_written_through_layouts = false;
    RectRecord m_box;
    std::vector<std::pair<Int32, double>> m_anchors;  // side code, position
    Int32 m_kind = 0;
    double m_confidence = 0.0;
    Int32 m_rotation = 0;  // quarter turns to the page
};

class ExtractedText {
public:
    // m_flags bits (the extractor's stored processing flags).
    enum : UInt32 {
        e_expand_ligatures = 0x01,
        e_punctuation_in_words = 0x04,
        e_no_hidden_text_test = 0x08,
    };

    // An empty store: Reset(0, 0).
    ExtractedText();
    ExtractedText(const ExtractedText&) = delete;
    ExtractedText& operator=(const ExtractedText&) = delete;
    ~ExtractedText();

    // Empties the store for a new page, reserving for expected characters.
    void Reset(UInt32 flags, UInt32 expected_chars);

    // Writers, in the calling order above.
    void BeginParagraph();
    // box is the glyph's rectangle; quad its eight numbers on the page.
    void BeginLine(const RectRecord& box, const Quad& quad, bool rect_only);
    void AddChar(UInt16 ch, Int32 offset, const RectRecord& box, const Quad& quad, const SDF::Obj* font, double size,
                 const UInt8 color[3], Int32 glyph_index);
    void EndWord(bool newline);
    // EndWord(false) when a word is open.
    void CloseWord();
    void EndLine();

    // Appends one character with its quad (null: the previous character's).
    void AppendChar(UInt16 unit, const Quad* quad, Int32 offset, Int32 glyph_index);
    // Extends the style runs by the last character of m_text.
    void SetStyle(const SDF::Obj* font, const UInt8 color[3], double size);
    void ClearStyles() noexcept;
    // Widens the current line's vertical extent to a..b, unless the glyph
    // is far taller than the line and the line is much wider than it.
    void ExtendLineHeight(double a, double b) noexcept;
    // Unique insert of the line's zone.
    void MarkLineZone(UInt64 line_index, const ZoneMark& mark);

    // Readers.
    UInt64 LineCount() const noexcept;
    // The style of the character at text index, or null.
    const TextStyle* StyleAt(UInt64 text_index) const noexcept;

    bool m_rect_only = false;
    UInt64 m_line_start = 0;
    Int32 m_para_count = 0;
    Int32 m_flow_count = 0;
    bool m_in_para = false;
    bool m_in_table = false;
    UInt32 m_table_count = 0;
    Int32 m_cell_pos[4] = {0, 0, 0, 0};  // row start, row end, column start, column end
    std::deque<ZoneMark> m_zone_stack;     // innermost at the back
    std::vector<double> m_numbers;
    std::vector<double> m_word_numbers;
    std::vector<ParaTablePos> m_para_tables;  // index = paragraph number
    std::vector<ZoneMark> m_para_zones;       // index = paragraph number
    std::map<UInt64, ZoneMark> m_line_zones;  // line start -> its zone, outside paragraphs
    Int32 m_word_count = 0;
    UInt64 m_word_start = 0;
    bool m_word_closed = true;
    UInt32 m_flags = 0;
    std::vector<UInt16> m_text;
    std::vector<Int32> m_char_offsets;
    std::vector<double> m_char_quads;  // eight per character
    std::vector<Int32> m_char_glyphs;
    std::vector<std::unique_ptr<TextStyle>> m_styles;  // in order of first use
    std::vector<StyleRun> m_style_runs;
    FlexVector<TableRecord> m_tables;
    FlexVector<ZoneRecord> m_zones;
    bool m_offset_index_built = false;
    std::vector<Int32> m_offset_index;
    // Glyphs AddChar dropped since Reset because the text was full.
    UInt64 m_dropped_glyphs = 0;

private:
    struct StyleKey {
        const SDF::Obj* m_font;
        UInt32 m_color;
        double m_size;
        bool operator<(const StyleKey& other) const noexcept;
    };

    // Appends a new style and a run of it ending at the last character;
    // indexed: SetStyle may find it again.
    void AppendStyleRun(const SDF::Obj* font, const UInt8 color[3], double size, bool indexed);

    // The styles SetStyle looks through, by font, colour and size, to their
    // index in m_styles.
    std::map<StyleKey, std::size_t> m_style_index;
};

// A line record of m_numbers as read back.
struct ExtractedLine {
    UInt64 m_index = 0;       // of the record
    UInt64 m_next = 0;        // of the next line record
    UInt64 m_first_word = 0;  // of its first word record
    Int32 m_word_count = 0;
    bool m_has_quads = false;
    Int32 m_flow = 0;
    Int32 m_para = 0;
    bool m_hyphenated = false;
    Rect m_box;
    Quad m_quad;  // the box's corners in box-only form
};

// A word record as read back.
struct ExtractedWord {
    UInt64 m_index = 0;
    UInt64 m_next = 0;
    Int32 m_glyph_count = 0;
    UInt64 m_text_start = 0;
    UInt32 m_char_count = 0;
    // Box-only form: x from the record, y from the line's box.
    Rect m_box;
    Quad m_quad;
    // Per glyph two numbers (x1, x2) in box-only form, else eight (its quad).
    const double* m_glyphs = nullptr;
};

// The first line record's index.
constexpr UInt64 kFirstLineIndex = 1;

// Reads the line record at index (kFirstLineIndex, then line.m_next). False
// at the end of the array or when the record does not fit in it.
bool ReadLine(const ExtractedText& text, UInt64 index, ExtractedLine& line) noexcept;
// Reads the word record at index (line.m_first_word, then word.m_next) of
// line. False past the line's last word or when the record does not fit.
bool ReadWord(const ExtractedText& text, const ExtractedLine& line, UInt64 index, ExtractedWord& word) noexcept;

}  // namespace kzr::PDF
