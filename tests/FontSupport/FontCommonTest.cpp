/*
 * Builds TrueType collections in memory, queries or damages them, and checks what
 * ExtractTtfFromTtc returns; a second group feeds SelectPreferredCharmap fonts whose cmap
 * subtables are made for each case. Collection tests go through two helpers: Extract for a font
 * that should come out, ExtractError for a call that should fail. Extracted fonts are judged by
 * parsing their bytes again, by opening them with FreeType and, where fc-query is installed, by
 * its reading of files in a scratch directory. The two system fonts are loaded once and shared by
 * the collection tests, which copy them into collections and leave them unchanged.
 */
#include "FontSupport/FontCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "FontSupport/FontTestSupport.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::FT {
namespace {

using test::Bytes;

// Compared as a whole with the exception's message, so a change to the wording in the extractor
// has to be made here too.
const char* const kNotFound = "Error: Did not find desired font in TTC data";
const char* const kTruncated = "TTC font data is truncated.";

// Lets an exception escape, so an extraction that fails unexpectedly fails the test. A null name
// selects by index; otherwise the name decides.
Bytes Extract(const Bytes& ttc, const UString* name, int index) {
    std::vector<unsigned char> out;
    ExtractTtfFromTtc(ttc.data(), ttc.size(), out, name, index);
    return out;
}

// Returns the message of the failed call, or an empty string when the extraction succeeded, which
// HeaderRules uses for its accepted versions. A null name is passed on as a null pointer, while ""
// becomes a real but empty name: the first selects by index, the second is looked up and matches
// nothing.
std::string ExtractError(const Bytes& ttc, const char* name, int index) {
    const UString wanted = name ? UString(StringRef(name)) : UString();
    // Marker bytes that no font would consist of, so that a cleared or partly written buffer shows
    // up in the comparison below.
    std::vector<unsigned char> out = {1, 2, 3};
    const std::string message = support::MessageOf(
        [&] { ExtractTtfFromTtc(ttc.data(), ttc.size(), out, name ? &wanted : nullptr, index); });
    // A failed extraction leaves the caller's buffer as it was.
    if (!message.empty()) {
        EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3})) << (name ? name : "") << " " << index;
    }
    return message;
}

// The fallback text keeps a font that does not open from crashing the test; it shows up as a wrong
// family name instead.
std::string FamilyOf(const Bytes& font) {
    test::DirectFace face(font);
    return face.Get() && face.Get()->family_name ? face.Get()->family_name : "(not opened)";
}

// Stores the value big-endian, as font files do: 0x7FFFFFFF becomes 7F FF FF FF. The four bytes
// from the given position must already exist, since the vector is not grown.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The table checksum of the OpenType format: big-endian 32-bit words added with wrap-around. It
// reads whole words, so the caller rounds the length up to a multiple of 4 and the padding must be
// present in the data.
std::uint32_t Checksum(const Bytes& b, std::size_t at, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4) sum += test::ReadU32(b, at + i);
    return sum;
}

// The style is fixed to Regular; the ByName case that asks for "Alpha" alone depends on it.
Bytes NamedFont(const std::string& family, const std::string& full, const std::string& ps) {
    test::FontRecipe recipe;
    recipe.names = test::StandardNames(family, "Regular", full, ps);
    return test::BuildFont(recipe);
}

class TtcExtractTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_sans = test::ReadFontFile(std::string(test::kLiberationDir) + "LiberationSans-Regular.ttf");
        s_serif = test::ReadFontFile(std::string(test::kLiberationDir) + "LiberationSerif-Bold.ttf");
    }
    // Checked before each test of the suite, including those that use only fonts built in memory.
    void SetUp() override {
        if (s_sans.empty() || s_serif.empty()) KZR_SKIP_MISSING("fonts-liberation2");
    }
    static Bytes s_sans, s_serif;
};
Bytes TtcExtractTest::s_sans, TtcExtractTest::s_serif;

