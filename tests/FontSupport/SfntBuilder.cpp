/*
 * Writes font files from a recipe or from ready tables, and takes them apart again. BuildFont
 * fills a map of tables by tag and hands it to WriteSfnt, which lays them out, writes the
 * directory and sets the checksums. ReadTables gives back such a map, so a caller can replace or
 * add a table and write the font anew. WriteCollection joins finished fonts and moves their table
 * offsets. Values are appended big-endian, and fields known only later are reserved and
 * overwritten in place.
 */
#include "FontSupport/SfntBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "Support/ScratchDir.h"

namespace kzr::test {

namespace {

void U8(Bytes& b, unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
void U16(Bytes& b, unsigned v) {
    U8(b, (v >> 8) & 0xFF);
    U8(b, v & 0xFF);
}
void U32(Bytes& b, std::uint32_t v) {
    U16(b, v >> 16);
    U16(b, v & 0xFFFF);
}
// Overwrites four bytes that must already exist; the vector is not grown and the position is not
// checked.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v >> 24);
    b[at + 1] = static_cast<unsigned char>(v >> 16);
    b[at + 2] = static_cast<unsigned char>(v >> 8);
    b[at + 3] = static_cast<unsigned char>(v);
}
void Pad4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}
std::uint32_t Tag(const std::string& t) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8 | static_cast<unsigned char>(t[3]);
}
// Sums big-endian 32-bit words modulo 2^32. A last partial word is filled with zeros, so the
// padding after a table makes no difference: 00 00 00 01 02 gives 1 + 0x02000000 = 0x02000001.
std::uint32_t Checksum(const Bytes& b, std::size_t at, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < length ? b[at + i + k] : 0);
        sum += w;
    }
    return sum;
}

// UTF-8 to UTF-16BE, for name strings of the Unicode and Windows platforms.
Bytes Utf16Be(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        // A sequence cut off by the end of the text yields a value from the bytes that are there.
        // Continuation bytes are not validated.
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            // Above the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, which
            // gives D83D DE00.
            cp -= 0x10000;
            U16(out, 0xD800 + (cp >> 10));
            U16(out, 0xDC00 + (cp & 0x3FF));
        } else {
            U16(out, cp);
        }
    }
    return out;
}

Bytes Format0(const CmapSubtable& s) {
    Bytes b;
    U16(b, 0);
    // 6 header bytes and 256 glyph bytes. Codes from 256 up are left out, glyph ids keep their low
    // byte, and unmapped codes stay at glyph 0.
    U16(b, 262);
    U16(b, 0);
    unsigned char glyphs[256] = {};
    for (const auto& [code, glyph] : s.map)
        if (code < 256) glyphs[code] = static_cast<unsigned char>(glyph);
    b.insert(b.end(), glyphs, glyphs + 256);
    return b;
}

Bytes Format4(const CmapSubtable& s) {
    auto map = s.map;
    std::sort(map.begin(), map.end());
    // Each mapping is a segment of its own, with equal start and end, plus the closing 0xFFFF
    // segment the format demands. Codes are written in 16 bits, so they must lie below 0xFFFF.
    const unsigned segs = static_cast<unsigned>(map.size()) + 1;
    // Largest power of two not above the segment count, for the binary search fields. Three
    // segments give search 2 and selector 1, written as 4, 1 and 2.
    unsigned search = 1, selector = 0;
    while (search * 2 <= segs) {
        search *= 2;
        ++selector;
    }
    Bytes b;
    U16(b, 4);
    U16(b, 16 + segs * 8);
    U16(b, 0);
    U16(b, segs * 2);
    U16(b, search * 2);
    U16(b, selector);
    U16(b, segs * 2 - search * 2);
    for (const auto& m : map) U16(b, m.first);
    U16(b, 0xFFFF);
    U16(b, 0);
    for (const auto& m : map) U16(b, m.first);
    U16(b, 0xFFFF);
    // The delta is added to the code modulo 65536 to get the glyph: 0x41 to glyph 1 needs 0xFFC0.
    // The closing segment's delta of 1 turns 0xFFFF into glyph 0.
    for (const auto& m : map) U16(b, (m.second - m.first) & 0xFFFF);
    U16(b, 1);
    // Range offsets of zero tell the reader to use the delta alone, so no glyph array follows.
    for (unsigned i = 0; i < segs; ++i) U16(b, 0);
    return b;
}

