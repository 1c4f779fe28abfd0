// CMaps read from CMap programs, and the identity CMaps.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/TestFilters.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/ConformanceLog.h"
#include "SDF/SDFDocImpl.h"
#include "Support/Missing.h"

namespace kzr::PDF::Fnt {
namespace {

std::unique_ptr<CMapStm> Read(const std::string& program, const char* name = "Test-H") {
    return std::make_unique<CMapStm>(
        name, std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(program.data()),
                                                           program.size()));
}

struct Code {
    UInt32 code;
    Int32 cid;
    Int32 used;
};

// Cuts `bytes` into codes as a string shown with the CMap is cut.
std::vector<Code> Cut(const CMap& cmap, const std::vector<UInt8>& bytes) {
    std::vector<Code> out;
    const Int32 n = static_cast<Int32>(bytes.size());
    for (Int32 at = 0; at < n;) {
        Code c{};
        c.used = cmap.ReadCode(bytes.data() + at, n - at, c.code, c.cid);
        out.push_back(c);
        if (c.used <= 0) break;
        at += c.used;
    }
    return out;
}

std::vector<UInt16> Unicode(const CMap& cmap, UInt32 code, Int32 cap, Int32* count_out = nullptr,
                            bool* mapped = nullptr) {
    std::vector<UInt16> units(cap > 0 ? cap : 1, 0);
    Int32 count = -1;
    const bool ok = cmap.CodeToUnicode(code, units.data(), cap, count);
    if (mapped) *mapped = ok;
    if (count_out) *count_out = count;
    units.resize(ok || count > 0 ? std::min<Int32>(count < 0 ? 0 : count, cap) : 0);
    return units;
}

// The program in windows of `window` bytes (0: all at once).
std::unique_ptr<CMapStm> ReadInWindows(const std::string& program, UInt64 window) {
    if (window == 0) return Read(program);
    return std::make_unique<CMapStm>("Test-H", std::make_unique<Filters::testing::ChunkSource>(program, window));
}

void PrintTo(const Code& c, std::ostream* os) { *os << "{code " << c.code << ", cid " << c.cid << ", " << c.used << " bytes}"; }

bool operator==(const Code& a, const Code& b) { return a.code == b.code && a.cid == b.cid && a.used == b.used; }

TEST(CMapStmTest, CodesOfSeveralLengthsAreCutByTheMappings) {
    auto cmap = Read("2 begincidchar <41> 10 <8140> 20 endcidchar 1 begincidchar <8100> 30 endcidchar");
    EXPECT_EQ(Cut(*cmap, {0x81, 0x40, 0x41}), (std::vector<Code>{{0x8140, 20, 2}, {0x41, 10, 1}}));
    // A lone 81 at the end matches <8100>: two bytes reported for one left.
    EXPECT_EQ(Cut(*cmap, {0x41, 0x81}), (std::vector<Code>{{0x41, 10, 1}, {0x8100, 30, 2}}));
    // Bytes no mapping covers read as code 0, CID 0, one byte each.
    EXPECT_EQ(Cut(*cmap, {0x99, 0x98}), (std::vector<Code>{{0, 0, 1}, {0, 0, 1}}));
    EXPECT_FALSE(cmap->IsOneByte());
}

TEST(CMapStmTest, CodeSpaceAloneMapsNothing) {
    auto cmap = Read("begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
                     "1 beginnotdefrange <00> <1F> 1 endnotdefrange endcmap");
    EXPECT_EQ(Cut(*cmap, {0x00, 0x41, 0xFF}), (std::vector<Code>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    EXPECT_EQ(cmap->CodeToCID(0x41), 0);
    EXPECT_TRUE(cmap->IsOneByte());
    EXPECT_EQ(cmap->GetEntryCount(), 0u);
}

// One behaviour per row: a program, then code -> CID answers.
struct CidCase {
    const char* what;
    const char* program;
    std::vector<std::pair<UInt32, Int32>> cids;
    UInt32 entries;
};

class CMapStmCidTest : public ::testing::TestWithParam<CidCase> {};

TEST_P(CMapStmCidTest, MapsCodesToCids) {
    const CidCase& c = GetParam();
    auto cmap = Read(c.program);
    for (const auto& [code, cid] : c.cids) EXPECT_EQ(cmap->CodeToCID(code), cid) << c.what << " code " << code;
    EXPECT_EQ(cmap->GetEntryCount(), c.entries) << c.what;
}

const CidCase kCidCases[] = {
    {"range counts up from its CID", "1 begincidrange <8140> <817E> 633 endcidrange",
     {{0x8140, 633}, {0x8145, 638}, {0x817E, 695}, {0x817F, 0}, {0x813F, 0}}, 2},
    {"a range continuing the last one merges with it",
     "2 begincidrange <0000> <00FF> 0 <0080> <01FF> 128 endcidrange",
     {{0x0000, 0}, {0x0080, 128}, {0x0100, 256}, {0x01FF, 511}, {0x0200, 0}}, 2},
    {"a range overlapping the last one with other CIDs is cut after it",
     "2 begincidrange <0000> <00FF> 0 <0080> <01FF> 500 endcidrange",
     {{0x0080, 128}, {0x00FF, 255}, {0x0100, 628}, {0x01FF, 883}}, 4},
    {"a range of one code is a single mapping", "2 begincidrange <0000> <00FF> 0 <0010> <0010> 900 endcidrange",
     {{0x0010, 900}, {0x0011, 17}}, 3},
    {"the first mapping of a code wins", "2 begincidchar <41> 1 <41> 2 endcidchar", {{0x41, 1}}, 1},
    {"the declared count is not checked; an odd operand is dropped", "5 begincidchar <41> 1 <42> endcidchar",
     {{0x41, 1}, {0x42, 0}}, 1},
    {"a reversed range stores nothing", "1 begincidrange <22> <20> 5 endcidrange", {{0x20, 0}, {0x21, 0}}, 0},
    {"a high code shorter than the low one counts its missing bytes as 0",
     "1 begincidrange <8140> <82> 7 endcidrange", {{0x8140, 7}, {0x81FF, 198}, {0x8200, 199}, {0x8201, 0}}, 2},
    // A range whose CID is -1 must not be mistaken for the end of a range:
    // its codes still count up from it.
    {"a start value of -1 is still a range start", "1 begincidrange <00> <10> -1 endcidrange",
     {{0x00, -1}, {0x05, 4}, {0x10, 15}, {0x11, 0}}, 2},
    {"CIDs beyond 32 bits saturate", "2 begincidchar <01> 99999999999 <02> -99999999999 endcidchar", {{0x01, 2147483647}, {0x02, -2147483647 - 1}}, 2},
    {"codes at the top of the 4-byte space", "1 begincidrange <FFFFFFF0> <FFFFFFFF> 1 endcidrange",
     {{0xFFFFFFF0u, 1}, {0xFFFFFFFFu, 16}}, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, CMapStmCidTest, ::testing::ValuesIn(kCidCases));

TEST(CMapStmTest, UnicodeMappings) {
    auto cmap = Read(
        "3 beginbfchar <01> <004100420043> <02> <41> <D83DDE00> <263A> endbfchar "
        "3 beginbfrange <0041> <0043> <00660069> <20> <22> [<0041> <0042>] <30> <2F> <0041> endbfrange");
    EXPECT_EQ(Unicode(*cmap, 0x42, 4), (std::vector<UInt16>{0x0066, 0x006A}));
    // An array destination maps one code per element, never past either end.
    EXPECT_EQ(Unicode(*cmap, 0x20, 2), (std::vector<UInt16>{0x0041}));
    EXPECT_EQ(Unicode(*cmap, 0x21, 2), (std::vector<UInt16>{0x0042}));
    bool mapped = true;
    Int32 count = 0;
    EXPECT_EQ(Unicode(*cmap, 0x22, 2, &count, &mapped), (std::vector<UInt16>{0xFFFD}));
    EXPECT_FALSE(mapped);
    EXPECT_EQ(count, 1);
    // A reversed range with a string maps nothing.
    EXPECT_FALSE(cmap->CodeToUnicode(0x2F, std::vector<UInt16>(2).data(), 2, count));
    // Capacity 1 with three units: one written, the full count reported.
    EXPECT_EQ(Unicode(*cmap, 0x01, 1, &count, &mapped), (std::vector<UInt16>{0x0041}));
    EXPECT_TRUE(mapped);
    EXPECT_EQ(count, 3);
    // An odd destination byte is a unit alone.
    EXPECT_EQ(Unicode(*cmap, 0x02, 2), (std::vector<UInt16>{0x41}));
    // A supplementary code point is looked up as its surrogate pair.
    EXPECT_EQ(Unicode(*cmap, 0x1F600, 2), (std::vector<UInt16>{0x263A}));
    UInt32 code = 0;
    Int32 cid = 0;
    const UInt8 pair[] = {0xD8, 0x3D, 0xDE, 0x00};
    EXPECT_EQ(cmap->ReadCode(pair, 4, code, cid), 4);
    EXPECT_EQ(code, 0x1F600u);
    // Capacity 0 writes nothing.
    UInt16 unit = 7;
    EXPECT_FALSE(cmap->CodeToUnicode(0x42, &unit, 0, count));
    EXPECT_EQ(unit, 7);
}

// Three-byte codes keep every mapping, whatever their value: those from
// 01 00 00 to 10 FF FF have the values of supplementary code points, which
// must not be taken for the code points ReadCode makes of surrogate pairs.
TEST(CMapStmTest, ThreeByteCodesMapToTextAndCIDs) {
    struct Case {
        UInt32 code;
        std::vector<UInt16> text;
        Int32 cid;
    };
    const Case cases[] = {
        {0x010203, {0x0048}, 1},          // bfchar, cidrange start
        {0x010204, {0x0069}, 2},          // bfrange start
        {0x010205, {0x006A}, 3},          // bfrange, counted up
        {0x0F0000, {0x0021}, 7},          // bfchar through an array range, cidchar
        {0x10FFFF, {0xD83D, 0xDE00}, 8},  // the last such value
        {0x200000, {0x0042}, 9},          // past the code points
        {0x000041, {0x0041}, 10},         // a small value, at length 3
    };
    const char* const kSpace = "1 begincodespacerange <000000> <FFFFFF> endcodespacerange ";
    auto to_unicode = Read(std::string(kSpace) +
                           "3 beginbfchar <010203> <0048> <10FFFF> <D83DDE00> <000041> <0041> endbfchar "
                           "3 beginbfrange <010204> <010205> <0069> <0F0000> <0F0000> [<0021>] "
                           "<200000> <200000> <0042> endbfrange");
    auto cids = Read(std::string(kSpace) +
                     "1 begincidrange <010203> <010205> 1 endcidrange "
                     "4 begincidchar <0F0000> 7 <10FFFF> 8 <200000> 9 <000041> 10 endcidchar");
    std::vector<UInt8> shown;
    std::vector<Code> cut;
    for (const Case& c : cases) {
        EXPECT_EQ(Unicode(*to_unicode, c.code, 4), c.text) << std::hex << c.code;
        EXPECT_EQ(cids->CodeToCID(c.code), c.cid) << std::hex << c.code;
        for (int shift = 16; shift >= 0; shift -= 8) shown.push_back(static_cast<UInt8>(c.code >> shift));
        cut.push_back({c.code, c.cid, 3});
    }
    EXPECT_EQ(Cut(*cids, shown), cut);

    // A parent answers the same codes for its child.
    PDFDoc doc = testing::OpenObjects({
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {3, "<< /Length LEN /UseCMap 4 0 R >>\nstream\n1 begincidchar <41> 5 endcidchar\nendstream"},
        {4, "<< /Length LEN >>\nstream\n1 begincidchar <01F600> 9 endcidchar\nendstream"},
        {5, "<< /Length LEN /UseCMap 6 0 R >>\nstream\n1 beginbfchar <41> <0042> endbfchar\nendstream"},
        {6, "<< /Length LEN >>\nstream\n1 beginbfchar <01F600> <0041> endbfchar\nendstream"},
    });
    std::unique_ptr<CMap> child = CMap::Create(testing::ObjOf(doc, 3));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->CodeToCID(0x01F600), 9);
    child = CMap::Create(testing::ObjOf(doc, 5));
    ASSERT_TRUE(child);
    EXPECT_EQ(Unicode(*child, 0x01F600, 2), (std::vector<UInt16>{0x0041}));
}

TEST(CMapStmTest, EmptyDestinationsMapToNoText) {
    // Producers write <> for glyphs without characters; the other mappings
    // of the CMap stay (the ToUnicode CMap of py-pdf/habibi-oneline-cmap.pdf).
    auto cmap = Read(
        "2 beginbfchar <0003> <> <03a3> <062d064e> endbfchar "
        "2 beginbfrange <0010> <0011> [<> <0041>] <0020> <0022> <> endbfrange");
    Int32 count = 5;
    std::vector<UInt16> units(4, 7);
    EXPECT_TRUE(cmap->CodeToUnicode(0x0003, units.data(), 4, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Unicode(*cmap, 0x03A3, 4), (std::vector<UInt16>{0x062D, 0x064E}));
    EXPECT_TRUE(cmap->CodeToUnicode(0x0010, units.data(), 4, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Unicode(*cmap, 0x0011, 4), (std::vector<UInt16>{0x0041}));
    // A range has nothing to count up from: it maps nothing.
    EXPECT_FALSE(cmap->CodeToUnicode(0x0021, units.data(), 4, count));
}

// Thousands of mappings, as the predefined CMaps hold: values of one to
// three units side by side, ranges grown by the ones after them (their old
// end markers dropped) and given in no order, all kept apart.
TEST(CMapStmTest, ManyMappingsKeepTheirValues) {
    auto hex = [](UInt32 v, int digits) {
        static const char* const kDigits = "0123456789ABCDEF";
        std::string out = "<";
        for (int i = digits - 1; i >= 0; --i) out += kDigits[(v >> (4 * i)) & 0xF];
        return out + ">";
    };
    std::string program;
    constexpr UInt32 kChars = 3000;
    for (UInt32 block = 0; block < kChars; block += 100) {
        program += "100 beginbfchar\n";
        // Backwards within the block, so that the maps are not filled in
        // order.
        for (UInt32 i = block + 100; i-- > block;) {
            std::string units;
            for (UInt32 u = 0; u <= i % 3; ++u) units += hex(0x4E00 + i + u, 4).substr(1, 4);
            program += hex(i, 4) + " <" + units + ">\n";
        }
        program += "endbfchar\n";
    }
    // Each range continues the one before it: one range in the end.
    program += "200 begincidrange\n";
    for (UInt32 i = 0; i < 200; ++i) {
        const UInt32 lo = 0x810000 + 16 * i;
        program += hex(lo, 6) + " " + hex(lo + 31, 6) + " " + std::to_string(1000 + 16 * i) + "\n";
    }
    program += "endcidrange\n";
    auto cmap = Read(program);
    EXPECT_EQ(cmap->GetEntryCount(), kChars + 2);
    for (UInt32 i = 0; i < kChars; ++i) {
        std::vector<UInt16> want;
        for (UInt32 u = 0; u <= i % 3; ++u) want.push_back(static_cast<UInt16>(0x4E00 + i + u));
        ASSERT_EQ(Unicode(*cmap, i, 4), want) << "code " << i;
    }
    EXPECT_EQ(cmap->CodeToCID(0x810000), 1000);
    EXPECT_EQ(cmap->CodeToCID(0x810000 + 16 * 199 + 31), 1000 + 16 * 199 + 31);
    EXPECT_EQ(cmap->CodeToCID(0x810000 + 16 * 199 + 32), 0);
    EXPECT_EQ(Cut(*cmap, {0x81, 0x00, 0x25}), (std::vector<Code>{{0x810025, 1037, 3}}));
}

// Mapping sections are read straight from the text where their tokens
// allow it (digit pairs, plain numbers) and token by token where they do not
// (spaced or odd digits, comments, signs, arrays, long strings, a token cut
// by the end of a window). Each row is read whole and in windows of 1 to 9
// bytes and must give its mappings every time.
struct SpellingCase {
    const char* what;
    std::string program;
    std::vector<std::pair<UInt32, std::vector<UInt16>>> units;
    std::vector<std::pair<UInt32, Int32>> cids;
    UInt32 entries;
};

std::vector<SpellingCase> SpellingCases() {
    std::string long_dest = "<";
    std::vector<UInt16> long_units;
    for (UInt16 u = 0x3000; u < 0x3000 + 35; ++u) {
        static const char* const kDigits = "0123456789ABCDEF";
        for (int shift = 12; shift >= 0; shift -= 4) long_dest += kDigits[(u >> shift) & 0xF];
        long_units.push_back(u);
    }
    long_dest += ">";
    return {
        {"digit pairs of codes of one and two bytes",
         "3 beginbfchar <01> <0041> <0102> <00420043> <ff> <D83DDE00> endbfchar",
         {{0x01, {0x41}}, {0x0102, {0x42, 0x43}}, {0xFF, {0xD83D, 0xDE00}}, {0x02, {0xFFFD}}},
         {},
         3},
        {"odd and spaced digits, comments, mixed case, strings side by side",
         "5 beginbfchar <1> <041> < 0 2 > <00%x\n42> <0a> <00Ff> <0B><0044> <0C>\n<0045>endbfchar",
         {{0x10, {0x0410}}, {0x02, {0x42}}, {0x0A, {0xFF}}, {0x0B, {0x44}}, {0x0C, {0x45}}},
         {},
         5},
        {"ranges across byte boundaries",
         "2 beginbfrange <00FE> <0102> <0041> <01FF> <0201> <D7FF> endbfrange\n"
         "1 begincidrange <81FE> <8201> 10 endcidrange",
         {{0x00FE, {0x41}}, {0x00FF, {0x42}}, {0x0100, {0x43}}, {0x0102, {0x45}}, {0x0103, {0xFFFD}},
          {0x01FF, {0xD7FF}}, {0x0200, {0xD800}}, {0x0201, {0xD801}}},
         {{0x81FE, 10}, {0x81FF, 11}, {0x8200, 12}, {0x8201, 13}, {0x8202, 0}},
         6},
        {"numbers of every spelling",
         "7 begincidchar <01> 5 <02> +6 <03> 7.0 <04> 0008 <05> 1234567890 <06> 123456789 <07> 9%c\n"
         "endcidchar",
         {},
         {{0x01, 5}, {0x02, 6}, {0x03, 7}, {0x04, 8}, {0x05, 1234567890}, {0x06, 123456789}, {0x07, 9}},
         7},
        {"an array among the strings of a section",
         "3 beginbfrange <01> <02> <0041> <03> <05> [<0061> <0062>] <06> <07> <0031> endbfrange",
         {{0x01, {0x41}}, {0x02, {0x42}}, {0x03, {0x61}}, {0x04, {0x62}}, {0x05, {0xFFFD}}, {0x06, {0x31}},
          {0x07, {0x32}}},
         {},
         6},
        {"an empty destination and one longer than a plain token",
         "2 beginbfchar <01> <> <02> " + long_dest + " endbfchar",
         {{0x01, {}}, {0x02, long_units}},
         {},
         2},
        {"a section whose last operand has no partner", "3 beginbfchar <01> <0041> <02> endbfchar",
         {{0x01, {0x41}}, {0x02, {0xFFFD}}},
         {},
         1},
    };
}

TEST(CMapStmTest, SameMappingsInAnyWindowAndSpelling) {
    for (const SpellingCase& c : SpellingCases()) {
        for (UInt64 window = 0; window <= 9; ++window) {
            std::unique_ptr<CMapStm> cmap;
            ASSERT_NO_THROW(cmap = ReadInWindows(c.program, window)) << c.what << " in windows of " << window;
            for (const auto& [code, want] : c.units) {
                EXPECT_EQ(Unicode(*cmap, code, 64), want) << c.what << ", code " << code << ", windows of " << window;
            }
            for (const auto& [code, cid] : c.cids) {
                EXPECT_EQ(cmap->CodeToCID(code), cid) << c.what << ", code " << code << ", windows of " << window;
            }
            EXPECT_EQ(cmap->GetEntryCount(), c.entries) << c.what << ", windows of " << window;
        }
    }
}

TEST(CMapStmTest, WritingModeAndName) {
    EXPECT_TRUE(Read("/WMode 0 def")->IsHorizontalMode());
    EXPECT_FALSE(Read("/WMode 1 def")->IsHorizontalMode());
    EXPECT_FALSE(Read("", "UniJIS-UCS2-V")->IsHorizontalMode());
    EXPECT_EQ(Read("/CMapName /First def /CMapName /Second def", "")->GetName(), "First");
    EXPECT_EQ(Read("/CMapName /First def", "Key-H")->GetName(), "Key-H");
    // Other definitions and PostScript around the sections are skipped.
    auto cmap = Read(
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> def "
        "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def end def /XUID [1 10 25343] def "
        "1 begincidchar <41> 3 endcidchar endcmap CMapName currentdict /CMap defineresource pop end end "
        "1 begincidchar <42> 4 endcidchar");
    EXPECT_EQ(cmap->CodeToCID(0x41), 3);
    EXPECT_EQ(cmap->CodeToCID(0x42), 0);  // after endcmap nothing is read
}

struct ErrorCase {
    const char* program;
    const char* message;
};

class CMapStmErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CMapStmErrorTest, RefusesBrokenPrograms) {
    // In any window: where a token ends decides how it is read.
    for (const UInt64 window : {0, 1, 2, 3, 5}) {
        try {
            ReadInWindows(GetParam().program, window);
            ADD_FAILURE() << "no error for " << GetParam().program << " in windows of " << window;
        } catch (const Common::Exception& e) {
            if (GetParam().message) {
                EXPECT_STREQ(e.GetMessage(), GetParam().message) << GetParam().program << " in windows of " << window;
            }
        }
    }
}

const ErrorCase kErrorCases[] = {
    {"beginbfrange", "Invalid CMap: beginbfrange operand"},
    {"1 beginbfrange <00> <01> <0041>", "Invalid CMap"},
    {"beginbfchar", "Invalid CMap: beginbfchar operand"},
    {"1 beginbfchar <00> <0041> endcidchar", "Invalid CMap: endbfchar expected"},
    {"begincidchar", "Invalid CMap: begincidchar operand"},
    {"1 begincidchar <00> 1 endbfchar", "Invalid CMap: endcidchar expected"},
    {"begincidrange", "Invalid CMap: begincidrange operand"},
    {"1 begincidrange <00> <01> 1", "Invalid CMap: endcidrange expected"},
    {"1 begincidchar <> 1 endcidchar", "Invalid CMap: invalid code size"},
    {"1 begincidchar <0102030405> 1 endcidchar", "Invalid CMap: invalid code size"},
    {"/A /B usecmap", "Invalid CMap: usecmap operand"},
    {"usecmap", "Invalid CMap: usecmap operand"},
    // Operands of the wrong kind fail in the object layer.
    {"1 begincidchar 5 1 endcidchar", nullptr},
    {"1 begincidchar <01> (x) endcidchar", nullptr},
    {"(x) begincidchar <01> 1 endcidchar", nullptr},
    {"1 beginbfrange <01> <02> 7 endbfrange", nullptr},
    {"1 beginbfrange <01> <02> [7] endbfrange", nullptr},
    {"5 usecmap", nullptr},
    {"1 begincidchar <01> <02> endcidchar", nullptr},
    {"1 beginbfchar <01> 7 endbfchar", nullptr},
    {"1 beginbfchar 7 <0041> endbfchar", nullptr},
    {"2 begincidrange <00> <01> 5 <02> 7 9 endcidrange", nullptr},
    {"2 beginbfchar <01> <0041> << /A 1 >> <0042> endbfchar", nullptr},
    {"1 beginbfchar <01> <0041> <0102030405> <0042> endbfchar", "Invalid CMap: invalid code size"},
    // Tokens cut off by the end of the program.
    {"1 beginbfchar <01> <00G1> endbfchar", "Bad String"},
    {"1 beginbfchar <01> <0041", "Bad String"},
    {"1 beginbfchar <01> <004", "Bad String"},
    {"1 begincidchar <01> 5", "Invalid CMap: endcidchar expected"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CMapStmErrorTest, ::testing::ValuesIn(kErrorCases));

TEST(CMapStmTest, PublishedProgramsRead) {
    // A predefined CMap program as the resource document carries it.
    const char* path = "/usr/share/poppler/cMap/Adobe-Japan1/83pv-RKSJ-H";
    FILE* f = std::fopen(path, "rb");
    if (!f) KZR_SKIP_MISSING(path);
    std::string program;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) program.append(buf, n);
    std::fclose(f);
    auto cmap = Read(program, "83pv-RKSJ-H");
    EXPECT_EQ(cmap->GetName(), "83pv-RKSJ-H");
    EXPECT_TRUE(cmap->IsHorizontalMode());
    EXPECT_FALSE(cmap->IsOneByte());
    // <20> <7e> 1 and <8140> <817e> 633 in the program.
    EXPECT_EQ(Cut(*cmap, {0x41, 0x81, 0x45}), (std::vector<Code>{{0x41, 34, 1}, {0x8145, 638, 2}}));
}

TEST(CMapStmTest, EveryInstalledPredefinedCMapReads) {
    // Each CMap program of the installed data reads, and holds mappings of
    // its own unless it only names a parent.
    const std::filesystem::path root = "/usr/share/poppler/cMap";
    if (!std::filesystem::is_directory(root)) KZR_SKIP_MISSING(root);
    int read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        std::unique_ptr<CMapStm> cmap;
        EXPECT_NO_THROW(cmap = Read(program, name.c_str())) << entry.path();
        if (!cmap) continue;
        ++read;
        EXPECT_EQ(cmap->GetName(), name);
        if (program.find("usecmap") == std::string::npos) EXPECT_GT(cmap->GetEntryCount(), 0u) << entry.path();
    }
    EXPECT_GT(read, 200);
}

TEST(CMapStmTest, EmbeddedStreamsAndTheirParents) {
    // Streams 3 and 4 name each other under /UseCMap: the chain must end.
    PDFDoc doc = testing::OpenObjects({
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {3, "<< /Length LEN /UseCMap 4 0 R /WMode 1 >>\nstream\n"
            "/WMode 0 def 1 begincidchar <41> 5 endcidchar\nendstream"},
        {4, "<< /Length LEN /UseCMap 3 0 R >>\nstream\n1 begincidchar <8140> 9 endcidchar\nendstream"},
        {5, "<< /Length LEN >>\nstream\n1 begincidchar <41> 1\nendstream"},
        {6, "<< /Length LEN >>\nstream\n/CMapName /Embedded def 1 begincidchar <41> 2 endcidchar\nendstream"},
    });
    std::unique_ptr<CMap> cmap = CMap::Create(testing::ObjOf(doc, 3));
    ASSERT_TRUE(cmap);
    EXPECT_FALSE(cmap->IsHorizontalMode());  // the dictionary's /WMode decides
    EXPECT_EQ(cmap->CodeToCID(0x41), 5);
    EXPECT_EQ(cmap->CodeToCID(0x8140), 9);  // from the parent
    EXPECT_FALSE(cmap->IsOneByte());        // the parent has two-byte codes
    UInt32 code = 0;
    Int32 cid = 0;
    const UInt8 bytes[] = {0x81, 0x40};
    EXPECT_EQ(cmap->ReadCode(bytes, 2, code, cid), 2);
    EXPECT_EQ(cid, 9);
    // A broken embedded program gives no CMap (and a warning).
    EXPECT_FALSE(CMap::Create(testing::ObjOf(doc, 5)));
    cmap = CMap::Create(testing::ObjOf(doc, 6));
    ASSERT_TRUE(cmap);
    EXPECT_EQ(cmap->GetName(), "Embedded");
    EXPECT_EQ(cmap->GetSDFObj(), testing::ObjOf(doc, 6));
    // Neither a name nor a stream: nothing.
    EXPECT_FALSE(CMap::Create(testing::ObjOf(doc, 2)));
    EXPECT_FALSE(CMap::Create(static_cast<SDF::Obj*>(nullptr)));
}

TEST(CMapStmTest, CidsAbove65535AreAConformanceIssue) {
    struct Case {
        const char* program;
        UInt32 mode;
        bool issue;
    };
    const Case cases[] = {
        {"1 begincidchar <01> 70000 endcidchar", 2, true},
        {"1 begincidchar <01> 70000 endcidchar", 0, false},
        {"1 begincidchar <01> 70000 endcidchar", 9, false},
        {"1 begincidchar <01> 65535 endcidchar", 2, false},
        {"1 begincidrange <00> <FF> 65280 endcidrange", 8, false},  // ends at 65535
        {"1 begincidrange <00> <FF> 65281 endcidrange", 1, true},
        {"1 begincidrange <0000> <00FF> 70000 endcidrange", 1, true},
    };
    for (const Case& c : cases) {
        PDFDoc doc = testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                           {3, std::string("<< /Length LEN >>\nstream\n") + c.program + "\nendstream"}});
        SDF::SDFDocImpl* impl = doc.GetSDFDoc()->GetImpl();
        impl->m_conformance.m_conformance_mode = c.mode;
        ASSERT_TRUE(CMap::Create(testing::ObjOf(doc, 3))) << c.program;
        EXPECT_EQ(impl->m_conformance.m_conformance_log.HasIssue(SDF::kIssueCIDTooLarge), c.issue)
            << c.program << " mode " << c.mode;
    }
}

TEST(CMapStmTest, PredefinedCMapsComeFromTheResourceDocument) {
    FreeResourceDoc();
    EXPECT_FALSE(FindBuiltInResource("90ms-RKSJ-H"));  // no document: no CMap
    // Creating one opens the document on demand.
    std::unique_ptr<CMap> h = CMap::Create(std::string("90ms-RKSJ-H"));
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->IsOneByte());
    ASSERT_NE(GetBuiltInResourceDoc(), nullptr);
    // The vertical CMap adds its own codes to those of the horizontal one it
    // names through usecmap.
    std::unique_ptr<CMap> v = CMap::Create(std::string("90ms-RKSJ-V"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetName(), "90ms-RKSJ-V");
    EXPECT_FALSE(v->IsHorizontalMode());
    EXPECT_FALSE(v->IsOneByte());
    EXPECT_EQ(Cut(*v, {0x81, 0x41, 0x81, 0x45, 0x41}),
              (std::vector<Code>{{0x8141, 7887, 2}, {0x8145, 638, 2}, {0x41, 264, 1}}));
    try {
        CMap::Create(std::string("No-Such-CMap"));
        ADD_FAILURE() << "no error for a missing CMap";
    } catch (const CMap::CMapNotFoundExc& e) {
        EXPECT_STREQ(e.GetTypeName(), "CMapNotFoundExc");
        EXPECT_STREQ(e.GetConditionalExpression(), "cmap.get()");
        EXPECT_STREQ(e.GetFunction(), "Create");
        EXPECT_STREQ(e.GetMessage(),
                     "Searching for 'norvance.res'. Use Norvance::SetResourcesPath()\nto set the correct resource path.");
    }
    // A usecmap naming a CMap the document lacks is left out.
    auto orphan = Read("/No-Such-CMap usecmap 1 begincidchar <41> 3 endcidchar");
    EXPECT_EQ(orphan->CodeToCID(0x41), 3);
    FreeResourceDoc();
}

TEST(CMapIdentityTest, ReadsTwoByteCodesAndSurrogatePairs) {
    auto h = CMap::Create(std::string("Identity-H"));
    auto v = CMap::Create(std::string("Identity-V"));
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->IsHorizontalMode());
    EXPECT_FALSE(v->IsHorizontalMode());
    EXPECT_EQ(h->GetName(), "Identity-H");
    EXPECT_EQ(v->GetName(), "Identity-V");
    EXPECT_FALSE(h->IsOneByte());
    EXPECT_EQ(Cut(*h, {0xD8, 0x3D, 0xDE, 0x00}), (std::vector<Code>{{0x1F600, 0x1F600, 4}}));
    EXPECT_EQ(Cut(*h, {0xD8, 0x3D, 0x00, 0x41}), (std::vector<Code>{{0xD83D, 0xD83D, 2}, {0x41, 0x41, 2}}));
    EXPECT_EQ(Cut(*h, {0xD8, 0x3D, 0xDE}), (std::vector<Code>{{0xD83D, 0xD83D, 2}, {0xDE, 0xDE, 1}}));
    EXPECT_EQ(Cut(*h, {0x41}), (std::vector<Code>{{0x41, 0x41, 1}}));
    UInt32 code = 9;
    Int32 cid = 9;
    EXPECT_EQ(h->ReadCode(nullptr, 0, code, cid), 0);
    EXPECT_EQ(code, 0u);

    Int32 count = 0;
    bool mapped = false;
    EXPECT_EQ(Unicode(*h, 0x1F600, 2, &count, &mapped), (std::vector<UInt16>{0xD83D, 0xDE00}));
    EXPECT_TRUE(mapped);
    EXPECT_EQ(Unicode(*h, 0x1F600, 1), (std::vector<UInt16>{0xF600}));
    EXPECT_EQ(Unicode(*h, 0xD83D, 2), (std::vector<UInt16>{0xD836, 0xDC3D}));
    UInt16 units[2];
    EXPECT_THROW(h->CodeToUnicode(0x110000, units, 2, count), Uni::UnicodeException);
    EXPECT_EQ(h->CodeToCID(1234), 1234);
}

}  // namespace
}  // namespace kzr::PDF::Fnt
