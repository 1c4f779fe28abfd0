/*
 * Cuts a TrueType font down to a chosen set of glyphs and writes it out as a new font file. The
 * source's table directory is checked first, then the chosen glyphs are extended by the components
 * their composites refer to, then glyf and loca are rebuilt and the remaining listed tables copied
 * around them. Glyph numbers stay as they were, so cmap, hmtx and the composites' own references
 * need no rewriting. Checksums come last, because they cover the finished bytes.
 */
#include "PDF/Layout/FlowFontSubset.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kzr::PDF {

namespace {

// Offsets count from the start of the font. Both fields are 64 bits wide though the file stores
// 32, so offset + length cannot wrap in the bounds check.
struct SubsetTable {
    UInt32 tag;
    UInt64 offset;
    UInt64 length;
};

// Packs a tag big-endian, as SubsetRead32 reads it from the directory: "glyf" becomes 0x676C7966.
constexpr UInt32 SubsetTag(const char (&t)[5]) {
    return UInt32(UInt8(t[0])) << 24 | UInt32(UInt8(t[1])) << 16 | UInt32(UInt8(t[2])) << 8 | UInt32(UInt8(t[3]));
}

UInt32 SubsetRead16(const UInt8* p) { return UInt32(p[0]) << 8 | p[1]; }
UInt32 SubsetRead32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

void SubsetPut16(std::vector<UInt8>& out, UInt32 v) {
    out.push_back(UInt8(v >> 8));
    out.push_back(UInt8(v));
}
void SubsetPut32(std::vector<UInt8>& out, UInt32 v) {
    out.push_back(UInt8(v >> 24));
    out.push_back(UInt8(v >> 16));
    out.push_back(UInt8(v >> 8));
    out.push_back(UInt8(v));
}
// Overwrites four bytes that must already exist; the vector is not grown.
void SubsetSet32(std::vector<UInt8>& out, size_t at, UInt32 v) {
    out[at] = UInt8(v >> 24);
    out[at + 1] = UInt8(v >> 16);
    out[at + 2] = UInt8(v >> 8);
    out[at + 3] = UInt8(v);
}

// Sums big-endian words modulo 2^32, with a short tail padded by zeros: the bytes 01 02 03 04 05
// 06 give 0x01020304 + 0x05060000 = 0x06080904.
UInt32 SubsetChecksum(const UInt8* p, size_t n) {
    UInt32 sum = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) sum += SubsetRead32(p + i);
    if (i < n) {
        UInt8 last[4] = {0, 0, 0, 0};
        std::memcpy(last, p + i, n - i);
        sum += SubsetRead32(last);
    }
    return sum;
}

// Glyph i's bytes in glyf by loca; false for offsets that run backwards or
// past the table.
bool SubsetGlyphRange(const UInt8* loca, bool long_offsets, UInt32 i, UInt64 glyf_length, UInt64& begin,
                      UInt64& end) {
    if (long_offsets) {
        begin = SubsetRead32(loca + 4 * i);
        end = SubsetRead32(loca + 4 * (i + 1));
    } else {
        // Short loca entries hold half the byte offset: a stored 0x0010 means byte 32.
        begin = UInt64(SubsetRead16(loca + 2 * i)) * 2;
        end = UInt64(SubsetRead16(loca + 2 * (i + 1))) * 2;
    }
    return begin <= end && end <= glyf_length;
}

}  // namespace

