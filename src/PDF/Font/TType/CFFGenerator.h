#pragma once
// CFFGenerator: Type 2 charstrings made from glyph outlines and the
// name-keyed CFF font built around them.
//
// Outlines are in the path form of content elements (operators 1 move,
// 2 line, 3 cubic, 6 close; x, y per point) with y pointing down; the
// charstrings negate it back. An outline with more operators than the
// operator budget is simplified first: small subpaths are refitted with
// fewer curves, then the smallest subpaths and the shortest segments are
// dropped until it fits or nothing more may go.
//
// Limits are checked before anything is written: at most 65,535 glyphs
// (the CFF INDEX count), charstrings and the font below the 32-bit offsets
// of INDEX and DICT data, numbers finite and within 32 bits. A glyph or a
// font that cannot fit fails with kzr::Common::Exception and leaves the
// generator as it was before the call.
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace kzr::CFF {

// The parts shared by the name-keyed and the CID-keyed font: INDEX heads,
// the String INDEX and the fixed Private DICT.
namespace detail {

// The String INDEX: SIDs from 391 in the order strings were added.
class StringTable {
public:
    UInt32 Add(const std::string& text);
    std::size_t Size() const { return m_strings.size(); }
    // Drops the strings added after the first `count`.
    void TruncateTo(std::size_t count);
    const std::vector<std::string>& Strings() const { return m_strings; }
    UInt64 IndexBytes() const;

private:
    std::map<std::string, UInt32> m_ids;
    std::vector<std::string> m_strings;
};

// Header, Name INDEX and the head of the one-entry Top DICT INDEX; returns
// the position of the Top DICT's end offset, patched once its length is known.
UInt32 WriteFontHead(Filters::FilterWriter& w, Filters::MemoryFilter& out, const std::string& ps_name);
// Flushes and gives the output's length.
UInt32 Position(Filters::FilterWriter& w, Filters::MemoryFilter& out);
void PatchBE32(UInt8* data, UInt32 at, UInt32 v);
// Runs write_pass (which writes the whole font) until two passes in a row
// give the same length, calling take_offsets between passes; false after
// five passes that do not settle.
template <class Write, class Take>
bool RunPasses(Filters::MemoryFilter& out, Filters::FilterWriter& w, Write write_pass, Take take_offsets) {
    UInt64 previous_length = 0;
    for (int pass = 1;; ++pass) {
        out.ResetBuffer();
        w.AttachFilter(&out);
        write_pass();
        const UInt64 length = Position(w, out);
        if (length == previous_length) return true;
        if (pass == 5) return false;
        previous_length = length;
        take_offsets();
    }
}
void WriteStringIndex(Filters::FilterWriter& w, const std::vector<std::string>& strings);
void WriteCharStringsIndex(Filters::FilterWriter& w, UInt32 count, const std::vector<UInt32>& ends,
                           const UInt8* data, UInt64 size);
void WritePrivateDict(Filters::FilterWriter& w);
// The Private DICT and the two zero bytes after it, which are not part of
// it; gives its offset and size.
void WritePrivateBlock(Filters::FilterWriter& w, Filters::MemoryFilter& out, UInt32* offset, UInt32* size);
// The last steps of a settled build: the Top DICT's end offset patched,
// the size stored; the bytes.
UInt8* FinishFont(Filters::MemoryFilter& out, UInt32 top_mark, UInt32 top_length, UInt32* size);
// The Private operator's size and offset; an unknown offset (negative) is
// estimated as the position after the entry.
void WritePrivateEntry(Filters::FilterWriter& w, UInt32 position, Int32 private_size, Int32 private_offset);
// Refuses a font whose data would pass the 32-bit offsets of DICT data.
void CheckFontSize(UInt64 charstring_bytes, UInt64 other_bytes, const char* function);
}  // namespace detail

class CFFGenerator {
public:
    static constexpr Int32 kNoSimplification = 2147483647;
    static constexpr UInt32 kMaxGlyphs = 65535;
    // SIDs of custom strings start after the standard strings.
    static constexpr UInt32 kFirstCustomSID = 391;

    CFFGenerator();
    ~CFFGenerator();
    CFFGenerator(const CFFGenerator&) = delete;
    CFFGenerator& operator=(const CFFGenerator&) = delete;

    void SetOperatorBudget(Int32 budget) { m_operator_budget = budget; }
    Int32 GetOperatorBudget() const { return m_operator_budget; }

    // The writer that WriteType2Int, WriteType2Num and WriteCharString
    // append to; not owned.
    void SetWriter(Filters::FilterWriter* writer) { mp_writer = writer; }
    void WriteType2Int(Int32 v);
    void WriteType2Num(double x);
    // One complete charstring: width, moves, lines, curves, endchar. The
    // outline's points must cover its operators ("Glyph outline has too few
    // points"); the caller's vectors are not changed.
    void WriteCharString(const std::vector<UInt8>& oprs, const std::vector<double>& points, double width);
    // Replaces an outline by a refitted one: curves flattened, each
    // polyline refitted with cubic curves within an error bound of 30; the
    // result has no close operators.
    // Outlines that flatten to more than kMaxRefitPoints points are refused
    // ("Outline too large to refit"): fitting grows faster than the points.
    static void GenerateNewOperators(std::vector<UInt8>& oprs, std::vector<double>& points);
    static constexpr std::size_t kMaxRefitPoints = 8192;

    // Appends the next glyph's charstring to the font being collected.
    // Fails, leaving the font unchanged, past 65,535 glyphs.
    void AddGlyph(const std::vector<UInt8>& oprs, const std::vector<double>& points, double width);
    UInt32 GetGlyphCount() const { return static_cast<UInt32>(m_charstring_ends.size()); }

    // The SID of the string, added when new.
    UInt32 AddString(const std::string& text);

    // The name-keyed CFF font of the glyphs collected, or null when five
    // passes give no stable length. The bytes belong to the generator and
    // stay valid until its next build; a successful build empties it for
    // the next font. bbox (four numbers) and matrix (six) may be null.
    // Fails for a font without glyphs or one past the format's offsets.
    const UInt8* BuildFont(UInt32* size, const char* ps_name, const char* family_name, const double* bbox,
                           const double* matrix);

    // Drops the glyphs and strings collected.
    void Reset();

private:
    // GenerateNewOperators without the report: false (vectors unchanged)
    // when the outline is too large.
    static bool Refit(std::vector<UInt8>& oprs, std::vector<double>& points);
    void WriteCharStringBody(const std::vector<UInt8>& oprs, const std::vector<double>& points,
                             const std::vector<UInt32>* point_counts, const std::vector<bool>* deleted);
    void Simplify(std::vector<UInt8>& oprs, std::vector<double>& points, std::vector<UInt32>& point_counts,
                  std::vector<bool>& deleted) const;
    UInt32 Position();

    Int32 m_operator_budget = kNoSimplification;
    Filters::FilterWriter* mp_writer = nullptr;

    Filters::MemoryFilter m_charstrings;
    std::vector<UInt32> m_charstring_ends;
    Filters::MemoryFilter m_output;
    detail::StringTable m_strings;
};

}  // namespace kzr::CFF
