/*
 * Cuts one TrueType font out of a collection in memory, and picks a character map from a FreeType
 * face. Extraction follows the collection's offset list to each candidate, reads its table
 * records, compares names if one was given, then builds the font in a local buffer that is swapped
 * into the output last. The byte readers check nothing themselves, so a Has or Need for the range
 * must come before every read. A name table outside the data merely fails to match, while a
 * truncated directory throws.
 */
#include "FontSupport/FontCommon.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FontSupportLimits.h"

namespace kzr::FT {

namespace {

constexpr const char* kExtract = "ExtractTtfFromTtc";
constexpr UInt32 kTagTtcf = 0x74746366;
constexpr UInt32 kTagName = 0x6E616D65;
// Windows names are compared only up to this many UTF-16 units.
constexpr UInt32 kMaxComparedNameUnits = 64;

// Big-endian reads of the collection; callers check the range first.
class Bytes {
public:
    Bytes(const unsigned char* data, UInt64 size) : m_data(data), m_size(size) {}
    // Subtracts instead of adding, so a huge offset plus length cannot wrap around and pass. An
    // empty range at the very end counts as inside.
    bool Has(UInt64 offset, UInt64 length) const { return offset <= m_size && length <= m_size - offset; }
    UInt16 U16(UInt64 at) const { return static_cast<UInt16>(m_data[at] << 8 | m_data[at + 1]); }
    UInt32 U32(UInt64 at) const {
        return static_cast<UInt32>(m_data[at]) << 24 | static_cast<UInt32>(m_data[at + 1]) << 16 |
               static_cast<UInt32>(m_data[at + 2]) << 8 | m_data[at + 3];
    }
    const unsigned char* At(UInt64 at) const { return m_data + at; }
    UInt64 Size() const { return m_size; }

private:
    const unsigned char* m_data;
    UInt64 m_size;
};

void Need(const Bytes& bytes, UInt64 offset, UInt64 length) {
    if (!bytes.Has(offset, length)) {
        Common::ReportText(KZR_SITE("offset + length <= size", kExtract), "TTC font data is truncated.");
    }
}

using Units = std::vector<Unicode>;

bool EndsWith(const Units& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (text[text.size() - n + i] != static_cast<Unicode>(suffix[i])) return false;
    }
    return true;
}

bool IsSeparator(Unicode u) { return u == ' ' || u == '-'; }

// Both texts walked together, separators skipped on either side at any
// position; the rest must match unit by unit and both end together.
bool EqualsIgnoringSeparators(const Units& a, const Units& b) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && IsSeparator(a[i])) ++i;
        while (j < b.size() && IsSeparator(b[j])) ++j;
        // Separators at the end are already skipped by now, so "Foo-" equals "Foo".
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i] != b[j]) return false;
        ++i;
        ++j;
    }
}

// Takes the font's name by value because it may be trimmed: "Foo-Regular" becomes "Foo" and so
// answers to "Foo". Nothing is cut when the wanted name ends in "Regular" itself, and a name that
// is only "Regular" stays whole, or it would shrink to nothing and match an empty wanted name.
bool NameMatches(Units found, const Units& wanted) {
    if (found == wanted) return true;
    if (!EndsWith(wanted, "Regular") && EndsWith(found, "Regular") && found.size() != 7) {
        found.resize(found.size() - 7);
        while (!found.empty() && IsSeparator(found.back())) found.pop_back();
    }
    return EqualsIgnoringSeparators(found, wanted);
}

// The checksum field of the record is left out, since WriteMember sums the copied bytes afresh.
struct TableRecord {
    UInt32 tag;
    UInt32 offset;
    UInt32 length;
};

