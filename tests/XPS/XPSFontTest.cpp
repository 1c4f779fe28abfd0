// Glyph metrics of font parts: against fontTools' reading of the same font
// (advances, units per em, descender, character map) and FreeType read
// directly (vertical advance); obfuscated parts against their plain source;
// a symbol font made by fontTools for its private-use block.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Support/Command.h"
#include "XPS/URI.h"
#include "XPS/XPSFont.h"
#include "XpsReadSupport.h"
#include "XpsRenderCheck.h"
#include "Support/Missing.h"

namespace kzr::xps {
namespace {

namespace fs = std::filesystem;
using support::Python;
using support::RunCommand;

// Upper and lower case digits are mixed, so a part name built from it also checks that both cases
// parse. The pairs run 01, 23, ... ef, and the final ef is what kKey starts with.
constexpr char kGuid[] = "01234567-89AB-CDEF-0123-456789abcdef";
// The GUID's bytes from the last to the first.
constexpr UInt8 kKey[16] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,
                            0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};

// Binary mode keeps the font's bytes unchanged. A file that cannot be opened gives an empty
// string, not an error, so callers check for the file or the result themselves.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"odttf\" ContentType=\"application/vnd.ms-package.obfuscated-opentype\"/>"
    "<Default Extension=\"ttf\" ContentType=\"application/vnd.ms-opentype\"/></Types>";

// Without the content types part next to it, the font part would have no declared type.
std::unique_ptr<Package> FontPackage(const std::string& part, const std::string& bytes) {
    return testing::MakePackage({{"/[Content_Types].xml", kContentTypes}, {part, bytes}});
}

// Works on its own copy of the bytes. XOR undoes itself, so this is also what a reader must do to
// get the font back. The 16-byte key is used twice: bytes 0 and 16 are both combined with 0xEF.
std::string Obfuscated(std::string bytes) {
    for (std::size_t i = 0; i < 32 && i < bytes.size(); ++i) bytes[i] = char(UInt8(bytes[i]) ^ kKey[i % 16]);
    return bytes;
}

// Only the exit status of a trial import counts; it is nonzero when the module cannot be imported.
bool HaveFontTools() {
    return RunCommand({Python(), "-c", "import fontTools.ttLib"}, support::ErrorOutput::e_discard).status == 0;
}

// fontTools' view: "upem N", "descender N" (OS/2 typographic, else hhea),
// and "char CODE GID ADVANCE" from the best Unicode map.
std::map<std::string, std::vector<long>> FontToolsView(const fs::path& font, const std::string& chars) {
    // A character missing from the map raises KeyError and ends the script early. The rows after
    // it are then absent from the view, and a caller's at() for them throws.
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\n"
        "print('upem', f['head'].unitsPerEm)\n"
        "d = f['OS/2'].sTypoDescender if 'OS/2' in f else f['hhea'].descent\n"
        "print('descender', d)\n"
        "cmap = f.getBestCmap()\n"
        "for c in sys.argv[2]:\n"
        "    name = cmap[ord(c)]\n"
        "    print('char', ord(c), f.getGlyphID(name), f['hmtx'][name][0])\n";
    const support::CommandResult r = RunCommand({Python(), "-c", script, font.string(), chars});
    std::map<std::string, std::vector<long>> view;
    std::istringstream in(r.output);
    std::string key;
    while (in >> key) {
        long code = 0;
        // Joins the code to the key so that characters do not share a row: "char 65 36 1366"
        // becomes key "char 65" with the row {36, 1366}. The other lines keep their single word as
        // key.
        if (key == "char" && in >> code) key += " " + std::to_string(code);
        std::string rest;
        std::getline(in, rest);
        std::istringstream values(rest);
        std::vector<long>& row = view[key];
        for (long v; values >> v;) row.push_back(v);
    }
    return view;
}

// FreeType read directly: the vertical advance of a glyph, in font units.
long FreeTypeVertAdvance(const fs::path& font, UInt32 glyph) {
    // Any step that fails leaves the -1, which matches no real advance in the comparison.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    long advance = -1;
    if (FT_Init_FreeType(&library) != 0) return advance;
    if (FT_New_Face(library, font.c_str(), 0, &face) == 0) {
        // With FT_LOAD_NO_SCALE the metrics come in font units and no character size has to be set
        // first. The caller divides by the units per em.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                           FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) == 0) {
            advance = face->glyph->metrics.vertAdvance;
        }
        FT_Done_Face(face);
    }
    // The face goes first, as it belongs to the library that is torn down here.
    FT_Done_FreeType(library);
    return advance;
}

class XPSFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_font = testing::TestFontPath();
        // Comes before the read, because ReadFile would turn a missing font into empty bytes and
        // the tests would measure nothing.
        if (!fs::exists(m_font)) KZR_SKIP_MISSING(m_font);
        m_bytes = ReadFile(m_font);
    }
    // The path serves the outside readers (fontTools, FreeType), the bytes below go into packages;
    // both must stand for the same font.
    fs::path m_font;
    std::string m_bytes;
};

