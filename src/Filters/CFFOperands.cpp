/*
 * Writes numbers in the operand encodings of CFF data and builds glyph charstrings from them. DICT
 * and charstring integers share WriteShortInt and part ways beyond 16 bits, where DICT has a
 * longer form and charstrings need arithmetic. Type2GlyphWriter appends glyphs to one buffer, with
 * their end offsets in m_ends, and takes back a glyph that fails. The last functions pack CIDs
 * into a bit set and widths into runs of consecutive CIDs.
 */
#include "Filters/CFFOperands.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"

namespace kzr::Filters {
namespace {

constexpr double kInt32Limit = 2147483648.0;  // 2^31

// The one-, two- and three-byte (28) forms shared by DICT and charstring
// integers; false when v needs a longer one.
bool WriteShortInt(FilterWriter& w, Int32 v) {
    if (v >= -107 && v <= 107) {
        w.WriteUChar(static_cast<unsigned char>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        // The first byte carries the high part: 1000 - 108 = 892 is written as 250, 124. The
        // negative branch does the same with the magnitude, so -1000 is 254, 124.
        w.WriteUChar(static_cast<unsigned char>(247 + (v - 108) / 256));
        w.WriteUChar(static_cast<unsigned char>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        w.WriteUChar(static_cast<unsigned char>(251 + (-v - 108) / 256));
        w.WriteUChar(static_cast<unsigned char>((-v - 108) % 256));
    } else if (v >= -32768 && v <= 32767) {
        w.WriteUChar(28);
        // Converted to unsigned before the shift to get the two's complement bytes: -2000 gives F8
        // 30.
        w.WriteUChar(static_cast<unsigned char>((static_cast<UInt32>(v) >> 8) & 0xFF));
        w.WriteUChar(static_cast<unsigned char>(static_cast<UInt32>(v) & 0xFF));
    } else {
        return false;
    }
    return true;
}

void WriteRounded(FilterWriter& w, double x, const Type2NumForm& form, int depth);

}  // namespace

void WriteBE16(FilterWriter& w, UInt32 v) {
    w.WriteUChar(static_cast<unsigned char>(v >> 8));
    w.WriteUChar(static_cast<unsigned char>(v));
}

void WriteBE32(FilterWriter& w, UInt32 v) {
    WriteBE16(w, v >> 16);
    WriteBE16(w, v & 0xFFFF);
}

void WriteCFFDictInt(FilterWriter& w, Int32 v) {
    if (WriteShortInt(w, v)) return;
    w.WriteUChar(29);
    WriteBE32(w, static_cast<UInt32>(v));
}

void WriteCFFDictNum(FilterWriter& w, double x) {
    if (!std::isfinite(x)) {
        Common::ReportText({"std::isfinite(x)", __LINE__, "Filters/CFFOperands", "WriteCFFDictNum"},
                           "Number out of range in CFF data");
    }
    // The range is tested before the cast, which is undefined for a double that does not fit.
    // Whole numbers outside it are written as text like fractions.
    if (x > -kInt32Limit && x < kInt32Limit && x == std::trunc(x)) {
        WriteCFFDictInt(w, static_cast<Int32>(x));
        return;
    }
    char text[64];
    // Keeps six significant digits: 0.123456789 becomes 0.123457.
    int n = std::snprintf(text, sizeof text, "%g", x);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
    unsigned char nibbles[2 * sizeof text + 2];
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            nibbles[count++] = static_cast<unsigned char>(c - '0');
        } else if (c == '.') {
            nibbles[count++] = 0xA;
        } else if (c == 'e' || c == 'E') {
            if (i + 1 < n && text[i + 1] == '-') {
                // The exponent and its minus sign share one nibble, so the sign is skipped in the
                // text.
                nibbles[count++] = 0xC;
                ++i;
            } else if (i + 1 < n) {
                nibbles[count++] = 0xB;
                if (text[i + 1] == '+') ++i;
            } else {
                nibbles[count++] = 0xD;
            }
        } else if (c == '-') {
            nibbles[count++] = 0xE;
        } else {
            nibbles[count++] = 0xD;
        }
    }
    // F ends the number and a second F fills the last byte if needed: 0.00001 prints as 1e-05 and
    // is written as 1C 05 FF after the 30.
    nibbles[count++] = 0xF;
    if (count % 2) nibbles[count++] = 0xF;
    w.WriteUChar(30);
    for (int i = 0; i < count; i += 2) w.WriteUChar(static_cast<unsigned char>(nibbles[i] << 4 | nibbles[i + 1]));
}

// Charstrings have no four-byte integer operand, so a large value is computed as high * 1024 +
// low: 100000 is 97 * 1024 + 672, and -40000 is -40 * 1024 + 960. The high part of a very large
// value is split once more by the same call.
void WriteType2Int(FilterWriter& w, Int32 v) {
    if (WriteShortInt(w, v)) return;
    // Arithmetic shift: the high part keeps the sign, the low 10 bits are
    // added back as a positive number.
    WriteType2Int(w, v >> 10);
    w.WriteUChar(250);
    w.WriteUChar(148);  // 1024
    w.WriteUChar(12);
    w.WriteUChar(24);  // mul
    WriteType2Int(w, v & 1023);
    w.WriteUChar(12);
    w.WriteUChar(10);  // add
}

namespace {

void WriteRounded(FilterWriter& w, double x, const Type2NumForm& form, int depth) {
    // The factor sets the step: 100 rounds 1.234 to 1.23, and 0 leaves x as it is.
    if (form.rounding != 0) x = std::nearbyint(x * form.rounding) / form.rounding;
    if (std::isnan(x)) {
        Common::ReportText({"!Math::IsNotANumber(num)", __LINE__, form.file, form.function},
                           "Unexpected NaN in CFF data");
    }
    const double fl = std::floor(x);
    // Refuses infinities too, and makes the casts of fl to Int32 below valid.
    if (!(fl > -kInt32Limit - 1 && fl < kInt32Limit)) {
        Common::ReportText({"IsInInt32Range(num)", __LINE__, form.file, form.function},
                           "Number out of range in CFF data");
    }
    if (x == fl) {
        WriteType2Int(w, static_cast<Int32>(fl));
        return;
    }
    if (x >= -32768 && x < 32768) {
        // 16.16 fixed point behind the byte 255: 1.5 is 98304, written as 00 01 80 00.
        const double scaled = x * 65536;
        const Int64 fixed = form.round_fixed ? std::llround(scaled) : static_cast<Int64>(std::trunc(scaled));
        w.WriteUChar(255);
        WriteBE32(w, static_cast<UInt32>(static_cast<Int32>(fixed)));
        return;
    }
    // The fraction lies in [0, 1), so this recursion is one level deep.
    WriteType2Int(w, static_cast<Int32>(fl));
    if (depth == 0) WriteRounded(w, x - fl, form, depth + 1);
    w.WriteUChar(12);
    w.WriteUChar(10);  // add
}

}  // namespace

void WriteType2Num(FilterWriter& w, double x, const Type2NumForm& form) { WriteRounded(w, x, form, 0); }

// Has to agree with the switch in WriteGlyph, which reads points without a bounds check.
// Operations 1, 2, 3 need 1 + 1 + 3 = 5 points, ten doubles; other values need none.
std::size_t OutlinePointsNeeded(const UInt8* oprs, std::size_t op_count) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < op_count; ++i) {
        if (oprs[i] == 1 || oprs[i] == 2) {
            points += 1;
        } else if (oprs[i] == 3) {
            points += 3;
        }
    }
    return points;
}

