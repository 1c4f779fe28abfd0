#pragma once
// Font fixtures written by the tests: small TrueType fonts built from
// scratch (a few glyphs, the character maps and names a case needs), fonts
// read from a file with tables replaced, and TrueType collections made of
// such fonts. The tables are laid out as the format asks (4-byte aligned,
// checksums, sorted records), so FreeType and fontconfig read them as they
// read any font.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kzr::test {

using Bytes = std::vector<unsigned char>;

// One character-map subtable: (platform, encoding) and its code -> glyph
// pairs. The format follows the map: 0 for (1, 0), 12 for (3, 10) and
// (0, 4), else 4. `raw` replaces the generated subtable, and a non-zero
// `offset` the record's offset (damaged maps).
struct CmapSubtable {
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    Bytes raw;
    std::uint32_t offset = 0;
};

// One name record; platform 3 and 0 strings are given in UTF-8 and written as
// UTF-16BE, other platforms byte for byte. `raw` replaces the string bytes.
struct NameRecord {
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
    std::uint16_t language = 0x409;
    std::uint16_t name_id = 1;
    std::string text;
    Bytes raw;
    bool use_raw = false;
};

struct FontRecipe {
    std::uint16_t glyph_count = 4;  // glyph 0 .notdef, glyph 1 a square, the rest empty
    std::uint16_t units_per_em = 1000;
    std::vector<CmapSubtable> cmaps = {CmapSubtable{3, 1, {{0x41, 1}, {0x42, 2}}, {}}};
    std::vector<NameRecord> names;
    bool with_os2 = true;
    std::uint16_t weight_class = 400;
    std::string vendor = "TEST";
    std::uint16_t mac_style = 0;  // head.macStyle: bit 0 bold, bit 1 italic
    // Named instances of a weight axis (style name, weight): an 'fvar' table
    // and the instances' names (ids 256 onwards).
    std::vector<std::pair<std::string, int>> instances;
};

// Name records for family, style, full and PostScript names on the Windows
// platform.
std::vector<NameRecord> StandardNames(const std::string& family, const std::string& style,
                                      const std::string& full, const std::string& postscript);

Bytes BuildFont(const FontRecipe& recipe);

// Tables of an sfnt, by tag.
using Tables = std::map<std::string, Bytes>;
Tables ReadTables(const Bytes& sfnt);
// An sfnt of version 1.0 (or the given version tag) from tables.
Bytes WriteSfnt(const Tables& tables, std::uint32_t version = 0x00010000);
// A collection of the given fonts, each with its own copy of its tables.
Bytes WriteCollection(const std::vector<Bytes>& fonts, std::uint16_t major = 1, std::uint16_t minor = 0);

Bytes BuildCmap(const std::vector<CmapSubtable>& subtables);
Bytes BuildName(const std::vector<NameRecord>& records);

// A whole file as bytes (empty when it cannot be read).
Bytes ReadFontFile(const std::string& path);

std::uint32_t ReadU32(const Bytes& b, std::size_t at);
std::uint16_t ReadU16(const Bytes& b, std::size_t at);

}  // namespace kzr::test
