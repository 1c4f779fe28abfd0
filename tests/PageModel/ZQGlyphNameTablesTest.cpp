// The built-in glyph-name table and glyph list, checked against the glyph
// list as fontTools carries it, and their use when a Unicode value is
// turned into a font's code.
#include "PageModel/ZQGlyphNameTables.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontDocFixture.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQText.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace zqglyphnames_test {

using namespace kzr::PageModel;

// fontTools' own data, one line a name: "L name hex..." for the glyph list
// (the values the name stands for), "Z name hex" for the Zapf Dingbats names.
constexpr char kPeer[] = R"(
from fontTools import agl
for name, values in agl.LEGACY_AGL2UV.items():
    print("L", name, *("%04X" % v for v in values))
for number in range(1000):
    char = agl._zapfDingbatsToUnicode("a%d" % number)
    if char:
        print("Z", "a%d" % number, "%04X" % ord(char))
)";

struct Peer {
    bool ran = false;
    std::map<std::string, std::vector<std::uint16_t>> glyphList;
    std::map<std::string, std::uint16_t> zapf;
};

Peer ReadPeer() {
    Peer peer;
    const auto result = kzr::support::RunCommand({kzr::support::Python(), "-c", kPeer},
                                                 kzr::support::ErrorOutput::e_discard);
    if (!result.ran || result.status != 0) return peer;
    peer.ran = true;
    for (const std::string& line : kzr::support::OutputLines(result.output)) {
        std::istringstream in(line);
        std::string kind, name, hex;
        in >> kind >> name;
        std::vector<std::uint16_t> values;
        while (in >> hex) values.push_back(static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16)));
        if (kind == "L") peer.glyphList[name] = values;
        else if (kind == "Z" && values.size() == 1) peer.zapf[name] = values[0];
    }
    return peer;
}

TEST(ZQGlyphNames, FixedEntriesAndBounds) {
    EXPECT_STREQ(zqGlyphName(11), ".notdef");
    EXPECT_STREQ(zqGlyphName(29), "A");
    const std::int32_t count = zqGlyphNameCount();
    ASSERT_GT(count, 29);
    EXPECT_NE(zqGlyphName(count - 1), nullptr);
    EXPECT_EQ(zqGlyphName(count), nullptr) << "one past the last name";
    EXPECT_EQ(zqGlyphName(-1), nullptr);
    EXPECT_EQ(zqGlyphName(INT32_MAX), nullptr);
    EXPECT_EQ(zqGlyphListIndex('A'), 29);
    EXPECT_EQ(zqGlyphListIndex(0xE000), -1) << "a private-use value the list does not name";
    EXPECT_EQ(zqGlyphListIndex(0), -1);
}