// Plain and obfuscated parts of the same font measure alike, and as
// fontTools and FreeType read the font file.
TEST_F(XPSFontTest, MetricsMatchFontToolsAndFreeTypeForPlainAndObfuscatedParts) {
    if (!HaveFontTools()) GTEST_FAIL() << "fontTools (python3-fonttools) is not installed";
    // The space has an advance but no outline, so it checks that a glyph is measured even when
    // there is nothing to draw.
    const std::string chars = "Ag W";
    const auto view = FontToolsView(m_font, chars);
    // Stops here if the script gave nothing, before the value is fetched and used as divisor.
    ASSERT_EQ(view.count("upem"), 1u);
    const double upem = double(view.at("upem").at(0));
    // The font stores the descender as a negative number, while XPSFont reports a positive depth:
    // -431 at 2048 units per em is expected as about 21.04.
    const double descender = double(std::labs(view.at("descender").at(0)));

    // The name has to carry the GUID, since the key is derived from it and not from the part's
    // content.
    const std::string obfuscated_name = std::string("/Documents/1/Resources/Fonts/") + kGuid + ".odttf";
    const std::map<std::string, std::string> parts = {{"/Documents/1/Resources/Fonts/plain.ttf", m_bytes},
                                                      {obfuscated_name, Obfuscated(m_bytes)}};
    for (const auto& [name, bytes] : parts) {
        SCOPED_TRACE(name);
        auto package = FontPackage(name, bytes);
        XPSFont font(URI(name), *package);
        ASSERT_TRUE(font.IsLoaded());
        for (char c : chars) {
            SCOPED_TRACE(std::string(1, c));
            // Built the same way as the keys in FontToolsView: 'A' looks up "char 65", whose row
            // holds glyph index and advance.
            const auto& row = view.at("char " + std::to_string(int(c)));
            UInt32 glyph = 0;
            ASSERT_TRUE(font.GetGlyphIndex(UInt32(c), glyph));
            EXPECT_EQ(long(glyph), row.at(0));
            // XPSFont measures in hundredths of the em: an advance of 1366 at 2048 units per em
            // gives about 66.7.
            EXPECT_DOUBLE_EQ(font.GetGIDHorzAdvance(glyph), double(row.at(1)) / upem * 100);
            EXPECT_DOUBLE_EQ(font.GetGIDDescender(glyph), descender / upem * 100);
            EXPECT_DOUBLE_EQ(font.GetGIDVertAdvance(glyph), double(FreeTypeVertAdvance(m_font, glyph)) / upem * 100);
        }
        // An index beyond the glyphs of a loaded font throws; the -1 answer is kept for fonts that
        // did not load.
        EXPECT_THROW(font.GetGIDHorzAdvance(0x7FFFFFFF), Common::Exception);
    }
}

// An obfuscated part that is not de-obfuscated (wrong content type) does not open.
TEST_F(XPSFontTest, ObfuscatedBytesUnderPlainTypeDoNotOpen) {
    // The .ttf extension selects the plain type, so the scrambled first 32 bytes reach the font
    // reader as they are, even though the name holds a valid GUID.
    const std::string name = std::string("/f/") + kGuid + ".ttf";
    auto package = FontPackage(name, Obfuscated(m_bytes));
    XPSFont font(URI(name), *package);
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_EQ(font.GetGIDHorzAdvance(1), -1);
    EXPECT_EQ(font.GetGIDVertAdvance(1), -1);
    EXPECT_EQ(font.GetGIDDescender(1), -1);
    UInt32 glyph = 0;
    EXPECT_FALSE(font.GetGlyphIndex('A', glyph));
}

TEST(XPSFontKeyTest, KeyIsTheGuidReversedAndOtherNamesFail) {
    struct Case {
        const char* name;
        bool valid;
    };
    // A valid name has 32 hexadecimal digits between the last slash and the extension, with dashes
    // allowed between pairs. The valid rows all spell the same digits, so one expected key serves
    // them all.
    const Case cases[] = {
        {"/Documents/1/Resources/Fonts/01234567-89AB-CDEF-0123-456789abcdef.odttf", true},
        {"/x/0123456789ABCDEF0123456789ABCDEF.odttf", true},
        {"0123456789abcdef0123456789abcdef", true},            // no folder, no extension
        {"/x/0123456789ABCDEF0123456789ABCDE.odttf", false},   // 31 digits
        {"/x/0123456789ABCDEF0123456789ABCDEF0.odttf", false}, // 33 digits
        {"/x/0123456789ABCDEF0123456789ABCDEG.odttf", false},  // not hexadecimal
        {"/x/-0123456789ABCDEF0123456789ABCDEF.odttf", false}, // dash before the first pair
        {"/x/font.odttf", false},
        {"/x/.odttf", false},
        {"/x/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UInt8 key[16] = {};
        if (!c.valid) {
            EXPECT_THROW(XPSFont::ObfuscationKey(c.name, key), Common::Exception);
            continue;
        }
        XPSFont::ObfuscationKey(c.name, key);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(key[i], kKey[i]) << i;
    }
}

TEST(XPSFontKeyTest, BadGuidFailsAtConstructionOfAnObfuscatedPart) {
    auto package = FontPackage("/f/font.odttf", std::string(100, 'x'));
    // A try block instead of EXPECT_THROW, because the message is checked too: it must tell the
    // user what form the name should have.
    try {
        XPSFont font(URI("/f/font.odttf"), *package);
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("GUID of 32 hexadecimal digits"), std::string::npos);
    }
}

