// Glyph-name tables of the standard fonts: the table of which standard
// fonts have a glyph name, checked against the Core14 AFM metrics of
// python-matplotlib-data; the registration of one face's names (both bits,
// no empty names, names cut to the 64-byte buffer); and the two name maps
// (MacRomanEncoding codes against fontTools' MacRoman list, standard names
// of Unicode values against fontTools' glyph list), released and built again.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/GlobalMutex.h"
#include "FontSupport/FreeTypeLock.h"
#include "FontTestFont.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/Type1Font.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

constexpr const char* kCore14AfmDir = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts/";

// The glyph names of an AFM file's character metrics ("C 32 ; WX 278 ; N space ; ...").
std::set<std::string> AfmGlyphNames(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "C ") != 0) continue;
        const std::size_t n = line.find("; N ");
        if (n == std::string::npos) continue;
        std::istringstream rest(line.substr(n + 4));
        std::string name;
        rest >> name;
        names.insert(name);
    }
    return names;
}

class GlyphNameTables : public ::testing::Test {
protected:
    void SetUp() override {
        Fnt::BuildBase14WidthTables();
        SetInitialised(true);
    }
    void TearDown() override {
        FreeStandardFontImpls();
        SetInitialised(false);
        Fnt::FreeBase14WidthTables();
    }
    static void SetInitialised(bool on) {
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = on;
    }

    testing::ScopedFreeTypeLibrary m_freetype;
};

// The names of every standard program, registered into a table of our own.
StandardGlyphNameTable RegisterAllStandardFonts() {
    StandardGlyphNameTable table;
    for (Int32 k = 0; k < 14; ++k) {
        Fnt::Type1Font* font = GetStandardFontImpl(k);
        if (!font || !font->LoadFont()) {
            ADD_FAILURE() << "standard font " << k << " does not load";
            continue;
        }
        std::lock_guard<std::recursive_mutex> font_lock(font->GetFontMutex());
        FT::FreeTypeLock ft_lock;
        RegisterFaceGlyphNames(font->GetProgramFace(), table, static_cast<UInt16>(1u << k));
    }
    return table;
}

// Each program has every glyph its Core14 metrics list; the twelve Latin
// programs have more (the extended Latin and Cyrillic sets) but lack the
// metrics' "commaaccent"; Symbol and ZapfDingbats have exactly the metrics'
// glyphs and ".notdef". The process table that StandardFontHasGlyph reads
// gives the same answers.
TEST_F(GlyphNameTables, StandardFontsHaveTheGlyphsOfTheirMetrics) {
    std::vector<std::set<std::string>> afm(14);
    for (Int32 k = 0; k < 14; ++k) {
        const std::string name = Fnt::FontUtil::GetBase14Font(k).m_name;
        afm[k] = AfmGlyphNames(kCore14AfmDir + name + ".afm");
        if (afm[k].empty()) KZR_SKIP_MISSING(std::string("the Core14 AFM metrics (python-matplotlib-data): ") + name);
    }
    const StandardGlyphNameTable table = RegisterAllStandardFonts();
    EXPECT_EQ(table.count(""), 0u);
    for (Int32 k = 0; k < 14; ++k) {
        std::set<std::string> ours;
        for (const auto& entry : table) {
            if ((entry.second >> k) & 1) ours.insert(entry.first);
        }
        std::set<std::string> expected = afm[k];
        if (k < 12) {
            EXPECT_TRUE(expected.erase("commaaccent")) << k;
            for (const std::string& glyph : expected) EXPECT_TRUE(ours.count(glyph)) << k << " lacks " << glyph;
            EXPECT_GT(ours.size(), expected.size()) << k;
        } else {
            expected.insert(".notdef");
            EXPECT_EQ(ours, expected) << k;
        }
        for (const std::string& glyph : afm[k]) {
            const auto it = table.find(glyph);
            EXPECT_EQ(StandardFontHasGlyph(k, glyph.c_str()), it != table.end() && ((it->second >> k) & 1)) << glyph;
        }
    }
    // Names shared by several programs carry every one of their bits.
    EXPECT_EQ(table.at("A"), 0x0FFF);
    EXPECT_EQ(table.at("space"), 0x3FFF);
    EXPECT_EQ(table.at("a1"), 0x2000);
    EXPECT_EQ(table.at(".notdef") & 0x3000, 0x3000);
}

