/*
 * Collects charstrings and a bounding box one glyph at a time, then lays them out in memory as a
 * CID-keyed CFF font. AddGlyph passes the outline to the glyph writer and grows the box in the
 * caller's units. BuildFont scales that box, adds its names to the string table and writes the
 * font in repeated passes, because the offsets stored in the Top DICT affect its length. Glyph 0
 * has no CID, so the CID list is one shorter than the glyph list. A successful build empties the
 * collected state.
 */
#include "PDF/Font/TType/CIDCFFGenerator.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "PDF/Font/TType/CFFGenerator.h"

namespace kzr::CFF {

using Filters::FilterWriter;

namespace {

constexpr const char* kSource = "TType/CIDCFFGenerator";
// The box starts inverted, minimum above maximum, so the first point within this range sets all
// four limits.
constexpr double kBBoxInit = 99999999;

}  // namespace

CIDCFFGenerator::CIDCFFGenerator()
    : m_output(32000, false), m_bbox{kBBoxInit, kBBoxInit, -kBBoxInit, -kBBoxInit} {
    m_glyphs.SetReportSite(kSource, "WriteType2Num");
}

CIDCFFGenerator::~CIDCFFGenerator() = default;

void CIDCFFGenerator::SetGlyphRounding(Int32 rounding) {
    // The grid is kept here as well as in the writer so that SetRoundingFlag can restore it: with
    // a grid of 10, flag 0 passes 0 on and flag 1 passes 10 again. Negative values count as no
    // grid.
    m_rounding = rounding > 0 ? rounding : 0;
    m_glyphs.SetRounding(static_cast<UInt32>(m_rounding));
}

void CIDCFFGenerator::SetRoundingFlag(Int64 flag) {
    m_glyphs.SetRounding(flag != 0 ? static_cast<UInt32>(m_rounding) : 0);
}

void CIDCFFGenerator::AddGlyph(const std::vector<UInt8>& oprs, const std::vector<double>& points, double width) {
    if (m_glyphs.GlyphCount() >= CFFGenerator::kMaxGlyphs) {
        Common::ReportText({"glyph_count < 65535", __LINE__, kSource, "AddGlyph"}, "Too many glyphs for a CFF font");
    }
    // The writer goes first: if it throws, the box has not yet taken in the refused glyph.
    m_glyphs.WriteGlyph(oprs.data(), oprs.size(), points.data(), points.size(), width);
    std::size_t p = 0;
    for (UInt8 op : oprs) {
        // Operators 1 and 2 use one point and 3 uses three, so the sequence 1, 2, 3 reads five
        // points, or ten numbers.
        const int n = op == 1 || op == 2 ? 1 : op == 3 ? 3 : 0;
        for (int k = 0; k < n; ++k, p += 2) {
            const double x = points[p], y = -points[p + 1];
            if (x < m_bbox[0]) m_bbox[0] = x;
            if (x > m_bbox[2]) m_bbox[2] = x;
            if (y < m_bbox[1]) m_bbox[1] = y;
            if (y > m_bbox[3]) m_bbox[3] = y;
        }
    }
}

UInt32 CIDCFFGenerator::AddString(const std::string& text) { return m_strings.Add(text); }

void CIDCFFGenerator::Reset() {
    m_glyphs.Reset();
    // String ids that AddString returned before this call no longer stand for their texts
    // afterwards.
    m_strings.TruncateTo(0);
    m_bbox[0] = m_bbox[1] = kBBoxInit;
    m_bbox[2] = m_bbox[3] = -kBBoxInit;
}

const UInt8* CIDCFFGenerator::BuildFont(UInt32* size, const char* ps_name, const char* family_name,
                                        const std::vector<UInt16>& cids) {
    const UInt32 n = m_glyphs.GlyphCount();
    if (n == 0) {
        Common::ReportText({"glyph_count > 0", __LINE__, kSource, "BuildFont"}, "CFF font has no glyphs");
    }
    if (cids.size() + 1 != n) {
        // The charset names glyphs 1 to n - 1 by CID; a list of another
        // length would misname them or run past the charset.
        Common::ReportText({"cids.size() + 1 == glyph_count", __LINE__, kSource, "BuildFont"},
                           "CID list does not match the glyphs");
    }
    const std::string name = ps_name ? ps_name : "";
    const std::string family = family_name ? family_name : "";
    const double s = m_glyphs.GetScale();
    // Marks the end of strings added by the caller, so that a build that fails the size check or
    // does not settle drops just its own names.
    const std::size_t strings_before = m_strings.Size();
    AddString(name);
    AddString(family);
    const UInt32 registry = AddString("Vantrel");
    const UInt32 ordering = AddString("Identity");
    const UInt32 font_name = AddString(name);
    try {
        // Six bytes a glyph cover its two-byte CID in the charset and a CharStrings offset of up
        // to four bytes.
        detail::CheckFontSize(m_glyphs.Size(), m_strings.IndexBytes() + 6ull * n + name.size() + 1024, "BuildFont");
    } catch (...) {
        m_strings.TruncateTo(strings_before);
        throw;
    }

    // A pass writes these values while the new_ variables record where each part landed. DICT
    // integers vary in length, so a larger offset can lengthen the Top DICT and move everything
    // behind it.
    Int32 charset_offset = 0, charstrings_offset = 0, fdselect_offset = 0, fdarray_offset = 0;
    Int32 private_size = 0, private_offset = -1;
    UInt32 top_mark = 0, top_length = 0, fd_mark = 0, fd_length = 0;
    UInt32 new_charset = 0, new_fdselect = 0, new_charstrings = 0, new_fdarray = 0, new_private = 0;
    UInt32 new_private_size = 0;
    FilterWriter w(&m_output);
    const auto position = [&]() { return detail::Position(w, m_output); };
    const auto op2 = [&](int op) {
        w.WriteUChar(12);
        w.WriteUChar(static_cast<unsigned char>(op));
    };
    const auto write_pass = [&]() {
        top_mark = detail::WriteFontHead(w, m_output, name);
        const UInt32 top_start = position();
        // ROS must come first in the Top DICT, since it marks the font as CID-keyed.
        Filters::WriteCFFDictInt(w, static_cast<Int32>(registry));
        Filters::WriteCFFDictInt(w, static_cast<Int32>(ordering));
        Filters::WriteCFFDictInt(w, 0);
        op2(30);  // ROS
        // Takes the last CID as the highest, so cids has to ascend: 3, 7, 20 gives a count of 21.
        Filters::WriteCFFDictInt(w, cids.empty() ? 0 : cids.back() + 1);
        op2(34);  // CIDCount
        for (int i = 0; i < 4; ++i) Filters::WriteCFFDictNum(w, m_bbox[i] * s);
        w.WriteUChar(5);
        // The Font DICT below carries an identity matrix, so the two combine to 0.001 and the
        // scaling is not applied twice.
        const double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
        for (double v : matrix) Filters::WriteCFFDictNum(w, v);
        op2(7);
        Filters::WriteCFFDictInt(w, charset_offset);
        w.WriteUChar(15);
        Filters::WriteCFFDictInt(w, charstrings_offset);
        w.WriteUChar(17);
        Filters::WriteCFFDictInt(w, 5);
        op2(31);  // CIDFontVersion
        Filters::WriteCFFDictInt(w, fdselect_offset);
        op2(37);
        Filters::WriteCFFDictInt(w, fdarray_offset);
        op2(36);
        top_length = position() - top_start;
        detail::WriteStringIndex(w, m_strings.Strings());
        Filters::WriteBE16(w, 0);  // Global Subr INDEX
        new_charset = position();
        // Charset format 0 lists one CID per glyph from glyph 1 on; glyph 0 is implied.
        w.WriteUChar(0);
        for (UInt16 cid : cids) Filters::WriteBE16(w, cid);
        new_fdselect = position();
        // FDSelect format 3 with a single range: from glyph 0 on, Font DICT 0 applies, and n is
        // the sentinel that closes the range.
        w.WriteUChar(3);
        Filters::WriteBE16(w, 1);
        Filters::WriteBE16(w, 0);
        w.WriteUChar(0);
        Filters::WriteBE16(w, n);
        new_charstrings = position();
        detail::WriteCharStringsIndex(w, n, m_glyphs.Ends(), m_glyphs.Data(), m_glyphs.Size());
        new_fdarray = position();
        Filters::WriteBE16(w, 1);
        w.WriteUChar(4);
        Filters::WriteBE32(w, 1);
        fd_mark = position();
        // The end offset of the Font DICT is unknown until it is written. A fixed four-byte slot
        // lets it be patched later without moving anything.
        Filters::WriteBE32(w, 0);
        const UInt32 fd_start = position();
        const double fd_matrix[6] = {1, 0, 0, 1, 0, 0};
        for (double v : fd_matrix) Filters::WriteCFFDictNum(w, v);
        op2(7);
        Filters::WriteCFFDictInt(w, static_cast<Int32>(font_name));
        op2(38);  // FontName
        detail::WritePrivateEntry(w, position(), private_size, private_offset);
        fd_length = position() - fd_start;
        detail::WritePrivateBlock(w, m_output, &new_private, &new_private_size);
    };
    const auto take_offsets = [&]() {
        charset_offset = static_cast<Int32>(new_charset);
        fdselect_offset = static_cast<Int32>(new_fdselect);
        charstrings_offset = static_cast<Int32>(new_charstrings);
        fdarray_offset = static_cast<Int32>(new_fdarray);
        private_offset = static_cast<Int32>(new_private);
        private_size = static_cast<Int32>(new_private_size);
    };
    if (!detail::RunPasses(m_output, w, write_pass, take_offsets)) {
        m_strings.TruncateTo(strings_before);
        return nullptr;
    }
    UInt8* out = detail::FinishFont(m_output, top_mark, top_length, size);
    // INDEX offsets count from 1, so a Font DICT of 40 bytes ends at offset 41.
    detail::PatchBE32(out, fd_mark, fd_length + 1);
    // Reset leaves m_output alone, so the returned bytes outlive it.
    Reset();
    return out;
}

}  // namespace kzr::CFF
