/*
 * Turns one page's text result into tab-separated records appended to the caller's string, and
 * cuts a zones file into the JSON text for each page. Line and word records come from a flat array
 * of doubles, where the lengths and counts of each record are checked before its body is read.
 * Table and zone records come from the structured result: the text of cells and zones is first
 * gathered into maps, then looked up as the records are written. The zones reader uses the JSON
 * parser to prove the form, then slices the original string with two small scanners.
 */
#include "Apps/TextDump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/JsonDom.h"
#include "PDF/Text/ExtractedText.h"

namespace kzr::Apps {

namespace {

// Each trailing byte carries six bits: for U+00E9, 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29, giving
// C3 A9. The value is not checked here; AppendUtf8 replaces surrogates first, and its pairs reach
// at most 0x10FFFF.
void AppendCodePoint(UInt32 c, std::string& out)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Reads four doubles from v and keeps their order, unlike AppendDumpRect. No newline is added,
// since a W record goes on with its text. snprintf cuts an extremely long number short rather than
// overrunning buf.
void AppendBox(const char* kind, const double* v, std::string& out)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s\t%.2f %.2f %.2f %.2f", kind, v[0], v[1], v[2], v[3]);
    out += buf;
}

// A count or index stored as a double: a whole number within [0, limit].
bool Whole(double v, double limit, UInt64& n)
{
    // The negated test also turns away NaN, which fails every comparison. The range is checked
    // before the cast because converting an out-of-range double to an integer is undefined.
    if (!(v >= 0) || v > limit || v != std::floor(v)) return false;
    n = UInt64(v);
    return true;
}

// Puts the smaller coordinates first, whichever corners the rectangle holds, and starts with the
// tab that separates it from the field before.
void AppendDumpRect(const PDF::Rect& r, std::string& out)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "\t%.2f %.2f %.2f %.2f", std::fmin(r.x1, r.x2), std::fmin(r.y1, r.y2),
                  std::fmax(r.x1, r.x2), std::fmax(r.y1, r.y2));
    out += buf;
}

// The format must consume exactly one double; callers put any separator into it.
void AppendDumpNumber(const char* format, double v, std::string& out)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    out += buf;
}

// The words of the lines of a page result, joined by spaces, gathered under
// a key that key_of gives each line (lines it answers false for are left).
template <class KeyOf, class Map>
void GatherDumpText(const PDF::ExtractedText& text, KeyOf key_of, Map& texts)
{
    PDF::ExtractedLine line;
    for (UInt64 at = PDF::kFirstLineIndex; PDF::ReadLine(text, at, line); at = line.m_next) {
        typename Map::key_type key;
        if (!key_of(line, key)) continue;
        std::string& into = texts[key];
        PDF::ExtractedWord word;
        for (UInt64 w = line.m_first_word; PDF::ReadWord(text, line, w, word); w = word.m_next) {
            // Subtracting after the first test avoids a sum that could wrap. With 10 units, a word
            // at 8 with 3 characters is skipped because 3 > 10 - 8.
            if (word.m_text_start > text.m_text.size() || word.m_char_count > text.m_text.size() - word.m_text_start)
                continue;
            if (!into.empty()) into += ' ';
            AppendUtf8(text.m_text.data() + word.m_text_start, word.m_char_count, into);
        }
    }
}

// The end of the JSON value that starts at i of a well-formed text.
std::size_t SkipDumpJsonValue(const std::string& s, std::size_t i)
{
    // Counts open brackets, so a nested value is taken whole: for [1,"]"], starting at 0 the
    // answer is 7, the comma after it.
    int depth = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            // Brackets inside a string must not count. The character after a backslash is stepped
            // over, so an escaped quote does not end the string.
            for (++i; i < s.size() && s[i] != '"'; ++i)
                if (s[i] == '\\') ++i;
            if (depth == 0) return i + 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // This bracket closes the container around a bare value, as in {"2":1}, so it is left
            // for the caller.
            if (depth == 0) return i;
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            return i;
        }
    }
    return i;
}

std::size_t SkipDumpJsonSpace(const std::string& s, std::size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return i;
}

}  // namespace