Bytes Format12(const CmapSubtable& s) {
    auto map = s.map;
    std::sort(map.begin(), map.end());
    Bytes b;
    U16(b, 12);
    U16(b, 0);
    U32(b, static_cast<std::uint32_t>(16 + 12 * map.size()));
    U32(b, 0);
    U32(b, static_cast<std::uint32_t>(map.size()));
    // Groups of a single code: start, end and glyph, 12 bytes each. Codes keep all 32 bits, unlike
    // in format 4.
    for (const auto& m : map) {
        U32(b, m.first);
        U32(b, m.first);
        U32(b, m.second);
    }
    return b;
}

Bytes Head(const FontRecipe& recipe) {
    Bytes b;
    U32(b, 0x00010000);
    U32(b, 0x00010000);
    U32(b, 0);  // checkSumAdjustment, set by WriteSfnt
    U32(b, 0x5F0F3CF5);
    U16(b, 0x000B);
    U16(b, recipe.units_per_em);
    for (int i = 0; i < 4; ++i) U32(b, 0);  // created, modified
    U16(b, 0);
    // Negative values are cut to 16 bits: -200 is stored as 0xFF38.
    U16(b, 0xFFFF & -200);
    U16(b, 1000);
    U16(b, 800);
    U16(b, recipe.mac_style);
    U16(b, 8);
    U16(b, 2);
    // Must agree with BuildFont, which stores the glyph offsets halved in 16 bits.
    U16(b, 0);  // short loca
    U16(b, 0);
    return b;
}

Bytes Os2(const FontRecipe& recipe) {
    Bytes b;
    U16(b, 4);
    U16(b, 500);
    U16(b, recipe.weight_class);
    U16(b, 5);
    U16(b, 0);
    for (int i = 0; i < 10; ++i) U16(b, 100);  // sub/superscript, strikeout sizes and offsets
    U16(b, 0);                                 // sFamilyClass
    for (int i = 0; i < 10; ++i) U8(b, 0);     // panose
    for (int i = 0; i < 4; ++i) U32(b, i == 0 ? 1 : 0);
    std::string vendor = recipe.vendor;
    // Exactly four bytes, padded with spaces or cut, or the fields after it would shift.
    vendor.resize(4, ' ');
    for (char c : vendor) U8(b, static_cast<unsigned char>(c));
    // Style bits must tell the same as head.macStyle: bold gives 0x20, italic 0x01, both 0x21, and
    // a style of zero the regular bit 0x40.
    U16(b, (recipe.mac_style & 1 ? 0x20 : 0) | (recipe.mac_style & 2 ? 0x01 : 0) | (recipe.mac_style ? 0 : 0x40));
    U16(b, 0x20);
    U16(b, 0xFFFF);
    U16(b, 800);
    U16(b, 0xFFFF & -200);
    U16(b, 0);
    U16(b, 1000);
    U16(b, 200);
    U32(b, 1);
    U32(b, 0);
    U16(b, 500);
    U16(b, 700);
    U16(b, 0);
    U16(b, 0x20);
    U16(b, 1);
    return b;
}

}  // namespace

// Reads through at(), so a position past the end throws std::out_of_range instead of reading
// beyond the buffer.
std::uint32_t ReadU32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) << 24 | static_cast<std::uint32_t>(b.at(at + 1)) << 16 |
           static_cast<std::uint32_t>(b.at(at + 2)) << 8 | b.at(at + 3);
}
std::uint16_t ReadU16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1));
}

std::vector<NameRecord> StandardNames(const std::string& family, const std::string& style,
                                      const std::string& full, const std::string& postscript) {
    std::vector<NameRecord> names;
    auto add = [&](std::uint16_t id, const std::string& text) {
        NameRecord r;
        r.name_id = id;
        r.text = text;
        names.push_back(r);
    };
    add(1, family);
    add(2, style);
    add(3, "Test:" + full);
    add(4, full);
    // An empty PostScript name leaves the record out altogether rather than writing an empty
    // string.
    if (!postscript.empty()) add(6, postscript);
    return names;
}