// Each member comes back as the font it was: the same tables (compared with
// the source font), laid out one after the other with true checksums, and
// fontconfig and FreeType read it as they read the source file.
TEST_F(TtcExtractTest, ByIndexRebuildsEachMemberOfBothVersions) {
    support::ScratchDir dir;
    const bool fc = support::HaveTool("fc-query");
    // A version 2 header has digital-signature fields after the member offsets, which version 1
    // lacks; the members must come out the same from both.
    for (const std::uint16_t major : {1, 2}) {
        const Bytes ttc = test::WriteCollection({s_sans, s_serif}, major, 0);
        const std::string ttc_path = dir.Write("two.ttc", std::string(ttc.begin(), ttc.end()));
        for (int index = 0; index < 2; ++index) {
            SCOPED_TRACE("version " + std::to_string(major) + " index " + std::to_string(index));
            const Bytes& source = index == 0 ? s_sans : s_serif;
            const Bytes font = Extract(ttc, nullptr, index);
            EXPECT_EQ(test::ReadTables(font), test::ReadTables(source));
            // The font header takes 12 bytes, with the table count at byte 4, and each table
            // record takes 16. With 10 tables the first one must therefore start at 12 + 160 =
            // 172.
            const unsigned count = test::ReadU16(font, 4);
            std::uint32_t expected_offset = 12 + 16 * count;
            for (unsigned t = 0; t < count; ++t) {
                // A record holds the tag, then the checksum at +4, the offset at +8 and the length
                // at +12.
                const std::size_t record = 12 + 16 * t;
                const std::uint32_t offset = test::ReadU32(font, record + 8);
                const std::uint32_t length = test::ReadU32(font, record + 12);
                EXPECT_EQ(offset, expected_offset) << "table " << t;
                // Tables are padded to four bytes, and the checksum covers the padding: a length
                // of 10 gives (10 + 3) & ~3 = 12.
                EXPECT_EQ(test::ReadU32(font, record + 4), Checksum(font, offset, (length + 3) & ~3u));
                // Goes on from the offset found, not the one expected, so one misplaced table is
                // reported once and does not shift every later one.
                expected_offset = offset + ((length + 3) & ~3u);
            }
            // Nothing may follow the padding of the last table.
            EXPECT_EQ(font.size(), expected_offset);
            EXPECT_EQ(FamilyOf(font), FamilyOf(source));
            // Only the fontconfig part is left out here; the skip is reported after the loops, so
            // that the other checks run for both versions and both members.
            if (!fc) continue;
            const std::string font_path = dir.Write("member.ttf", std::string(font.begin(), font.end()));
            const std::string source_path =
                std::string(test::kLiberationDir) + (index == 0 ? "LiberationSans-Regular.ttf" : "LiberationSerif-Bold.ttf");
            const std::string format = "%{family[0]}|%{style[0]}|%{fullname[0]}|%{postscriptname}";
            // Reads the collection itself at the member's index, which shows that the input was
            // sound; the next check reads the extracted file.
            EXPECT_EQ(test::FcQuery(ttc_path, format, index), test::FcQuery(source_path, format));
            EXPECT_EQ(test::FcQuery(font_path, format), test::FcQuery(source_path, format));
            EXPECT_EQ(test::FcQueryCharset(font_path), test::FcQueryCharset(source_path));
        }
    }
    if (!fc) KZR_SKIP_MISSING("fc-query (the FreeType checks ran)");
}