void WriteTableAndZoneRecords(const PDF::ExtractedText& text, std::string& out)
{
    // Cell text by (table, first row, first column); zone text by zone.
    struct CellKey {
        Int32 table, row, col;
        bool operator<(const CellKey& o) const
        {
            // Orders by table, then row, then column; the map needs all three so that different
            // cells never share a key.
            return table != o.table ? table < o.table : row != o.row ? row < o.row : col < o.col;
        }
    };
    std::map<CellKey, std::string> cell_texts;
    GatherDumpText(
        text,
        [&](const PDF::ExtractedLine& line, CellKey& key) {
            // Paragraph numbers index m_para_tables directly; 0 or less means the line has no
            // entry there.
            if (line.m_para <= 0 || std::size_t(line.m_para) >= text.m_para_tables.size()) return false;
            const PDF::ParaTablePos& pos = text.m_para_tables[std::size_t(line.m_para)];
            key = CellKey{pos.m_table, pos.m_row_start, pos.m_col_start};
            return pos.m_table > 0;
        },
        cell_texts);
    std::map<Int32, std::string> zone_texts;
    GatherDumpText(
        text,
        [&](const PDF::ExtractedLine& line, Int32& key) {
            // The paragraph's entry decides even when its zone is 0. The per-line map is consulted
            // just for lines without such an entry.
            if (line.m_para > 0 && std::size_t(line.m_para) < text.m_para_zones.size()) {
                key = text.m_para_zones[std::size_t(line.m_para)].m_zone;
            } else {
                const auto it = text.m_line_zones.find(line.m_index);
                key = it == text.m_line_zones.end() ? 0 : it->second.m_zone;
            }
            return key > 0;
        },
        zone_texts);

    for (UInt32 t = 0; t < text.m_tables.size(); ++t) {
        const PDF::TableRecord& table = text.m_tables[t];
        const Int32 n = Int32(t + 1);
        out += "TABLE\t" + std::to_string(n) + "\t" + std::to_string(table.m_rows) + "\t" +
               std::to_string(table.m_cols);
        AppendDumpRect(table.m_box.m_rect, out);
        AppendDumpNumber("\t%g", table.m_confidence, out);
        out += "\t" + std::to_string(table.m_rotation) + "\t";
        for (std::size_t i = 0; i < table.m_row_separators.size(); ++i)
            AppendDumpNumber(i ? " %.2f" : "%.2f", table.m_row_separators[i], out);
        out += '\t';
        for (std::size_t i = 0; i < table.m_col_separators.size(); ++i)
            AppendDumpNumber(i ? " %.2f" : "%.2f", table.m_col_separators[i], out);
        out += '\n';
        const Int64 rows = table.m_rows;
        const Int64 cols = table.m_cols;
        // Keeps the slot index below within the grid; a table that fails gets its TABLE record but
        // no cells. The product is taken in 64 bits.
        if (rows <= 0 || cols <= 0 || UInt64(rows * cols) > table.m_grid.size()) continue;
        for (Int64 r = 0; r < rows; ++r) {
            for (Int64 c = 0; c < cols; ++c) {
                // The grid is stored row by row: with 3 columns, row 1 column 2 is slot 5.
                const PDF::CellSlot& slot = table.m_grid[UInt32(r * cols + c)];
                if (slot.m_kind == PDF::CellSlot::e_covered) continue;
                out += "CELL\t" + std::to_string(n) + "\t" + std::to_string(r) + "\t" + std::to_string(c) + "\t" +
                       std::to_string(slot.m_row_span) + "\t" + std::to_string(slot.m_col_span);
                AppendDumpRect(slot.m_box.m_rect, out);
                out += '\t';
                // Finds text when a paragraph's starting row and column equal this slot's, which
                // is why spanning cells are keyed by their start.
                const auto it = cell_texts.find(CellKey{n, Int32(r), Int32(c)});
                if (it != cell_texts.end()) out += it->second;
                out += '\n';
            }
        }
    }
    for (UInt32 z = 0; z < text.m_zones.size(); ++z) {
        const PDF::ZoneRecord& zone = text.m_zones[z];
        out += "ZONE\t" + std::to_string(z + 1) + "\t" + std::to_string(zone.m_kind);
        AppendDumpRect(zone.m_box.m_rect, out);
        AppendDumpNumber("\t%g", zone.m_confidence, out);
        out += "\t" + std::to_string(zone.m_rotation) + "\t";
        const auto it = zone_texts.find(Int32(z + 1));
        if (it != zone_texts.end()) out += it->second;
        out += '\n';
    }
}

const std::string& PageZones::ForPage(long n) const
{
    // After an object was read m_all is empty, so a page without a member gets the empty string.
    // The reference is valid as long as this object and its entry are.
    const auto it = m_pages.find(n);
    return it == m_pages.end() ? m_all : it->second;
}