// Faces made by fontTools: a CFF face with ".notdef", "A" and a name of 100
// letters (cut to the 63 the buffer holds); a TrueType face whose "post"
// table names ".notdef", "A" and an empty name (passed over); and a
// TrueType face without glyph names (every request fails: nothing enters).
const char* const kNamedFacesScript = R"(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
def square(pen):
    pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 500)); pen.closePath()
def build(path, names, cff, keep=True):
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A"})
    if cff:
        strings = {}
        for n in names:
            pen = T2CharStringPen(600, None); square(pen); strings[n] = pen.getCharString()
        fb.setupCFF("Names-Regular", {"FullName": "Names"}, strings, {})
    else:
        glyphs = {}
        for n in names:
            pen = TTGlyphPen(None); square(pen); glyphs[n] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Names", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=keep)
    fb.save(path)
build(sys.argv[1], [".notdef", "A", "L" * 100], True)
build(sys.argv[2], [".notdef", "A", ""], False)
build(sys.argv[3], [".notdef", "A", "B"], False, False)
)";

TEST(GlyphNameRegistration, LongNamesAreCutEmptyAndUnreadableOnesPassedOver) {
    support::ScratchDir dir("kzr-glyph-names");
    const std::string named = dir.File("named.otf"), empty = dir.File("empty.ttf"), unnamed = dir.File("unnamed.ttf");
    const support::CommandResult made =
        support::RunCommand({support::Python(), "-c", kNamedFacesScript, named, empty, unnamed});
    if (!made.ran || made.status != 0) KZR_SKIP_MISSING("fontTools (python3-fonttools): " + made.output);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    StandardGlyphNameTable table;
    table["A"] = 0x0100;
    const std::pair<std::string, UInt16> faces[] = {{named, 0x0004}, {empty, 0x0008}, {unnamed, 0x0010}};
    for (const auto& [path, bit] : faces) {
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0) << path;
        RegisterFaceGlyphNames(face, table, bit);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    const StandardGlyphNameTable expected = {{".notdef", 0x000C}, {"A", 0x010C}, {std::string(63, 'L'), 0x0004}};
    EXPECT_EQ(table, expected);
}

// fontTools' copy of the Adobe Glyph List: each value's name is the first
// one the list sorted by bytes gives for it (a name of several values
// counts for its first).
const char* const kGlyphListScript = R"(from fontTools.agl import LEGACY_AGL2UV
first = {}
for name in sorted(LEGACY_AGL2UV):
    first.setdefault(LEGACY_AGL2UV[name][0], name)
for value in sorted(first):
    print(value, first[value])
)";

// fontTools' MacRoman glyph names by code (0 to 255).
const char* const kMacRomanScript = R"(from fontTools.encodings.MacRoman import MacRoman
for code, name in enumerate(MacRoman):
    print(code, name)
)";

std::vector<std::pair<long, std::string>> RunPairs(const char* script, std::string& output) {
    const support::CommandResult result = support::RunCommand({support::Python(), "-c", script});
    std::vector<std::pair<long, std::string>> pairs;
    output = result.output;
    if (!result.ran || result.status != 0) return pairs;
    std::istringstream in(result.output);
    long value;
    std::string name;
    while (in >> value >> name) pairs.emplace_back(value, name);
    return pairs;
}