Type2GlyphWriter::Type2GlyphWriter()
    : m_buffer(16000, false), m_min_coordinate(std::numeric_limits<double>::max()) {
    m_form.round_fixed = false;
}

void Type2GlyphWriter::Reset() {
    m_buffer.ResetBuffer();
    m_ends.clear();
    // The largest double, so the first coordinate written replaces it.
    m_min_coordinate = std::numeric_limits<double>::max();
}

void Type2GlyphWriter::WriteGlyph(const UInt8* oprs, std::size_t op_count, const double* points,
                                  std::size_t point_values, double width) {
    if (OutlinePointsNeeded(oprs, op_count) > point_values / 2) {
        Common::ReportText({"points_needed <= point_count", __LINE__, m_form.file, m_form.function},
                           "Glyph outline has too few points");
    }
    // Where this glyph begins, and the length the buffer returns to if it fails.
    const UInt64 start = m_buffer.Count();
    FilterWriter w(&m_buffer);
    // Worked on as a copy, so a refused glyph does not change the minimum.
    double min_coordinate = m_min_coordinate;
    try {
        WriteType2Num(w, width * m_scale + 0.5, m_form);
        double px = 0, py = 0;
        std::size_t p = 0;
        for (std::size_t i = 0; i < op_count; ++i) {
            int n = 0, op = 0;
            switch (oprs[i]) {
                // n is the number of points taken and op the charstring operator: 21 rmoveto, 5
                // rlineto, 8 rrcurveto.
                case 1: n = 1, op = 21; break;
                case 2: n = 1, op = 5; break;
                case 3: n = 3, op = 8; break;
                default: continue;
            }
            for (int k = 0; k < n; ++k, p += 2) {
                const double x = points[p] * m_scale;
                const double y = points[p + 1] * m_scale;
                if (x < min_coordinate) min_coordinate = x;
                if (y < min_coordinate) min_coordinate = y;
                // Operands are relative to the previous point, with y negated: (10, 20) then (15,
                // 18) at scale 1 give 10 -20 and 5 2. The minimum above uses y before negation.
                WriteType2Num(w, x - px, m_form);
                WriteType2Num(w, -(y - py), m_form);
                px = x;
                py = y;
            }
            w.WriteUChar(static_cast<unsigned char>(op));
        }
        w.WriteUChar(14);  // endchar
        w.Flush();
    } catch (...) {
        // A refused glyph leaves no partial charstring behind.
        w.Commit();
        m_buffer.Truncate(static_cast<Int64>(start));
        // The write position goes back together with the length, so the next glyph follows the
        // last accepted one.
        m_buffer.Seek(static_cast<Int64>(start), e_begin);
        throw;
    }
    // End offsets are kept in 32 bits, so the glyph that takes the buffer to this size is removed
    // before the report.
    if (m_buffer.Count() >= 0xFFFFFFFFull) {
        m_buffer.Truncate(static_cast<Int64>(start));
        m_buffer.Seek(static_cast<Int64>(start), e_begin);
        Common::ReportText({"size < 0xFFFFFFFF", __LINE__, m_form.file, m_form.function},
                           "Charstrings exceed the CFF INDEX limit");
    }
    m_min_coordinate = min_coordinate;
    m_ends.push_back(static_cast<UInt32>(m_buffer.Count()));
}

std::vector<UInt8> MakeCIDSet(const std::set<UInt16>& cids) {
    std::vector<UInt8> bits;
    if (cids.empty()) return bits;
    // The highest CID sets the length: {0, 9} takes (9 + 8) / 8 = 2 bytes, 80 40.
    bits.assign((static_cast<std::size_t>(*cids.rbegin()) + 8) / 8, 0);
    for (UInt16 c : cids) bits[c / 8] |= static_cast<UInt8>(0x80u >> (c % 8));
    return bits;
}

void CompactWidthArray::Add(UInt32 cid, double width) {
    // Only the direct successor extends a group: CIDs 5, 6, 9 make one group from 5 with two
    // widths and one from 9. A repeated or lower CID starts a new group.
    if (m_groups.empty() || cid != m_last_cid + 1) m_groups.push_back({cid, {}});
    m_groups.back().widths.push_back(width);
    m_last_cid = cid;
}

}  // namespace kzr::Filters