// Every name of fontTools' lists once, in byte order, with 28 single
// characters and .notdef before "A"; every pair holds the value that
// fontTools gives its name, and a value finds the first of its names.
TEST(ZQGlyphNames, TableAndListAgreeWithFontTools) {
    const Peer peer = ReadPeer();
    if (!peer.ran) KZR_SKIP_MISSING("fontTools (python3-fonttools)");
    ASSERT_EQ(peer.glyphList.size(), 4281u);
    ASSERT_EQ(peer.zapf.size(), 201u);

    const std::int32_t count = zqGlyphNameCount();
    std::set<std::string> expected{".notdef"};
    for (const auto& [name, values] : peer.glyphList) expected.insert(name);
    for (const auto& [name, value] : peer.zapf) expected.insert(name);
    std::set<std::string> singles;
    std::map<std::string, std::int32_t> indexOf;
    for (std::int32_t k = 0; k < count; ++k) {
        const char* name = zqGlyphName(k);
        ASSERT_NE(name, nullptr) << k;
        if (k > 0) {
            EXPECT_LT(std::strcmp(zqGlyphName(k - 1), name), 0) << "byte order at " << k << ": " << name;
        }
        indexOf[name] = k;
        if (!expected.count(name)) singles.insert(name);
    }
    for (const std::string& name : expected) EXPECT_TRUE(indexOf.count(name)) << "missing " << name;
    EXPECT_EQ(static_cast<std::size_t>(count), expected.size() + singles.size()) << "a name twice";
    EXPECT_EQ(singles.size(), 28u);
    for (const std::string& s : singles) {
        ASSERT_EQ(s.size(), 1u) << s;
        EXPECT_TRUE(s[0] > ' ' && s[0] < 'A') << "printable punctuation or digit: " << s;
        EXPECT_EQ(std::strchr("()%/", s[0]), nullptr) << "a PDF delimiter: " << s;
    }

    // The pairs: the names of one value each, in name order.
    std::vector<ZQGlyphListPair> want;
    for (std::int32_t k = 0; k < count; ++k) {
        const auto it = peer.glyphList.find(zqGlyphName(k));
        if (it != peer.glyphList.end() && it->second.size() == 1)
            want.push_back({static_cast<std::uint16_t>(k), it->second[0]});
    }
    ASSERT_EQ(kZQGlyphListCount, want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(kZQGlyphList[k].name, want[k].name) << "pair " << k;
        EXPECT_EQ(kZQGlyphList[k].unicode, want[k].unicode) << "pair " << k << " " << zqGlyphName(want[k].name);
    }

    // Each value finds the first name (in byte order) that stands for it
    // alone; a Zapf Dingbats value or a sequence's first value no name of
    // the list stands for finds nothing.
    std::map<std::uint16_t, std::int32_t> first;
    for (const ZQGlyphListPair& p : want) first.emplace(p.unicode, p.name);
    std::set<std::uint16_t> probes;
    for (const auto& [name, values] : peer.glyphList) probes.insert(values.begin(), values.end());
    for (const auto& [name, value] : peer.zapf) probes.insert(value);
    std::int32_t unnamed = 0;
    for (std::uint16_t u : probes) {
        const auto it = first.find(u);
        const std::int32_t index = it == first.end() ? -1 : it->second;
        unnamed += index < 0;
        EXPECT_EQ(zqGlyphListIndex(u), index) << std::hex << "U+" << u;
    }
    EXPECT_GT(unnamed, 0) << "some probes have no name of their own";
    EXPECT_STREQ(zqGlyphName(zqGlyphListIndex(0x2206)), "Delta") << "before \"increment\"";
    EXPECT_STREQ(zqGlyphName(zqGlyphListIndex(0x0110)), "Dcroat") << "before \"Dslash\"";
    EXPECT_STREQ(zqGlyphName(zqGlyphListIndex(0x0020)), "space") << "before \"spacehackarabic\"";
}

// Helvetica with its standard encoding and no /ToUnicode.
constexpr char kHelveticaPdf[] =
    "%PDF-1.7\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
    "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
    "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>> endobj\n"
    "4 0 obj <</Type/Font/Subtype/Type1/BaseFont/Helvetica>> endobj\n"
    "trailer <</Root 1 0 R/Size 5>>\n%%EOF\n";

class ZQGlyphNameCodes : public kzr::PageModel::testing::FontDocFixture {
protected:
    void SetUp() override { Open(kHelveticaPdf); }
};

// A value the glyph list names but the font does not encode has no code:
// neither the value itself (no simple font has a code above 255) nor the
// code the font has for the value numbered by the name index (Abreve is
// name 36, "$" in the font; Alpha is below 256 too).
TEST_F(ZQGlyphNameCodes, NamedValuesTheFontLacksHaveNoCode) {
    kzr::PDF::VqnFont* font = Font(4);
    ASSERT_NE(font, nullptr);
    ASSERT_LT(zqGlyphListIndex(0x0102), 256);
    ASSERT_LT(zqGlyphListIndex(0x0391), 256);
    const struct {
        std::uint16_t unicode;
        std::int32_t code;
        const char* why;
    } cases[] = {
        {0x0102, -1, "Abreve: not in the standard encoding"},
        {0x0391, -1, "Alpha: not in the standard encoding"},
        {0x2022, 0xB7, "bullet: the standard encoding's code"},
        {0x0041, 'A', "A"},
        {0xE000, 0xE000, "a value no list names stays itself"},
    };
    for (const auto& c : cases) {
        vqnClearError();
        EXPECT_EQ(zqFontUnicodeToCode(font, c.unicode, 0), c.code) << c.why;
        EXPECT_EQ(zqFontUnicodeToCode(font, c.unicode, 0), c.code) << c.why << " (from the table)";
    }
    EXPECT_EQ(zqFontCheckChar(font, 0x0102, 1), 26) << "no code for a value the font lacks";
}

}  // namespace zqglyphnames_test