// On false, out is left as it was; the result reaches it only by the swap at the end.
bool SubsetTrueTypeGlyphs(const UInt8* data, UInt64 size, const std::vector<bool>& keep, std::vector<UInt8>& out) {
    if (!data || size < 12) return false;
    const UInt32 version = SubsetRead32(data);
    if (version != 0x00010000u && version != SubsetTag("true")) return false;
    const UInt32 count = SubsetRead16(data + 4);
    if (12 + UInt64(count) * 16 > size) return false;
    std::vector<SubsetTable> tables;
    const SubsetTable* head = nullptr;
    const SubsetTable* maxp = nullptr;
    const SubsetTable* loca = nullptr;
    const SubsetTable* glyf = nullptr;
    tables.reserve(count);
    for (UInt32 i = 0; i < count; ++i) {
        const UInt8* r = data + 12 + 16 * UInt64(i);
        const SubsetTable t{SubsetRead32(r), SubsetRead32(r + 8), SubsetRead32(r + 12)};
        if (t.offset + t.length > size) return false;
        tables.push_back(t);
    }
    for (const SubsetTable& t : tables) {
        if (t.tag == SubsetTag("head")) head = &t;
        if (t.tag == SubsetTag("maxp")) maxp = &t;
        if (t.tag == SubsetTag("loca")) loca = &t;
        if (t.tag == SubsetTag("glyf")) glyf = &t;
    }
    if (!head || !maxp || !loca || !glyf || head->length < 54 || maxp->length < 6) return false;
    const bool long_offsets = SubsetRead16(data + head->offset + 50) == 1;
    const UInt32 glyphs = SubsetRead16(data + maxp->offset + 4);
    // loca has one entry more than there are glyphs, since a glyph ends where the next begins.
    // This check lets SubsetGlyphRange read entry i + 1 for the last glyph.
    if (glyphs == 0 || loca->length < UInt64(glyphs + 1) * (long_offsets ? 4 : 2)) return false;
    const UInt8* loca_data = data + loca->offset;
    const UInt8* glyf_data = data + glyf->offset;

    // The glyphs kept: glyph 0, the marked ones, and what composites use.
    std::vector<bool> kept(glyphs, false);
    std::vector<UInt32> work;
    // A glyph enters the work list once at most, so composites that refer to each other in a
    // circle still come to an end. Numbers past the glyph count are ignored.
    auto mark = [&](UInt32 g) {
        if (g < glyphs && !kept[g]) {
            kept[g] = true;
            work.push_back(g);
        }
    };
    mark(0);
    // keep may be shorter or longer than the glyph count; glyphs it does not reach count as
    // unmarked.
    for (UInt32 g = 0; g < glyphs && g < keep.size(); ++g)
        if (keep[g]) mark(g);
    while (!work.empty()) {
        const UInt32 g = work.back();
        work.pop_back();
        UInt64 begin = 0, end = 0;
        if (!SubsetGlyphRange(loca_data, long_offsets, g, glyf->length, begin, end)) return false;
        // A negative contour count marks a composite. Simple glyphs and empty ones (begin equals
        // end) refer to no others.
        if (end - begin < 10 || static_cast<Int16>(SubsetRead16(glyf_data + begin)) >= 0) continue;
        UInt64 at = begin + 10;
        for (;;) {
            if (at + 4 > end) break;
            const UInt32 flags = SubsetRead16(glyf_data + at);
            mark(SubsetRead16(glyf_data + at + 2));
            // Steps over one component record: flags and glyph number take 4 bytes, the two
            // arguments 4 or 2, then an optional scale of 2, 4 or 8. Flags 0x0029 give 4 + 4 + 2 =
            // 10 bytes, and bit 0x0020 says another record follows.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008) at += 2;
            else if (flags & 0x0040) at += 4;
            else if (flags & 0x0080) at += 8;
            if (!(flags & 0x0020)) break;
        }
    }

    std::vector<UInt8> new_glyf;
    std::vector<UInt8> new_loca;
    new_loca.reserve(UInt64(glyphs + 1) * 4);
    for (UInt32 g = 0; g < glyphs; ++g) {
        // The offset is written before the skip, so a dropped glyph starts where the next one does
        // and reads as empty while keeping its number.
        SubsetPut32(new_loca, static_cast<UInt32>(new_glyf.size()));
        if (!kept[g]) continue;
        UInt64 begin = 0, end = 0;
        if (!SubsetGlyphRange(loca_data, long_offsets, g, glyf->length, begin, end)) return false;
        new_glyf.insert(new_glyf.end(), glyf_data + begin, glyf_data + end);
        while (new_glyf.size() % 4) new_glyf.push_back(0);
    }
    // The closing entry gives the last glyph its end.
    SubsetPut32(new_loca, static_cast<UInt32>(new_glyf.size()));

    // Tables outside this list, such as GSUB or kern, are left out of the result.
    static const UInt32 kKeptTables[] = {
        SubsetTag("OS/2"), SubsetTag("cmap"), SubsetTag("cvt "), SubsetTag("fpgm"), SubsetTag("gasp"),
        SubsetTag("glyf"), SubsetTag("head"), SubsetTag("hhea"), SubsetTag("hmtx"), SubsetTag("loca"),
        SubsetTag("maxp"), SubsetTag("name"), SubsetTag("post"), SubsetTag("prep")};
    std::vector<SubsetTable> written;
    for (const SubsetTable& t : tables)
        if (std::find(std::begin(kKeptTables), std::end(kKeptTables), t.tag) != std::end(kKeptTables))
            written.push_back(t);
    std::sort(written.begin(), written.end(), [](const SubsetTable& a, const SubsetTable& b) { return a.tag < b.tag; });
    // std::unique drops only neighbours, so it relies on the sort above to leave one record per
    // tag.
    written.erase(std::unique(written.begin(), written.end(),
                              [](const SubsetTable& a, const SubsetTable& b) { return a.tag == b.tag; }),
                  written.end());

    std::vector<UInt8> result;
    const UInt32 n = static_cast<UInt32>(written.size());
    // The directory's search fields need the largest power of two not above n: 14 tables give
    // power 8 and selector 3, written as 128, 3 and 224 - 128 = 96.
    UInt32 power = 1, selector = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++selector;
    }
    SubsetPut32(result, 0x00010000u);
    SubsetPut16(result, n);
    SubsetPut16(result, power * 16);
    SubsetPut16(result, selector);
    SubsetPut16(result, n * 16 - power * 16);
    const size_t records = result.size();
    // Space for the directory is held now and filled in per table, once its place, length and
    // checksum are known.
    result.resize(records + size_t(n) * 16, 0);
    size_t head_at = 0;
    for (UInt32 i = 0; i < n; ++i) {
        const SubsetTable& t = written[i];
        const size_t at = result.size();
        if (t.tag == SubsetTag("glyf")) {
            result.insert(result.end(), new_glyf.begin(), new_glyf.end());
        } else if (t.tag == SubsetTag("loca")) {
            result.insert(result.end(), new_loca.begin(), new_loca.end());
        } else if (t.tag == SubsetTag("post") && t.length >= 32) {
            // The glyph names are most of the table and no reader of the
            // PDF looks them up: version 3 keeps the header only.
            result.insert(result.end(), data + t.offset, data + t.offset + 32);
            SubsetSet32(result, at, 0x00030000u);
        } else {
            result.insert(result.end(), data + t.offset, data + t.offset + t.length);
        }
        // Taken before the padding, so the directory records the table's real length while the
        // next table still starts on a multiple of four.
        const size_t length = result.size() - at;
        if (t.tag == SubsetTag("head")) {
            head_at = at;
            SubsetSet32(result, at + 8, 0);                      // checkSumAdjustment, set below
            result[at + 50] = 0;                                  // indexToLocFormat: long offsets
            result[at + 51] = 1;
        }
        while (result.size() % 4) result.push_back(0);
        const size_t r = records + size_t(i) * 16;
        SubsetSet32(result, r, t.tag);
        SubsetSet32(result, r + 4, SubsetChecksum(result.data() + at, length));
        SubsetSet32(result, r + 8, static_cast<UInt32>(at));
        SubsetSet32(result, r + 12, static_cast<UInt32>(length));
    }
    // Offsets were narrowed to 32 bits along the way; a result too large for them is discarded
    // here.
    if (result.size() > 0xFFFFFFFFu) return false;
    // The sum is taken while the field is still zero; storing the difference brings the whole
    // file's checksum to 0xB1B0AFBA.
    SubsetSet32(result, head_at + 8, 0xB1B0AFBAu - SubsetChecksum(result.data(), result.size()));
    out.swap(result);
    return true;
}

}  // namespace kzr::PDF