Bytes BuildCmap(const std::vector<CmapSubtable>& subtables) {
    // Bodies are built first because the records ahead of them need their sizes. Subtables keep
    // the caller's order, so the caller has to sort them by platform and encoding.
    std::vector<Bytes> bodies;
    for (const CmapSubtable& s : subtables) {
        if (!s.raw.empty())
            bodies.push_back(s.raw);
        else if (s.platform == 1 && s.encoding == 0)
            bodies.push_back(Format0(s));
        else if ((s.platform == 3 && s.encoding == 10) || (s.platform == 0 && s.encoding == 4))
            bodies.push_back(Format12(s));
        else
            bodies.push_back(Format4(s));
    }
    Bytes b;
    U16(b, 0);
    U16(b, static_cast<unsigned>(subtables.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * subtables.size());
    for (std::size_t i = 0; i < subtables.size(); ++i) {
        U16(b, subtables[i].platform);
        U16(b, subtables[i].encoding);
        // An override changes just what the record says; the body is still written at its regular
        // place, and later records count on as usual.
        U32(b, subtables[i].offset ? subtables[i].offset : offset);
        // Rounds up as Pad4 does below, so a format 0 body of 262 bytes advances the offset by
        // 264. The two must stay in step.
        offset += static_cast<std::uint32_t>((bodies[i].size() + 3) & ~std::size_t{3});
    }
    for (Bytes& body : bodies) {
        b.insert(b.end(), body.begin(), body.end());
        Pad4(b);
    }
    return b;
}

Bytes BuildName(const std::vector<NameRecord>& records) {
    std::vector<Bytes> strings;
    for (const NameRecord& r : records) {
        // A separate flag, not a test for empty bytes, so that a record can carry an empty raw
        // string.
        if (r.use_raw)
            strings.push_back(r.raw);
        else if (r.platform == 3 || r.platform == 0)
            strings.push_back(Utf16Be(r.text));
        else
            strings.push_back(Bytes(r.text.begin(), r.text.end()));
    }
    Bytes b;
    U16(b, 0);
    U16(b, static_cast<unsigned>(records.size()));
    U16(b, static_cast<unsigned>(6 + 12 * records.size()));
    // String offsets count from the start of the string storage, whose own position is given in
    // the header above.
    unsigned offset = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        U16(b, records[i].platform);
        U16(b, records[i].encoding);
        U16(b, records[i].language);
        U16(b, records[i].name_id);
        U16(b, static_cast<unsigned>(strings[i].size()));
        U16(b, offset);
        offset += static_cast<unsigned>(strings[i].size());
    }
    for (const Bytes& s : strings) b.insert(b.end(), s.begin(), s.end());
    return b;
}