TEST_F(TtcExtractTest, HeaderRules) {
    struct Case {
        std::uint16_t major, minor;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {1, 0, nullptr},
        {2, 0, nullptr},
        {3, 0, "TTC font data is in an unsupported version."},
        {1, 1, "TTC font data is in an unsupported version."},
        {0, 0, "TTC font data is in an unsupported version."},
    };
    for (const Case& c : cases) {
        const Bytes ttc = test::WriteCollection({s_sans}, c.major, c.minor);
        // A null error turns into "", the value ExtractError gives for success.
        EXPECT_EQ(ExtractError(ttc, nullptr, 0), c.error ? c.error : "") << c.major << "." << c.minor;
    }
    Bytes wrong_tag = test::WriteCollection({s_sans});
    wrong_tag[0] = 'x';
    // The report's condition, function and file are compared as well, so renaming the function,
    // rewording its check or moving it to another file fails here.
    const support::ExceptionReport tag = support::CatchReport([&] {
        std::vector<unsigned char> out;
        ExtractTtfFromTtc(wrong_tag.data(), wrong_tag.size(), out, nullptr, 0);
    });
    EXPECT_EQ(tag.message, "Font data does not have the TTCF tag.");
    EXPECT_EQ(tag.condition, "tag == 'ttcf'");
    EXPECT_EQ(tag.function, "ExtractTtfFromTtc");
    EXPECT_EQ(tag.file, "FontCommon.cpp");
    // A plain font is no collection.
    EXPECT_EQ(ExtractError(s_sans, nullptr, 0), "Font data does not have the TTCF tag.");
    // Six bytes hold the tag but only half of the version, so this counts as truncated, while
    // empty data in the next check is reported as lacking the tag.
    EXPECT_EQ(ExtractError(Bytes{'t', 't', 'c', 'f', 0, 1}, nullptr, 0), kTruncated);
    EXPECT_EQ(ExtractError(Bytes{}, nullptr, 0), "Font data does not have the TTCF tag.");
}