TEST(GlyphNameMaps, UnicodeNamesFollowTheGlyphList) {
    std::string output;
    const auto pairs = RunPairs(kGlyphListScript, output);
    if (pairs.empty()) KZR_SKIP_MISSING("fontTools (python3-fonttools): " + output);
    std::set<long> named;
    for (const auto& [value, name] : pairs) {
        named.insert(value);
        const char* ours = Fnt::GetStandardGlyphName(static_cast<UInt16>(value));
        EXPECT_STREQ(ours ? ours : "(none)", name.c_str()) << std::hex << value;
    }
    EXPECT_GT(named.size(), 3000u);
    for (long value : {0x0000L, 0x0378L, 0x4E00L, 0xFFFFL}) {
        if (!named.count(value)) EXPECT_EQ(Fnt::GetStandardGlyphName(static_cast<UInt16>(value)), nullptr) << value;
    }
}

// The PDF MacRomanEncoding has no names for codes 0 to 31 and 127 and names
// code 202 "space" a second time where the Mac character set has a
// no-break space; elsewhere it is fontTools' MacRoman list. A name keeps its
// lowest code.
TEST(GlyphNameMaps, MacRomanCodesFollowTheMacRomanList) {
    std::string output;
    const auto pairs = RunPairs(kMacRomanScript, output);
    if (pairs.size() != 256) KZR_SKIP_MISSING("fontTools (python3-fonttools): " + output);
    for (const auto& [code, name] : pairs) {
        UInt32 ours = 999;
        const bool found = Fnt::FindMacRomanCode(name.c_str(), ours);
        if (code < 32 || code == 127 || code == 202) {
            EXPECT_FALSE(found) << code << " " << name;
        } else {
            EXPECT_TRUE(found && ours == UInt32(code)) << code << " " << name << " gives " << ours;
        }
    }
    UInt32 code = 999;
    EXPECT_TRUE(Fnt::FindMacRomanCode("space", code));
    EXPECT_EQ(code, 32u);
    EXPECT_FALSE(Fnt::FindMacRomanCode(nullptr, code));
    EXPECT_FALSE(Fnt::FindMacRomanCode("", code));
}

TEST(GlyphNameMaps, ReleasedMapsAreBuiltAgainOnTheNextLookUp) {
    UInt32 code = 0;
    ASSERT_TRUE(Fnt::FindMacRomanCode("A", code));
    ASSERT_NE(Fnt::GetStandardGlyphName(0x41), nullptr);
    EXPECT_TRUE(Fnt::GetGlyphNameMapState().m_mac_roman);
    EXPECT_TRUE(Fnt::GetGlyphNameMapState().m_unicode);
    const char* a_name = Fnt::GetStandardGlyphName(0x41);

    Fnt::ReleaseGlyphNameMaps();
    EXPECT_FALSE(Fnt::GetGlyphNameMapState().m_mac_roman);
    EXPECT_FALSE(Fnt::GetGlyphNameMapState().m_unicode);
    // The name handed out before stays readable: it is constant data.
    EXPECT_STREQ(a_name, "A");

    code = 0;
    EXPECT_TRUE(Fnt::FindMacRomanCode("space", code));
    EXPECT_EQ(code, 32u);
    EXPECT_TRUE(Fnt::GetGlyphNameMapState().m_mac_roman);
    EXPECT_FALSE(Fnt::GetGlyphNameMapState().m_unicode);
    EXPECT_STREQ(Fnt::GetStandardGlyphName(0x20), "space");
    EXPECT_TRUE(Fnt::GetGlyphNameMapState().m_unicode);
}

// Look-ups from several threads while another releases the maps: every
// answer is right (the sanitised build would see a race on the maps).
TEST(GlyphNameMaps, LookUpsAndReleaseFromSeveralThreads) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 300; ++i) {
                UInt32 code = 0;
                if (!Fnt::FindMacRomanCode("Adieresis", code) || code != 0x80) ++wrong;
                const char* name = Fnt::GetStandardGlyphName(0x00C4);
                if (!name || std::strcmp(name, "Adieresis") != 0) ++wrong;
                if (t == 0 && i % 10 == 0) Fnt::ReleaseGlyphNameMaps();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kzr::PDF