Bytes BuildFont(const FontRecipe& recipe) {
    Tables t;
    t["head"] = Head(recipe);
    const unsigned n = recipe.glyph_count;
    Bytes hhea;
    U32(hhea, 0x00010000);
    U16(hhea, 800);
    U16(hhea, 0xFFFF & -200);
    U16(hhea, 90);
    U16(hhea, 600);
    U16(hhea, 0);
    U16(hhea, 0);
    U16(hhea, 500);
    U16(hhea, 1);
    U16(hhea, 0);
    U16(hhea, 0);
    for (int i = 0; i < 5; ++i) U16(hhea, 0);
    // As many full metrics as glyphs, so hmtx must hold an advance and a side bearing for each of
    // them.
    U16(hhea, n);
    t["hhea"] = hhea;
    Bytes maxp;
    U32(maxp, 0x00010000);
    U16(maxp, n);
    U16(maxp, 4);
    U16(maxp, 1);
    // composite points and contours, zones, then the instruction limits
    for (int i = 0; i < 11; ++i) U16(maxp, i == 2 ? 2 : 0);
    t["maxp"] = maxp;
    Bytes hmtx;
    for (unsigned g = 0; g < n; ++g) {
        // Advances differ by glyph, so a width tells which glyph was used: glyph 3 is 530 wide.
        U16(hmtx, 500 + 10 * g);
        U16(hmtx, 0);
    }
    t["hmtx"] = hmtx;
    // Glyph 1: a square of 400 units; every other glyph is empty.
    Bytes glyf;
    U16(glyf, 1);
    U16(glyf, 50);
    U16(glyf, 0);
    U16(glyf, 450);
    U16(glyf, 400);
    U16(glyf, 3);
    U16(glyf, 0);
    for (int i = 0; i < 4; ++i) U8(glyf, 0x01);
    // Steps from point to point, two bytes each since the flags set no short form: (50,0),
    // (50,400), (450,400), (450,0).
    for (int dx : {50, 0, 400, 0}) U16(glyf, dx & 0xFFFF);
    for (int dy : {0, 400, 0, -400}) U16(glyf, dy & 0xFFFF);
    Pad4(glyf);
    Bytes loca;
    // One entry more than there are glyphs, as a glyph's length is the difference to the next
    // entry. The outline takes 36 bytes, stored halved as 18: glyph 1 spans 0 to 18, and equal
    // neighbours make the others empty.
    for (unsigned g = 0; g <= n; ++g) U16(loca, g >= 2 ? static_cast<unsigned>(glyf.size() / 2) : 0);
    t["loca"] = loca;
    t["glyf"] = glyf;
    t["cmap"] = BuildCmap(recipe.cmaps);
    std::vector<NameRecord> names =
        recipe.names.empty() ? StandardNames("Kzr Test", "Regular", "Kzr Test Regular", "KzrTest-Regular") : recipe.names;
    if (!recipe.instances.empty()) {
        Bytes fvar;
        U16(fvar, 1);
        U16(fvar, 0);
        U16(fvar, 16);
        U16(fvar, 2);
        U16(fvar, 1);   // one axis
        U16(fvar, 20);
        U16(fvar, static_cast<unsigned>(recipe.instances.size()));
        U16(fvar, 8);   // subfamily name id, flags, one coordinate
        U32(fvar, 0x77676874);  // 'wght'
        // Axis limits and default are 16.16 fixed point, hence the shift.
        U32(fvar, 100u << 16);
        U32(fvar, 400u << 16);
        U32(fvar, 900u << 16);
        U16(fvar, 0);
        U16(fvar, 255);
        NameRecord axis;
        axis.name_id = 255;
        axis.text = "Weight";
        names.push_back(axis);
        for (std::size_t i = 0; i < recipe.instances.size(); ++i) {
            // The same id links the instance to its name record below: the second instance uses
            // 257. Weight 700 is written as 0x02BC0000.
            U16(fvar, static_cast<unsigned>(256 + i));
            U16(fvar, 0);
            U32(fvar, static_cast<std::uint32_t>(recipe.instances[i].second) << 16);
            NameRecord r;
            r.name_id = static_cast<std::uint16_t>(256 + i);
            r.text = recipe.instances[i].first;
            names.push_back(r);
        }
        t["fvar"] = fvar;
        // FreeType applies TrueType instances only with a 'gvar' table: one
        // without variations of any glyph.
        Bytes gvar;
        U16(gvar, 1);
        U16(gvar, 0);
        U16(gvar, 1);
        U16(gvar, 0);
        // Both offsets point just past the glyph offset array, which is the end of the table: 30
        // for four glyphs. Equal offsets in the array mean no variation data.
        U32(gvar, 20 + 2 * (n + 1));
        U16(gvar, n);
        U16(gvar, 0);
        U32(gvar, 20 + 2 * (n + 1));
        for (unsigned g = 0; g <= n; ++g) U16(gvar, 0);
        t["gvar"] = gvar;
    }
    // Has to come after the instances, which add their names to the list.
    t["name"] = BuildName(names);
    Bytes post;
    U32(post, 0x00030000);
    for (int i = 0; i < 7; ++i) U32(post, 0);
    t["post"] = post;
    if (recipe.with_os2) t["OS/2"] = Os2(recipe);
    return WriteSfnt(t);
}