// Short parts stay as they are and never crash; longer ones change in bytes 0 to 31 only.
TEST(XPSFontKeyTest, DeobfuscationLeavesShortPartsAndTouchesOnlyThe32FirstBytes) {
    // The sizes sit on both sides of the limit. Exactly 32 bytes still counts as short and stays
    // unchanged; 33 is the first size that is altered.
    for (std::size_t size : {0u, 1u, 31u, 32u, 33u, 64u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> data(size, 0x5A);
        XPSFont::Deobfuscate(data, kKey);
        for (std::size_t i = 0; i < size; ++i) {
            // For size 33, byte 0 becomes 0x5A ^ 0xEF = 0xB5 and byte 32 keeps 0x5A.
            const unsigned char expected = size > 32 && i < 32 ? UInt8(0x5A ^ kKey[i % 16]) : 0x5A;
            EXPECT_EQ(data[i], expected) << i;
        }
        // The same sizes through the whole path: the GUID is valid and the filler is no font, so
        // construction must end quietly in an unloaded font, even for an empty part.
        const std::string name = std::string("/f/") + kGuid + ".odttf";
        auto package = FontPackage(name, std::string(size, 'x'));
        XPSFont font(URI(name), *package);
        EXPECT_FALSE(font.IsLoaded());
        EXPECT_EQ(font.GetGIDHorzAdvance(0), -1);
    }
}

// The package holds nothing but its content types. Looking up an absent part must not throw from
// the constructor.
TEST(XPSFontKeyTest, MissingPartMeasuresAsUnloaded) {
    auto package = testing::MakePackage({{"/[Content_Types].xml", kContentTypes}});
    XPSFont font(URI("/none.ttf"), *package);
    EXPECT_EQ(font.GetGIDDescender(0), -1);
}

// A symbol font (only a Windows symbol map, glyphs at U+F0xx), made by
// fontTools from the test font: code 0x41 answers the glyph of U+F041.
TEST_F(XPSFontTest, SymbolFontAnswersByteCodesFromThePrivateUseBlock) {
    if (!HaveFontTools()) GTEST_FAIL() << "fontTools (python3-fonttools) is not installed";
    // The process id keeps test processes running at the same time from overwriting each other's
    // font.
    const fs::path out = fs::temp_directory_path() / ("xpsfont-symbol-" + std::to_string(::getpid()) + ".ttf");
    // Replaces all character maps by one with platform 3, encoding 0, so no Unicode map is left to
    // answer. Codes 0x20 to 0x7E move to 0xF020 to 0xF07E, and the glyph indices of 'A' and 'z'
    // are printed for comparison.
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
        "f = TTFont(sys.argv[1])\n"
        "best = f.getBestCmap()\n"
        "sub = CmapSubtable.newSubtable(4)\n"
        "sub.platformID, sub.platEncID, sub.language = 3, 0, 0\n"
        "sub.cmap = {0xF000 + c: best[c] for c in range(0x20, 0x7F) if c in best}\n"
        "f['cmap'].tables = [sub]\n"
        "f.save(sys.argv[2])\n"
        "print(f.getGlyphID(best[0x41]), f.getGlyphID(best[0x7A]))\n";
    const support::CommandResult r = RunCommand({Python(), "-c", script, m_font.string(), out.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    long glyph_a = -1, glyph_z = -1;
    std::istringstream(r.output) >> glyph_a >> glyph_z;
    const std::string bytes = ReadFile(out);
    // The bytes are in memory by now; removing the file before the assertions leaves nothing
    // behind when one of them fails.
    fs::remove(out);
    auto package = FontPackage("/s.ttf", bytes);
    XPSFont font(URI("/s.ttf"), *package);
    ASSERT_TRUE(font.IsLoaded());
    UInt32 glyph = 0;
    ASSERT_TRUE(font.GetGlyphIndex(0x41, glyph));
    EXPECT_EQ(long(glyph), glyph_a);
    // The full private-use code must work as well as the byte code: 0xF07A is the entry made for
    // 'z'.
    ASSERT_TRUE(font.GetGlyphIndex(0xF07A, glyph));
    EXPECT_EQ(long(glyph), glyph_z);
    // 0x7F is just past the range the script copied, so neither it nor 0xF07F has a glyph.
    EXPECT_FALSE(font.GetGlyphIndex(0x7F, glyph));
}

}  // namespace
}  // namespace kzr::xps
