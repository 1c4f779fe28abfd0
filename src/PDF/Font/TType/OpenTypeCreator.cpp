/*
 * Gathers glyph outlines, widths and character codes, then assembles them into a complete OpenType
 * file. AddGlyph scales the points, passes the outline to the CFF generator and records width,
 * code and box under the same glyph index. CreateFont has the generator build the CFF data,
 * constructs nine table objects in file order, each placed behind the one before, and copies them
 * into one buffer under a directory sorted by tag. The checksum adjustment comes last because it
 * covers the whole file. Constructing the cmap table changes the shared code map, so values
 * derived from that map are taken beforehand.
 */
#include "PDF/Font/TType/OpenTypeCreator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/CFFOperands.h"

namespace kzr::CFF {
namespace {

constexpr const char* kSource = "TType/OpenTypeCreator";
constexpr double kBBoxInit = 99999999;
// The sfnt header and nine 16-byte directory records, 156 bytes in all. A further table would
// change this size as well as the count and search fields written in CreateFont.
constexpr UInt32 kHeaderBytes = 12 + 9 * 16;

void Put16(UInt8* p, UInt32 v) {
    p[0] = static_cast<UInt8>(v >> 8);
    p[1] = static_cast<UInt8>(v);
}

void Put32(UInt8* p, UInt32 v) {
    Put16(p, v >> 16);
    Put16(p + 2, v & 0xFFFF);
}

// A value of a 16-bit field: truncated toward zero as the tables ask, but
// held at the field's range instead of wrapping into a wrong sign or size.
UInt32 SignedField(double v) {
    // NaN compares unequal to itself and becomes 0. Otherwise -12.7 gives -12, stored as 0xFFF4,
    // and -40000 is held at -32768, stored as 0x8000.
    if (!(v == v)) return 0;
    const double t = std::trunc(std::max(-32768.0, std::min(32767.0, v)));
    return static_cast<UInt32>(static_cast<Int32>(t)) & 0xFFFF;
}

UInt32 UnsignedField(double v) {
    // Written as a negated test so that NaN takes this way out along with zero and negative
    // values.
    if (!(v > 0)) return 0;
    return static_cast<UInt32>(std::trunc(std::min(65535.0, v)));
}

// Packs the first character into the highest byte, so comparing two tags as numbers orders them as
// their bytes would; the directory sort relies on this.
UInt32 Tag(const char* t) {
    return static_cast<UInt32>(static_cast<UInt8>(t[0])) << 24 | static_cast<UInt32>(static_cast<UInt8>(t[1])) << 16 |
           static_cast<UInt32>(static_cast<UInt8>(t[2])) << 8 | static_cast<UInt8>(t[3]);
}

// Adds the data as big-endian 32-bit words, wrapping modulo 2^32 as sfnt checksums do. Left-over
// bytes count as a word padded with zeros on the right: the 54 bytes of head give 13 words and one
// last word with its two bytes at shifts 24 and 16.
UInt32 CheckSum(const UInt8* data, UInt32 length) {
    UInt32 sum = 0;
    UInt32 i = 0;
    for (; i + 4 <= length; i += 4) {
        sum += static_cast<UInt32>(data[i]) << 24 | static_cast<UInt32>(data[i + 1]) << 16 |
               static_cast<UInt32>(data[i + 2]) << 8 | data[i + 3];
    }
    UInt32 last = 0;
    for (int k = 0; i < length; ++i, ++k) last |= static_cast<UInt32>(data[i]) << (24 - 8 * k);
    return sum + last;
}

// Takes 64 bits so that adding 3 cannot wrap before the mask; 54 becomes 56.
UInt32 Align4(UInt64 v) { return static_cast<UInt32>((v + 3) & ~UInt64{3}); }

}  // namespace

// Tables of fixed size keep their bytes in the object.
template <UInt32 N>
class FixedTable : public OpenTypeCreator::Table {
public:
    FixedTable(const char* tag, UInt32 offset) {
        m_tag = Tag(tag);
        m_offset = offset;
        m_length = N;
        // Points into the object itself, so a table must not be copied or moved; CreateFont holds
        // each one through a pointer.
        mp_data = m_bytes;
        // Fields the derived constructors do not set rely on this zero fill.
        std::memset(m_bytes, 0, N);
    }
    UInt8 m_bytes[N];
};

class OpenTypeCreator::Table_head : public FixedTable<54> {
public:
    // Bytes 8 to 11, the checksum adjustment, stay zero here. Both the table's checksum and the
    // file sum have to be taken with that field at zero before CreateFont fills it in.
    Table_head(UInt32 offset, UInt16 units, const double* bbox, bool empty) : FixedTable("head", offset) {
        UInt8* b = m_bytes;
        Put16(b + 0, 1);
        Put32(b + 4, 0x00010000);
        Put32(b + 12, 0x5F0F3CF5);
        Put16(b + 16, 3);
        Put16(b + 18, units);
        if (!empty) {
            Put16(b + 36, SignedField(bbox[0]));
            Put16(b + 38, SignedField(bbox[1]));
            Put16(b + 40, SignedField(bbox[2]));
            Put16(b + 42, SignedField(bbox[3]));
        }
        Put16(b + 46, 3);
        Put16(b + 48, 2);
    }
};

class OpenTypeCreator::Table_hhea : public FixedTable<36> {
public:
    Table_hhea(UInt32 offset, double y_max, double y_min, UInt32 max_width, UInt32 count)
        : FixedTable("hhea", offset) {
        UInt8* b = m_bytes;
        Put32(b + 0, 0x00010000);
        // The ascender is held at 1 or more, so a font whose glyphs are all blank still gets a
        // positive one. Table_os2 applies the same floor, which keeps the two tables in agreement.
        Put16(b + 4, y_max < 1 ? 1 : SignedField(y_max));
        Put16(b + 6, SignedField(y_min));
        Put16(b + 10, max_width);
        Put16(b + 18, 1);
        // Stating as many metrics as glyphs means hmtx holds a full width and bearing pair for
        // each glyph, with no shortened tail.
        Put16(b + 34, count);
    }
};

class OpenTypeCreator::Table_maxp : public FixedTable<6> {
public:
    Table_maxp(UInt32 offset, UInt32 count) : FixedTable("maxp", offset) {
        // Version 0.5, the six-byte form used with CFF outlines, holds nothing but the glyph
        // count.
        Put32(m_bytes, 0x00005000);
        Put16(m_bytes + 4, count);
    }
};

class OpenTypeCreator::Table_os2 : public FixedTable<96> {
public:
    Table_os2(UInt32 offset, UInt32 avg_width, bool mono, UInt32 first, UInt32 last, double y_max, double y_min)
        : FixedTable("OS/2", offset) {
        UInt8* b = m_bytes;
        const UInt32 ascent = y_max < 1 ? 1 : SignedField(y_max);
        const UInt32 fields[] = {2, avg_width, 400, 5, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50, 249, 0};
        // The sixteen values fill bytes 0 to 31, right up to the PANOSE block at 32.
        for (std::size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) Put16(b + 2 * i, fields[i]);
        const UInt8 panose[10] = {2, 0, 5, static_cast<UInt8>(mono ? 9 : 0), 8, 0, 0, 9, 0, 3};
        std::memcpy(b + 32, panose, 10);
        Put32(b + 42, 3);
        std::memcpy(b + 58, "3579", 4);
        Put16(b + 64, first);
        Put16(b + 66, last);
        Put16(b + 68, ascent);
        Put16(b + 70, SignedField(y_min));
        Put16(b + 72, 200);
        Put16(b + 74, ascent);
        // This descent is measured downward as a positive number: a y_min of -210.6 gives 210, and
        // a box that stays above the baseline gives 0.
        Put16(b + 76, UnsignedField(y_min < 0 ? -std::trunc(y_min) : 0));
        Put32(b + 78, 1);
        Put16(b + 86, 416);
        Put16(b + 88, 676);
        Put16(b + 92, first);
    }
};

class OpenTypeCreator::Table_post : public FixedTable<32> {
public:
    Table_post(UInt32 offset, bool mono) : FixedTable("post", offset) {
        // Version 3 states that the font carries no glyph names, so the table ends after its
        // 32-byte header.
        Put32(m_bytes, 0x00030000);
        Put32(m_bytes + 12, mono ? 1 : 0);
    }
};

class OpenTypeCreator::Table_cff : public OpenTypeCreator::Table {
public:
    Table_cff(UInt32 offset, const UInt8* data, UInt32 length) {
        m_tag = Tag("CFF ");
        m_offset = offset;
        // The CFF bytes are borrowed from the generator, not copied, so they must stay in place
        // until CreateFont has copied them into the file.
        mp_data = data;
        m_length = data ? length : 0;
    }
};

class OpenTypeCreator::Table_name : public OpenTypeCreator::Table {
public:
    // Longest name strings the 16-bit offsets and lengths hold.
    static UInt64 StringBytes(const std::string& family, const std::string& ps) {
        // The fixed texts have 19 and 7 characters, hence 26, and the PostScript name appears
        // three times. Each text is stored once with one byte and once with two bytes a character,
        // hence the factor 3. Two four-letter names give 3 * (26 + 4 + 12) = 126 bytes. Changing
        // the list of strings means changing this sum, because the buffer is sized by it.
        return 3 * (26 + static_cast<UInt64>(family.size()) + 3 * static_cast<UInt64>(ps.size()));
    }
    Table_name(UInt32 offset, const std::string& family, const std::string& ps) {
        m_tag = Tag("name");
        m_offset = offset;
        const std::string strings[6] = {"Copyright - Unknown", family, "Regular", ps, ps, ps};
        const UInt32 name_ids[6] = {0, 1, 2, 3, 4, 6};
        const UInt32 total = static_cast<UInt32>(StringBytes(family, ps));
        // 150 is the 6-byte header plus twelve records of 12 bytes; the text storage begins there.
        m_bytes.assign(150 + total, 0);
        UInt8* b = m_bytes.data();
        Put16(b + 2, 12);
        Put16(b + 4, 150);
        UInt32 running = 0;
        UInt8* record = b + 6;
        UInt8* text = b + 150;
        // Writes the Macintosh records first, then the Windows ones, with rising name ids in each
        // group, which is the order the name table requires.
        for (int platform = 0; platform < 2; ++platform) {
            for (int i = 0; i < 6; ++i, record += 12) {
                const UInt32 length = static_cast<UInt32>(strings[i].size()) * (platform ? 2 : 1);
                Put16(record, platform ? 3 : 1);
                Put16(record + 2, platform ? 1 : 0);
                Put16(record + 4, platform ? 1033 : 0);
                Put16(record + 6, name_ids[i]);
                Put16(record + 8, length);
                Put16(record + 10, running);
                for (unsigned char c : strings[i]) {
                    // A zero high byte turns each input byte into one UTF-16BE unit, so byte 0xE9
                    // becomes U+00E9; multi-byte encodings are not decoded.
                    if (platform) *text++ = 0;
                    *text++ = c;
                }
                running += length;
            }
        }
        mp_data = m_bytes.data();
        m_length = static_cast<UInt32>(m_bytes.size());
    }
    std::vector<UInt8> m_bytes;
};

class OpenTypeCreator::Table_hmtx : public OpenTypeCreator::Table {
public:
    Table_hmtx(UInt32 offset, const std::vector<UInt16>& widths) {
        m_tag = Tag("hmtx");
        m_offset = offset;
        // The trailing parentheses zero the array, which leaves each left side bearing at 0. The
        // extra byte keeps the allocation non-empty when there are no widths.
        m_bytes.reset(new UInt8[4 * widths.size() + 1]());
        for (std::size_t i = 0; i < widths.size(); ++i) Put16(m_bytes.get() + 4 * i, widths[i]);
        mp_data = m_bytes.get();
        m_length = static_cast<UInt32>(4 * widths.size());
    }
    std::unique_ptr<UInt8[]> m_bytes;
};

OpenTypeCreator::Table_cmap::Table_cmap(UInt32 offset, OpenTypeCreator& creator) {
    m_tag = Tag("cmap");
    m_offset = offset;
    std::map<UInt16, UInt16>& map = creator.m_cmap;
    for (const auto& entry : map) {
        // The map is ordered by code, so comparing with the last segment is enough to join
        // neighbours: codes 65, 66, 67 and 97 give the segments 65-67 and 97-97.
        if (!m_segments.empty() && m_segments.back()->end + 1u == entry.first) {
            m_segments.back()->end = entry.first;
        } else {
            m_segments.push_back(std::make_shared<Seg>(Seg{entry.first, entry.first, 0}));
        }
    }
    // Format 4 must end with a segment for 0xFFFF alone. If the last run contains that code, it is
    // taken out here so that the closing segment does not overlap it.
    if (!m_segments.empty()) {
        if (m_segments.back()->start == 0xFFFF) {
            m_segments.pop_back();
        } else if (m_segments.back()->end == 0xFFFF) {
            m_segments.back()->end = 0xFFFE;
        }
    }
    // An existing entry for 0xFFFF keeps its glyph, because emplace does not overwrite.
    map.emplace(UInt16{0xFFFF}, UInt16{0});
    m_segments.push_back(std::make_shared<Seg>(Seg{0xFFFF, 0xFFFF, 0}));
    const UInt32 seg_count = static_cast<UInt32>(m_segments.size());
    std::vector<UInt16> glyphs;
    std::vector<UInt32> range_offsets;
    for (UInt32 i = 0; i < seg_count; ++i) {
        const Seg& s = *m_segments[i];
        // The offset counts bytes from this segment's own slot: past the slots still to come, then
        // past the glyphs stored so far. With segments 65-67, 97-97 and 0xFFFF the values are 2 *
        // (3 + 0 - 0) = 6, 2 * (3 + 3 - 1) = 10 and 2 * (3 + 4 - 2) = 10. It has to be taken
        // before this segment's glyphs are appended.
        range_offsets.push_back(2 * (seg_count + static_cast<UInt32>(glyphs.size()) - i));
        // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and the loop
        // would not end.
        for (UInt32 c = s.start; c <= s.end; ++c) glyphs.push_back(map[static_cast<UInt16>(c)]);
    }
    // 16 fixed bytes, 8 per segment and 2 per glyph entry; the example of three segments and five
    // glyphs takes 50. Below the limit tested next, the length and the range offsets fit their
    // 16-bit fields. Isolated codes cost 10 bytes each, so scattered codes reach the limit much
    // sooner than long runs.
    const UInt64 sub_length = 2 * (8 + 4 * static_cast<UInt64>(seg_count) + glyphs.size());
    if (12 + sub_length <= 65536) {
        m_bytes.assign(12 + sub_length, 0);
        UInt8* b = m_bytes.data();
        Put16(b + 2, 1);
        Put16(b + 4, 3);
        Put16(b + 6, 1);
        Put32(b + 8, 12);
        b += 12;
        // The loop stops at the first power of two above the segment count, which equals the
        // search range in bytes. Three segments give search 4 and selector 2, stored as range 4,
        // selector 1 and shift 6 - 4 = 2.
        UInt32 search = 1, selector = 0;
        while (search <= seg_count) search <<= 1, ++selector;
        Put16(b, 4);
        Put16(b + 2, static_cast<UInt32>(sub_length));
        Put16(b + 6, 2 * seg_count);
        Put16(b + 8, search);
        Put16(b + 10, selector - 1);
        Put16(b + 12, 2 * seg_count - search);
        UInt8* p = b + 14;
        for (const auto& s : m_segments) Put16(p, s->end), p += 2;
        // Steps over the reserved field between the end codes and the start codes, left zero by
        // the fill.
        p += 2;
        for (const auto& s : m_segments) Put16(p, s->start), p += 2;
        p += 2 * seg_count;  // idDelta 0
        for (UInt32 v : range_offsets) Put16(p, v), p += 2;
        for (UInt16 g : glyphs) Put16(p, g), p += 2;
    } else {
        // Format 12 here uses one 12-byte group per code without joining runs, so the size follows
        // directly from the map: 12 bytes of cmap header, 16 of subtable header, then the groups.
        const UInt64 length = 28 + 12 * static_cast<UInt64>(map.size());
        m_bytes.assign(length, 0);
        UInt8* b = m_bytes.data();
        Put16(b + 2, 1);
        Put16(b + 4, 3);
        Put16(b + 6, 1);
        Put32(b + 8, 12);
        Put16(b + 12, 12);
        Put32(b + 16, static_cast<UInt32>(length - 12));
        Put32(b + 24, static_cast<UInt32>(map.size()));
        UInt8* p = b + 28;
        for (const auto& entry : map) {
            Put32(p, entry.first);
            Put32(p + 4, entry.first);
            Put32(p + 8, entry.second);
            p += 12;
        }
    }
    m_segments.clear();
    mp_data = m_bytes.data();
    m_length = static_cast<UInt32>(m_bytes.size());
}

OpenTypeCreator::OpenTypeCreator() : m_bbox{kBBoxInit, kBBoxInit, -kBBoxInit, -kBBoxInit} {}

OpenTypeCreator::~OpenTypeCreator() = default;

void OpenTypeCreator::Reset() {
    m_widths.clear();
    m_cmap.clear();
    m_bbox[0] = m_bbox[1] = kBBoxInit;
    m_bbox[2] = m_bbox[3] = -kBBoxInit;
    m_generator.Reset();
}

void OpenTypeCreator::AddCmapEntry(CmapEntry entry) { m_cmap.emplace(entry.code, entry.glyph); }

void OpenTypeCreator::AddGlyph(Int32 code, const std::vector<UInt8>& oprs, const std::vector<double>& points,
                               double width) {
    const std::vector<double>* pts = &points;
    std::vector<double> scaled;
    // A source size of 0 switches scaling off instead of dividing by it. With 2048 source and 1000
    // target units, 1024 becomes 500. The width is not scaled, so callers pass it in target units.
    if (m_source_units != m_target_units && m_source_units != 0) {
        const double factor = static_cast<double>(m_target_units) / m_source_units;
        scaled = points;
        for (double& v : scaled) v *= factor;
        pts = &scaled;
    }
    // The negated test also catches a NaN width, which is replaced by the minimum. The next line
    // matters when the minimum itself is negative and lets a negative width through.
    if (!(width >= m_min_width)) width = std::max(m_min_width, 0.0);
    if (width < 0) width = 0;
    // The charstring first: a glyph it refuses changes nothing.
    m_generator.AddGlyph(oprs, *pts, width);
    if (!m_widths.empty()) {
        // Before the push below, the size of m_widths is the index of the glyph being added. Codes
        // keep their low 16 bits.
        AddCmapEntry({static_cast<UInt16>(code), static_cast<UInt16>(m_widths.size())});
    }
    m_widths.push_back(static_cast<UInt16>(UnsignedField(width)));
    // Counts just the coordinates the operators use, so surplus points at the end of the list do
    // not widen the box.
    const std::size_t used = 2 * Filters::OutlinePointsNeeded(oprs.data(), oprs.size());
    for (std::size_t i = 0; i + 1 < used; i += 2) {
        const double x = (*pts)[i], y = -(*pts)[i + 1];
        m_bbox[0] = std::min(m_bbox[0], x);
        m_bbox[2] = std::max(m_bbox[2], x);
        m_bbox[1] = std::min(m_bbox[1], y);
        m_bbox[3] = std::max(m_bbox[3], y);
    }
}

const UInt8* OpenTypeCreator::CreateFont(UInt32* size, const char* ps_name, const char* family_name,
                                         const double* matrix) {
    *size = 0;
    if (m_cmap.empty()) return nullptr;
    const std::string ps = ps_name ? ps_name : "";
    const std::string family = family_name ? family_name : "";
    if (Table_name::StringBytes(family, ps) > 0xFFFF) {
        Common::ReportText({"name_bytes <= 0xFFFF", __LINE__, kSource, "CreateFont"},
                           "Font names too long for the name table");
    }
    try {
        // A box still inverted means no glyph had a point. Zeros replace it, as the start values
        // would otherwise be clamped to the extremes of the 16-bit fields.
        const bool empty_box = m_bbox[0] > m_bbox[2];
        const double zero_box[4] = {0, 0, 0, 0};
        const double* box = empty_box ? zero_box : m_bbox;
        UInt32 cff_size = 0;
        const UInt8* cff = m_generator.BuildFont(&cff_size, ps.c_str(), family.c_str(), box, matrix);
        if (!cff) {
            // A build that did not settle leaves its glyphs; the next font
            // must not inherit them.
            m_generator.Reset();
        }

        const std::size_t n = m_widths.size();
        // The width of .notdef is ignored: the font counts as monospaced when glyphs 2 and up
        // match glyph 1. Widths 500, 600, 600 qualify.
        bool mono = n <= 2;
        if (!mono) {
            mono = std::all_of(m_widths.begin() + 2, m_widths.end(), [&](UInt16 w) { return w == m_widths[1]; });
        }
        const UInt32 avg = n > 1 ? m_widths[1] : 0;
        const UInt32 max_width = n ? *std::max_element(m_widths.begin(), m_widths.end()) : 0;
        // Read before Table_cmap is constructed, since that adds 0xFFFF to the map and would make
        // it the last code of every font.
        const UInt32 first = m_cmap.begin()->first;
        const UInt32 last = m_cmap.rbegin()->first;

        UInt64 offset = kHeaderBytes;
        std::vector<std::unique_ptr<Table>> tables;
        // Gives the aligned position behind the newest table. It runs while the next table's
        // arguments are evaluated, before that table joins the list, so back() is still its
        // predecessor. The sum is checked in 64 bits before it is narrowed.
        const auto next = [&]() {
            offset = static_cast<UInt64>(tables.back()->m_offset) + Align4(tables.back()->m_length);
            if (offset > 0xFFFFFFF0ull) {
                Common::ReportText({"offset <= 0xFFFFFFF0", __LINE__, kSource, "CreateFont"},
                                   "Font exceeds the sfnt offset limit");
            }
            return static_cast<UInt32>(offset);
        };
        tables.emplace_back(new Table_head(static_cast<UInt32>(offset), m_target_units, box, empty_box));
        tables.emplace_back(new Table_hhea(next(), box[3], box[1], max_width, static_cast<UInt32>(n)));
        tables.emplace_back(new Table_maxp(next(), static_cast<UInt32>(n)));
        tables.emplace_back(new Table_os2(next(), avg, mono, first, last, box[3], box[1]));
        tables.emplace_back(new Table_name(next(), family, ps));
        tables.emplace_back(new Table_cmap(next(), *this));
        tables.emplace_back(new Table_post(next(), mono));
        tables.emplace_back(new Table_cff(next(), cff, cff_size));
        tables.emplace_back(new Table_hmtx(next(), m_widths));
        const UInt64 file_length = static_cast<UInt64>(tables.back()->m_offset) + Align4(tables.back()->m_length);
        if (file_length > 0xFFFFFFF0ull) {
            Common::ReportText({"file_length <= 0xFFFFFFF0", __LINE__, kSource, "CreateFont"},
                               "Font exceeds the sfnt offset limit");
        }
        // The zero fill supplies the padding between tables. It also replaces the previous font's
        // bytes, so pointers returned earlier no longer hold that font.
        m_output.assign(file_length, 0);
        UInt8* out = m_output.data();
        Put32(out, m_sfnt_version);
        Put16(out + 4, 9);
        // Search fields for nine records: the largest power of two not above 9 is 8, giving 8 * 16
        // = 128, its logarithm 3, and the remaining 9 * 16 - 128 = 16.
        Put16(out + 6, 128);
        Put16(out + 8, 3);
        Put16(out + 10, 16);
        std::vector<Table*> sorted;
        for (const auto& t : tables) sorted.push_back(t.get());
        // Readers may search the directory by tag, so the records must ascend. The table bodies
        // keep the order in which they were built, as each record carries its own offset.
        std::sort(sorted.begin(), sorted.end(), [](const Table* a, const Table* b) { return a->m_tag < b->m_tag; });
        UInt8* record = out + 12;
        for (const Table* t : sorted) {
            Put32(record, t->m_tag);
            Put32(record + 4, CheckSum(t->mp_data, t->m_length));
            Put32(record + 8, t->m_offset);
            Put32(record + 12, t->m_length);
            record += 16;
            if (t->m_length) std::memcpy(out + t->m_offset, t->mp_data, t->m_length);
        }
        // Relies on head being the first table constructed. The sum must follow all other writes:
        // a file sum of 0xB1B0AFB0 stores 0x0A, and any byte changed afterwards would break the
        // total.
        const UInt32 head_offset = tables[0]->m_offset;
        Put32(out + head_offset + 8, 0xB1B0AFBAu - CheckSum(out, static_cast<UInt32>(file_length)));
        *size = static_cast<UInt32>(file_length);
    } catch (...) {
        // A failure during assembly discards the collected glyphs, so the next font starts empty.
        // The name length check stands before the try block and leaves them in place.
        Reset();
        throw;
    }
    // m_output is kept, because the returned pointer refers to it.
    m_widths.clear();
    m_cmap.clear();
    m_bbox[0] = m_bbox[1] = kBBoxInit;
    m_bbox[2] = m_bbox[3] = -kBBoxInit;
    return m_output.data();
}

}  // namespace kzr::CFF