Tables ReadTables(const Bytes& sfnt) {
    Tables t;
    const unsigned count = ReadU16(sfnt, 4);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t r = 12 + 16 * i;
        const std::string tag(sfnt.begin() + static_cast<long>(r), sfnt.begin() + static_cast<long>(r) + 4);
        const std::uint32_t off = ReadU32(sfnt, r + 8), len = ReadU32(sfnt, r + 12);
        // Added in 64 bits, because a 32-bit sum of a large offset and length could wrap and pass
        // the test.
        if (off + static_cast<std::uint64_t>(len) > sfnt.size()) throw std::runtime_error("table outside font");
        t[tag] = Bytes(sfnt.begin() + off, sfnt.begin() + off + len);
    }
    return t;
}

Bytes WriteSfnt(const Tables& tables, std::uint32_t version) {
    const unsigned n = static_cast<unsigned>(tables.size());
    // Search fields of the directory: ten tables give search 8 and selector 3, written as 128, 3
    // and 32.
    unsigned search = 1, selector = 0;
    while (search * 2 <= n) {
        search *= 2;
        ++selector;
    }
    Bytes b;
    U32(b, version);
    U16(b, n);
    U16(b, search * 16);
    U16(b, selector);
    U16(b, n * 16 - search * 16);
    const std::size_t records = b.size();
    // The directory is reserved before the tables, so that their positions are final when the
    // records are filled in.
    b.resize(records + 16 * n, 0);
    std::size_t i = 0, head_at = 0;
    for (const auto& [tag, data] : tables) {  // std::map: ascending tags
        Pad4(b);
        const std::size_t at = b.size();
        if (tag == "head") head_at = at;
        b.insert(b.end(), data.begin(), data.end());
        const std::size_t r = records + 16 * i++;
        Put32(b, r, Tag(tag));
        Put32(b, r + 4, Checksum(b, at, data.size()));
        Put32(b, r + 8, static_cast<std::uint32_t>(at));
        Put32(b, r + 12, static_cast<std::uint32_t>(data.size()));
    }
    Pad4(b);
    // No table can start at 0, where the header lies, so zero means there is no head. A head too
    // short for the adjustment field is left alone.
    if (head_at && tables.at("head").size() >= 12) {
        // The field counts as zero while the whole file is summed, so this comes after the
        // directory is complete. The value stored then brings the file's sum to 0xB1B0AFBA.
        Put32(b, head_at + 8, 0);
        Put32(b, head_at + 8, 0xB1B0AFBAu - Checksum(b, 0, b.size()));
    }
    return b;
}

Bytes WriteCollection(const std::vector<Bytes>& fonts, std::uint16_t major, std::uint16_t minor) {
    Bytes b;
    U32(b, 0x74746366);
    U16(b, major);
    U16(b, minor);
    U32(b, static_cast<std::uint32_t>(fonts.size()));
    const std::size_t offsets = b.size();
    b.resize(offsets + 4 * fonts.size(), 0);
    // Version 2 headers have three more fields for a signature; zeros say there is none.
    if (major == 2) {
        U32(b, 0);
        U32(b, 0);
        U32(b, 0);
    }
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        Pad4(b);
        const Bytes& font = fonts[f];
        const std::size_t dir = b.size();
        Put32(b, offsets + 4 * f, static_cast<std::uint32_t>(dir));
        const unsigned count = ReadU16(font, 4);
        const std::size_t dir_size = 12 + 16 * count;
        b.insert(b.end(), font.begin(), font.begin() + static_cast<long>(dir_size));
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t r = 12 + 16 * i;
            const std::uint32_t off = ReadU32(font, r + 8), len = ReadU32(font, r + 12);
            Pad4(b);
            // Offsets in a collection count from the start of the whole file, so each copied
            // record gets the table's new position. Checksums stay valid as the table bytes do not
            // change.
            Put32(b, dir + r + 8, static_cast<std::uint32_t>(b.size()));
            // The range is not checked here, so the fonts passed in must have directories that
            // stay within their bytes.
            b.insert(b.end(), font.begin() + off, font.begin() + off + len);
        }
    }
    Pad4(b);
    return b;
}

Bytes ReadFontFile(const std::string& path) {
    const std::string bytes = support::ReadFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace kzr::test