bool ReadPageZones(const std::string& json, PageZones& out, std::string& error)
{
    out = PageZones();
    JsonDom dom = JsonDom::Parse(json);
    const bool parsed = !dom.HasParseError();
    const bool is_array = parsed && dom.IsArray();
    const bool is_object = parsed && dom.IsObject();
    if (parsed) {
        error.clear();
    } else {
        error = std::string("not JSON: ") + (dom.GetErrorMessage() ? dom.GetErrorMessage() : "") + " at offset " +
                std::to_string(dom.GetErrorOffset());
    }
    dom.Free();
    if (!parsed) return false;
    if (is_array) {
        out.m_all = json;
        return true;
    }
    if (!is_object) {
        error = "neither an array nor an object";
        return false;
    }
    // The parse has shown the text well-formed: each member is a name, a
    // colon and one value, whose text is taken as it stands (so that 1 and
    // 1.0 stay what they were).
    std::size_t i = SkipDumpJsonSpace(json, 0) + 1;
    for (;;) {
        i = SkipDumpJsonSpace(json, i);
        if (i >= json.size() || json[i] == '}') break;
        // Commas are passed over here, so the rest of the loop begins at a member name.
        if (json[i] == ',') {
            ++i;
            continue;
        }
        // name_end lies just past the closing quote. For "12" starting at 1 it is 5, and substr(2,
        // 2) gives 12. Escapes stay undecoded, so an escaped digit is refused as a page number.
        const std::size_t name_end = SkipDumpJsonValue(json, i);
        const std::string name = json.substr(i + 1, name_end - i - 2);
        char* end = nullptr;
        const long page = std::strtol(name.c_str(), &end, 10);
        // strtol accepts a leading plus or space, so both are refused separately.
        if (name.empty() || *end || page < 1 || name[0] == '+' || name[0] == ' ') {
            error = "member \"" + name + "\" is not a page number";
            // Members already stored are dropped, so a failed read leaves no partial zones.
            out = PageZones();
            return false;
        }
        i = SkipDumpJsonSpace(json, name_end);
        i = SkipDumpJsonSpace(json, i + 1);  // past the colon
        const std::size_t value_end = SkipDumpJsonValue(json, i);
        // The last member for a page wins; "1" and "01" name the same page.
        out.m_pages[page] = json.substr(i, value_end - i);
        i = value_end;
    }
    return true;
}

void AppendUtf8(const UInt16* units, std::size_t count, std::string& out)
{
    for (std::size_t i = 0; i < count; ++i) {
        UInt32 c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = U+1F600. A
            // pair split by the end of count is not joined.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        } else if (c < 0x20 || c == 0x7F) {
            // Tabs and newlines separate fields and records, so they must not come through from
            // the text.
            c = ' ';
        }
        AppendCodePoint(c, out);
    }
}

UInt64 WriteTextLines(const std::vector<double>& numbers, const std::vector<UInt16>& text, std::string& out)
{
    const std::size_t size = numbers.size();
    UInt64 lines = 0;
    UInt64 words = 0;
    if (size == 0 || !Whole(numbers[0], double(size), lines)) {
        out += "X\tmalformed line count\n";
        return 0;
    }
    std::size_t at = 1;
    for (UInt64 l = 0; l < lines; ++l) {
        // Header: count, length, flow, paragraph, hyphen flag, box; eight
        // quad numbers follow when the count is negative.
        if (size - at < 9) {
            out += "X\tmalformed line record\n";
            return words;
        }
        const double* line = numbers.data() + at;
        // The sign of the word count tells the layout: -3 means three words with quads, 3 means
        // three box-only words.
        const bool quads = line[0] < 0;
        UInt64 count = 0;
        UInt64 length = 0;
        // The length includes the header and may not exceed what remains, so end never passes the
        // array and size - at cannot wrap.
        if (!Whole(std::fabs(line[0]), double(size), count) || !Whole(line[1], double(size - at), length) ||
            length < (quads ? 17u : 9u)) {
            out += "X\tmalformed line record\n";
            return words;
        }
        AppendBox("L", line + 5, out);
        out += '\n';
        const std::size_t end = at + length;
        std::size_t w = at + (quads ? 17 : 9);
        for (UInt64 k = 0; k < count; ++k) {
            UInt64 glyphs = 0;
            UInt64 start = 0;
            UInt64 chars = 0;
            const std::size_t head = quads ? 15 : 5;
            // The order matters: start is proved within the text before it is subtracted from its
            // size. Glyphs are compared by division, which cannot overflow: a box-only word with
            // 11 numbers left has room for (11 - 5) / 2 = 3.
            if (end - w < head || !Whole(numbers[w], double(size), glyphs) ||
                !Whole(numbers[w + 1], double(text.size()), start) ||
                !Whole(numbers[w + 2], double(text.size() - start), chars) ||
                glyphs > (end - w - head) / (quads ? 8 : 2)) {
                out += "X\tmalformed word record\n";
                return words;
            }
            const double* word = numbers.data() + w;
            double box[4];
            if (quads) {
                for (int i = 0; i < 4; ++i) box[i] = word[3 + i];
            } else {
                // Box-only words keep their x extent; the line gives the y.
                box[0] = word[3];
                box[1] = line[6];
                box[2] = word[4];
                box[3] = line[8];
            }
            AppendBox("W", box, out);
            out += '\t';
            AppendUtf8(text.data() + start, chars, out);
            out += '\n';
            ++words;
            // Glyph numbers are passed over unread: a quad word with 2 glyphs takes 15 + 16 = 31
            // numbers.
            w += head + (quads ? 8 : 2) * glyphs;
        }
        // The words must fill the stated length exactly, else the next header would be read from
        // the wrong place. Records already written stay in out.
        if (w != end) {
            out += "X\tmalformed line length\n";
            return words;
        }
        at = end;
    }
    return words;
}

}  // namespace kzr::Apps
