#pragma once
// Number operands of CFF font programs and the small parts of CID font
// data built beside them.
//
// CFF DICT operands and Type 2 charstring operands are written through a
// FilterWriter. Charstring numbers have two forms: the exact one (16.16
// fixed point rounded to nearest) of the name-keyed fonts, and the one of
// generated CID fonts, which may first round values to a grid and truncates
// the 16.16 fraction. Every number written must be finite and its integer
// part must fit in 32 bits; anything else is refused rather than written
// as bytes no reader could take back.
#include <cstddef>
#include <set>
#include <vector>

#include "Common/Types.h"
#include "Filters/MemoryFilter.h"

namespace kzr::Filters {

class FilterWriter;

// Big-endian fields of CFF and sfnt data.
void WriteBE16(FilterWriter& w, UInt32 v);
void WriteBE32(FilterWriter& w, UInt32 v);

// The shortest DICT integer: 1, 2, 3 (28) or 5 (29) bytes.
void WriteCFFDictInt(FilterWriter& w, Int32 v);
// An integral value as WriteCFFDictInt, any other as a DICT real (byte 30
// and the nibbles of its "%g" text). Values that are not finite are refused.
void WriteCFFDictNum(FilterWriter& w, double x);

// A Type 2 charstring integer. Values beyond 16 bits are built as
// (v >> 10) * 1024 + (v & 1023) with the mul and add operators.
void WriteType2Int(FilterWriter& w, Int32 v);

struct Type2NumForm {
    // Not 0: the value is first moved to the nearest multiple of 1/rounding
    // (halves to even).
    UInt32 rounding = 0;
    // The 16.16 fraction rounded to nearest (halves away from zero), or
    // truncated toward zero.
    bool round_fixed = true;
    // Where a refused value is reported from.
    const char* file = "Filters/CFFOperands";
    const char* function = "WriteType2Num";
};

// A Type 2 charstring number: an integer as WriteType2Int, a value within
// 16 bits as 16.16 fixed point (byte 255), any other as its floor, its
// fraction and add. NaN fails with "Unexpected NaN in CFF data"; an
// infinite value or one whose floor leaves 32 bits fails with "Number out
// of range in CFF data".
void WriteType2Num(FilterWriter& w, double x, const Type2NumForm& form = {});

// The charstring writer of generated CID fonts: each glyph's outline
// (path operators 1 move, 2 line, 3 cubic, other codes without points)
// scaled by a factor, as rmoveto, rlineto and rrcurveto with the
// advance width first and endchar last, appended to one buffer.
class Type2GlyphWriter {
public:
    Type2GlyphWriter();

    void SetScale(double scale) { m_scale = scale; }
    double GetScale() const { return m_scale; }
    // rounding 0 turns rounding off.
    void SetRounding(UInt32 rounding) { m_form.rounding = rounding; }
    // Where refused numbers are reported from.
    void SetReportSite(const char* file, const char* function) {
        m_form.file = file;
        m_form.function = function;
    }

    // Appends one charstring; the width is written as width x scale + 0.5.
    // An outline whose operators need more points than it has is refused
    // ("Glyph outline has too few points") and nothing is appended; so is a
    // buffer that would pass the largest CFF INDEX offset.
    void WriteGlyph(const UInt8* oprs, std::size_t op_count, const double* points, std::size_t point_values,
                    double width);

    // The charstrings back to back, glyph 0 first.
    const UInt8* Data() { return m_buffer.GetBuffer(); }
    UInt64 Size() { return m_buffer.Count(); }
    // For each glyph, the buffer length after its charstring.
    const std::vector<UInt32>& Ends() const { return m_ends; }
    UInt32 GlyphCount() const { return static_cast<UInt32>(m_ends.size()); }
    // The smallest scaled coordinate written since the last Reset (a large
    // value when none).
    double MinCoordinate() const { return m_min_coordinate; }
    void Reset();

private:
    MemoryFilter m_buffer;
    std::vector<UInt32> m_ends;
    double m_scale = 1.0;
    double m_min_coordinate;
    Type2NumForm m_form;
};

// The points (x, y pairs) the operators of an outline take in the
// charstring writers: codes 1 and 2 one, 3 three, any other none.
std::size_t OutlinePointsNeeded(const UInt8* oprs, std::size_t op_count);

// The /CIDSet bitmap: (highest CID + 8) / 8 bytes, CID c setting bit
// 0x80 >> (c mod 8) of byte c / 8. Empty for no CIDs.
std::vector<UInt8> MakeCIDSet(const std::set<UInt16>& cids);

// The compact width array of a CID font, c [w1 w2 ...] c [w ...], built one
// CID at a time; a CID that directly follows the last one joins its group.
class CompactWidthArray {
public:
    struct Group {
        UInt32 first_cid;
        std::vector<double> widths;
    };
    void Add(UInt32 cid, double width);
    const std::vector<Group>& Groups() const { return m_groups; }

private:
    std::vector<Group> m_groups;
    UInt32 m_last_cid = 0;
};

}  // namespace kzr::Filters