// Names are the Windows unique (3), full (4) and PostScript (6) names.
TEST_F(TtcExtractTest, ByName) {
    const Bytes ttc = test::WriteCollection({NamedFont("Alpha", "Alpha Regular", "Alpha-Regular"),
                                             NamedFont("Foo-Bar", "Foo-Bar Regular", "FooBar-Regular"),
                                             NamedFont("Long", std::string(70, 'L'), "")});
    struct Case {
        const char* name;
        const char* family;  // null: not found
    };
    const Case cases[] = {
        {"Alpha", "Alpha"},          // " Regular" of the font's name left out
        {"Alpha Regular", "Alpha"},  // full name
        {"Alpha-Regular", "Alpha"},  // PostScript name
        {"Foo Bar", "Foo-Bar"},      // separators are not compared
        {"FooBar", "Foo-Bar"},
        {"Foo-Bar Regular", "Foo-Bar"},
        {"@Foo Bar", "Foo-Bar"},  // the vertical-font prefix is dropped
        {"F-o-o B a r", "Foo-Bar"},
        {"foo bar", nullptr},  // case matters
        {"Regular", nullptr},  // a name that is only the style
        {"Foo Bar Bold", nullptr},
        {"Nope", nullptr},
        {"", nullptr},
        {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", nullptr},  // over 64 units
    };
    for (const Case& c : cases) {
        const UString name{StringRef(c.name)};
        if (c.family) {
            // Index 7 lies past the three members, so a lookup that fell back on the position
            // would fail.
            EXPECT_EQ(FamilyOf(Extract(ttc, &name, 7)), c.family) << c.name;  // the index is not used
        } else {
            EXPECT_EQ(ExtractError(ttc, c.name, 0), kNotFound) << c.name;
        }
    }
}

// CFF-based members ('OTTO') cannot be rebuilt as TrueType fonts: they are
// passed over with a warning, and asking for one by position finds nothing.
TEST_F(TtcExtractTest, CffMembersAreSkipped) {
    const Bytes otf = test::ReadFontFile(std::string(test::kUrwOtfDir) + "NimbusSans-Regular.otf");
    if (otf.empty()) KZR_SKIP_MISSING("fonts-urw-base35");
    const Bytes ttc = test::WriteCollection({otf, s_sans});
    {
        Common::WarningCapture warnings;
        // A skipped member keeps its position: index 0 finds nothing here, and Liberation Sans
        // stays at index 1 below.
        EXPECT_EQ(ExtractError(ttc, nullptr, 0), kNotFound);
        EXPECT_TRUE(warnings.Contains("Unknown font version in TTC file, skipped."));
    }
    // Starts after the first capture has ended, so the count below covers only the two extractions
    // that follow. Each passes the CFF member at position 0 once, giving 2 warnings.
    Common::WarningCapture warnings;
    const UString name{StringRef("Liberation Sans")};
    EXPECT_EQ(FamilyOf(Extract(ttc, &name, 0)), "Liberation Sans");
    EXPECT_EQ(FamilyOf(Extract(ttc, nullptr, 1)), "Liberation Sans");
    EXPECT_EQ(warnings.Count(), 2u);
}

// Damaged collections fail with a report; nothing is read outside the data
// (ASan) and nothing is written to the caller's buffer.
TEST_F(TtcExtractTest, DamagedCollections) {
    const Bytes good = test::WriteCollection({NamedFont("Alpha", "Alpha Regular", ""), NamedFont("Beta", "Beta", "")});
    // Byte 8 of the collection holds the member count and byte 12 the offset of the first member's
    // directory. All damage to a directory below is done to that first member.
    const std::uint32_t dir0 = test::ReadU32(good, 12);
    const unsigned tables = test::ReadU16(good, dir0 + 4);
    struct Case {
        const char* what;
        void (*damage)(Bytes&, std::uint32_t dir, unsigned tables);
        const char* name;
        int index;
        const char* error;
    };
    // Index 2 is the first one past the two members. A directory placed at size - 4 leaves 4 bytes
    // for a 12-byte header. Setting the high byte of the table count to 0xFF claims at least 65280
    // records, about a megabyte. The huge member count is paired with a name that matches nothing,
    // so the search has to go on past the two real members.
    const Case cases[] = {
        {"no members", [](Bytes& b, std::uint32_t, unsigned) { Put32(b, 8, 0); }, nullptr, 0, kNotFound},
        {"index past the members", [](Bytes&, std::uint32_t, unsigned) {}, nullptr, 2, kNotFound},
        {"negative index", [](Bytes&, std::uint32_t, unsigned) {}, nullptr, -1, kNotFound},
        {"member count past the data",
         [](Bytes& b, std::uint32_t, unsigned) { Put32(b, 8, 0xFFFFFFFF); }, "Nope", 0, kTruncated},
        {"directory past the data",
         [](Bytes& b, std::uint32_t, unsigned) { Put32(b, 12, static_cast<std::uint32_t>(b.size() - 4)); },
         nullptr, 0, kTruncated},
        {"table records past the data",
         [](Bytes& b, std::uint32_t dir, unsigned) { b[dir + 4] = 0xFF; }, nullptr, 0, kTruncated},
        {"table past the data",
         [](Bytes& b, std::uint32_t dir, unsigned) { Put32(b, dir + 12 + 8, 0xFFFFFFF0); }, nullptr, 0,
         kTruncated},
        {"table longer than the data",
         [](Bytes& b, std::uint32_t dir, unsigned) { Put32(b, dir + 12 + 12, 0x7FFFFFFF); }, nullptr, 0,
         kTruncated},
        {"every table the whole file",
         [](Bytes& b, std::uint32_t dir, unsigned n) {
             for (unsigned t = 0; t < n; ++t) {
                 // Each table is within the data on its own; only the sum of their lengths gives
                 // the member away.
                 Put32(b, dir + 12 + 16 * t + 8, 0);
                 Put32(b, dir + 12 + 16 * t + 12, static_cast<std::uint32_t>(b.size()));
             }
         },
         nullptr, 0, "TTC font member is too large."},
        {"name records past the name table",
         [](Bytes& b, std::uint32_t dir, unsigned n) {
             for (unsigned t = 0; t < n; ++t) {
                 // The tag is 'name' in ASCII. Ten bytes hold the table's 6-byte header and 4
                 // bytes more, too few for a 12-byte name record, so the member has no usable name
                 // and the search ends as not found, not as truncated.
                 if (test::ReadU32(b, dir + 12 + 16 * t) == 0x6E616D65) Put32(b, dir + 12 + 16 * t + 12, 10);
             }
         },
         "Alpha", 0, kNotFound},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps damage from adding up and keeps dir0 and tables valid.
        Bytes ttc = good;
        c.damage(ttc, dir0, tables);
        EXPECT_EQ(ExtractError(ttc, c.name, c.index), c.error) << c.what;
    }
}

// The map a CID TrueType font is built from, with fonts whose cmap tables
// hold the listed subtables; FreeType's list keeps the table's order.
TEST(SelectPreferredCharmapTest, ChoosesByKindAndPosition) {
    using Map = std::pair<std::uint16_t, std::uint16_t>;
    // Each map is a platform and encoding pair; the index is its position in the list.
    struct Case {
        std::vector<Map> maps;
        Int32 index;
        CharmapKind kind;
    };
    // Together the rows fix the ranking: UCS-4 wins over BMP wherever it stands, BMP over symbol
    // and Mac Roman, and symbol over the Unicode platform. Among the East Asian maps the order is
    // Wansung, Big5, PRC, Shift-JIS. An encoding outside the known ones, such as (3,7), still
    // gives index 0 but no kind.
    const Case cases[] = {
        {{{1, 0}, {3, 1}, {3, 0}}, 1, e_charmap_unicode_bmp},
        {{{3, 0}, {0, 3}}, 0, e_charmap_symbol},
        {{{3, 1}, {3, 10}}, 1, e_charmap_ucs4},
        {{{3, 10}, {3, 1}}, 0, e_charmap_ucs4},
        {{{3, 1}, {1, 0}, {3, 1}}, 2, e_charmap_unicode_bmp},  // the last of a kind
        {{{3, 2}, {3, 3}, {3, 4}, {3, 5}}, 3, e_charmap_wansung},
        {{{3, 2}, {3, 3}, {3, 4}}, 2, e_charmap_big5},
        {{{3, 2}, {3, 3}}, 1, e_charmap_prc},
        {{{3, 2}, {1, 0}}, 0, e_charmap_shiftjis},
        {{{1, 0}, {0, 3}}, 1, e_charmap_unicode},
        {{{1, 0}}, 0, e_charmap_mac_roman},
        {{{3, 7}}, 0, e_charmap_none},
    };
    for (const Case& c : cases) {
        test::FontRecipe recipe;
        // The font must hold exactly the row's subtables, or the expected positions would not fit.
        recipe.cmaps.clear();
        std::string text;
        for (const Map& m : c.maps) {
            recipe.cmaps.push_back({m.first, m.second, {{0x41, 1}}, {}});
            text += "(" + std::to_string(m.first) + "," + std::to_string(m.second) + ")";
        }
        const Bytes font = test::BuildFont(recipe);
        test::DirectFace face(font);
        ASSERT_NE(face.Get(), nullptr) << text;
        // Had FreeType dropped a subtable, the positions after it would shift and the index check
        // would mislead.
        ASSERT_EQ(face.Get()->num_charmaps, static_cast<int>(c.maps.size())) << text;
        CharmapKind kind = e_charmap_ucs4;
        EXPECT_EQ(SelectPreferredCharmap(face.Get(), kind), c.index) << text;
        EXPECT_EQ(kind, c.kind) << text;
    }
}

// A subtable whose offset lies outside the cmap table is dropped by FreeType
// and never chosen; with no map left the answer is index 0, no kind.
TEST(SelectPreferredCharmapTest, SubtablesOutsideTheFont) {
    test::FontRecipe recipe;
    recipe.cmaps = {{3, 1, {{0x41, 1}}, {}, 0x7FFFFFF0}, {1, 0, {{0x41, 1}}, {}}};
    const Bytes font = test::BuildFont(recipe);
    test::DirectFace face(font);
    ASSERT_NE(face.Get(), nullptr);
    CharmapKind kind = e_charmap_ucs4;
    const Int32 index = SelectPreferredCharmap(face.Get(), kind);
    ASSERT_EQ(face.Get()->num_charmaps, 1);
    // The index counts the maps FreeType kept: Mac Roman is second in the font but first in that
    // list.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(kind, e_charmap_mac_roman);

    recipe.cmaps = {{3, 1, {{0x41, 1}}, {}, 0x7FFFFFF0}};
    const Bytes none = test::BuildFont(recipe);
    test::DirectFace bare(none);
    ASSERT_NE(bare.Get(), nullptr);
    EXPECT_EQ(bare.Get()->num_charmaps, 0);
    // The kind still holds Mac Roman from the first half, so the check below shows that the call
    // resets it.
    EXPECT_EQ(SelectPreferredCharmap(bare.Get(), kind), 0);
    EXPECT_EQ(kind, e_charmap_none);
}

}  // namespace
}  // namespace kzr::FT