// A member's name table holds a Windows unique, full or PostScript name
// equal to `wanted`. A name table that does not fit the data matches nothing.
bool MemberHasName(const Bytes& bytes, const std::vector<TableRecord>& tables, const Units& wanted) {
    for (const TableRecord& table : tables) {
        // The 6 header bytes hold the count and the string offset read next.
        if (table.tag != kTagName || !bytes.Has(table.offset, table.length) || table.length < 6) continue;
        const UInt64 base = table.offset;
        const UInt32 count = bytes.U16(base + 2);
        const UInt64 strings = base + bytes.U16(base + 4);
        for (UInt32 i = 0; i < count; ++i) {
            const UInt64 record = base + 6 + UInt64{12} * i;
            // The count is not relied on: in a table of 30 bytes the records at 6 and 18 fit, and
            // a third ends the scan whatever the count says.
            if (record + 12 > base + table.length) break;
            const UInt16 platform = bytes.U16(record), encoding = bytes.U16(record + 2);
            const UInt16 name_id = bytes.U16(record + 6), length = bytes.U16(record + 8);
            // Names under both encodings are big-endian UTF-16, which is why they are read below
            // as 16-bit units.
            if (platform != 3 || (encoding != 1 && encoding != 10)) continue;
            if (name_id != 3 && name_id != 4 && name_id != 6) continue;
            if (length / 2 > kMaxComparedNameUnits) continue;
            const UInt64 at = strings + bytes.U16(record + 10);
            if (!bytes.Has(at, length)) continue;
            Units found(length / 2);
            for (size_t k = 0; k < found.size(); ++k) found[k] = bytes.U16(at + 2 * k);
            if (NameMatches(std::move(found), wanted)) return true;
        }
    }
    return false;
}

void WriteU32(unsigned char* p, UInt32 v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The caller must have checked that the directory and all its records lie inside the data; the
// tables themselves are checked here, before anything is copied.
void WriteMember(const Bytes& bytes, UInt64 directory, const std::vector<TableRecord>& tables,
                 std::vector<unsigned char>& out) {
    const UInt64 header = 12 + UInt64{16} * tables.size();
    UInt64 total = header;
    for (const TableRecord& table : tables) {
        Need(bytes, table.offset, table.length);
        // Rounds up to a multiple of 4, so 5 becomes 8 and 8 stays 8. The sum is 64-bit because a
        // length near the 32-bit limit would wrap when rounded.
        total += (UInt64{table.length} + 3) & ~UInt64{3};
    }
    // Records may point at overlapping ranges, so the sum can far exceed the collection. It is
    // bounded before the buffer is allocated.
    if (total > kMaxTtcMemberGrowth * bytes.Size() + header || total > kMaxFontDataBytes) {
        Common::ReportText(KZR_SITE("total <= kMaxTtcMemberGrowth * size", kExtract), "TTC font member is too large.");
    }
    // The zero fill supplies the padding after each table, which the checksum loop reads as part
    // of the last word.
    std::vector<unsigned char> font(static_cast<size_t>(total), 0);
    std::memcpy(font.data(), bytes.At(directory), static_cast<size_t>(header));
    UInt64 at = header;
    for (size_t i = 0; i < tables.size(); ++i) {
        const TableRecord& table = tables[i];
        std::memcpy(font.data() + at, bytes.At(table.offset), table.length);
        const UInt64 padded = (UInt64{table.length} + 3) & ~UInt64{3};
        // Adds big-endian words modulo 2^32: the bytes 00 01 00 02 03 are padded to two words,
        // 0x00010002 and 0x03000000, giving 0x03010002.
        UInt32 sum = 0;
        for (UInt64 k = 0; k < padded; k += 4) {
            const unsigned char* w = font.data() + at + k;
            sum += static_cast<UInt32>(w[0]) << 24 | static_cast<UInt32>(w[1]) << 16 |
                   static_cast<UInt32>(w[2]) << 8 | w[3];
        }
        // Only checksum and offset are replaced; tag and length keep the values copied with the
        // directory.
        unsigned char* record = font.data() + 12 + 16 * i;
        WriteU32(record + 4, sum);
        WriteU32(record + 8, static_cast<UInt32>(at));
        at += padded;
    }
    out.swap(font);
}

}  // namespace

// The name pointer alone decides the mode: with one, even an empty one, the index is ignored.
void ExtractTtfFromTtc(const unsigned char* data, UInt64 size, std::vector<unsigned char>& out, const UString* name,
                       Int32 index) {
    // Null data counts as empty and so ends in the missing tag error.
    const Bytes bytes(data, data ? size : 0);
    Units wanted;
    if (name) {
        const Unicode* units = name->CGetBuffer();
        wanted.assign(units, units + name->GetLength());
        if (!wanted.empty() && wanted[0] == '@') wanted.erase(wanted.begin());
    }
    if (!bytes.Has(0, 4) || bytes.U32(0) != kTagTtcf) {
        Common::ReportText(KZR_SITE("tag == 'ttcf'", kExtract), "Font data does not have the TTCF tag.");
    }
    Need(bytes, 0, 12);
    const UInt16 major = bytes.U16(4), minor = bytes.U16(6);
    if ((major != 1 && major != 2) || minor != 0) {
        Common::ReportText(KZR_SITE("(majorVersion == 1 || majorVersion == 2) && minorVersion == 0", kExtract),
                           "TTC font data is in an unsupported version.");
    }
    const UInt32 fonts = bytes.U32(8);
    for (UInt32 member = 0; member < fonts; ++member) {
        // Stops at once for a negative index, and after the indexed member if that one was
        // skipped, so both end in the error after the loop.
        if (!name && (index < 0 || member > static_cast<UInt32>(index))) break;
        // Each offset entry is checked as it is reached, so an overstated font count runs into the
        // truncation error instead of reading past the data.
        Need(bytes, 12 + UInt64{4} * member, 4);
        const UInt64 directory = bytes.U32(12 + UInt64{4} * member);
        Need(bytes, directory, 12);
        const UInt16 sfnt_major = bytes.U16(directory), sfnt_minor = bytes.U16(directory + 2);
        // A CFF member starts with 'OTTO', which reads as 0x4F54 and 0x544F; the non-zero second
        // half brings it here.
        if (sfnt_minor != 0) {
            Common::Warn(KZR_SITE("majorVersion = 1 && minorVersion == 0", kExtract),
                         "Unknown font version in TTC file, skipped.");
            continue;
        }
        if (sfnt_major != 1) continue;
        const bool chosen_by_index = !name && member == static_cast<UInt32>(index);
        if (!name && !chosen_by_index) continue;
        const UInt32 count = bytes.U16(directory + 4);
        // Checked before the vector is sized by the count.
        Need(bytes, directory + 12, UInt64{16} * count);
        std::vector<TableRecord> tables(count);
        for (UInt32 t = 0; t < count; ++t) {
            const UInt64 record = directory + 12 + UInt64{16} * t;
            tables[t] = {bytes.U32(record), bytes.U32(record + 8), bytes.U32(record + 12)};
        }
        if (chosen_by_index || MemberHasName(bytes, tables, wanted)) {
            WriteMember(bytes, directory, tables, out);
            return;
        }
    }
    Common::ReportText(KZR_SITE("foundTargetFont", kExtract), "Error: Did not find desired font in TTC data");
}

Int32 SelectPreferredCharmap(FT_FaceRec_* face, CharmapKind& kind) {
    // Set before any return, because index 0 is also the answer for a null face or an empty list;
    // the kind tells these from a real choice.
    kind = e_charmap_none;
    if (!face || face->num_charmaps <= 0) return 0;
    // Indexed by CharmapKind, with -1 for a kind not seen. Later maps overwrite earlier ones, so
    // (3, 1) at positions 0 and 2 leaves 2.
    Int32 last[10];
    for (Int32& i : last) i = -1;
    for (Int32 i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap map = face->charmaps[i];
        const FT_UShort platform = map->platform_id, encoding = map->encoding_id;
        int k = -1;
        if (platform == 3) {
            switch (encoding) {
                // Unlike the other kinds, the first such map wins, and nothing after it is looked
                // at.
                case 10: kind = e_charmap_ucs4; return i;
                case 0: k = e_charmap_symbol; break;
                case 1: k = e_charmap_unicode_bmp; break;
                case 2: k = e_charmap_shiftjis; break;
                case 3: k = e_charmap_prc; break;
                case 4: k = e_charmap_big5; break;
                case 5: k = e_charmap_wansung; break;
                default: break;
            }
        } else if (platform == 0) {
            k = e_charmap_unicode;
        } else if (platform == 1 && encoding == 0) {
            k = e_charmap_mac_roman;
        }
        if (k >= 0) last[k] = i;
    }
    // Preference order, not enum order: with (1, 0) at position 0 and (3, 0) at position 1, the
    // symbol map at 1 is chosen.
    static constexpr CharmapKind kOrder[] = {e_charmap_unicode_bmp, e_charmap_wansung, e_charmap_big5,
                                             e_charmap_prc,         e_charmap_shiftjis, e_charmap_symbol,
                                             e_charmap_unicode,     e_charmap_mac_roman};
    for (const CharmapKind k : kOrder) {
        if (last[k] >= 0) {
            kind = k;
            return last[k];
        }
    }
    return 0;
}

}  // namespace kzr::FT
