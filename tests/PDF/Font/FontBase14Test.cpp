// The standard-14 records, their width tables, the standard font names and
// the shared string tables.
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Base14WidthsTables.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/StringTables.h"

namespace kzr::PDF::Fnt {
namespace {

// Compares the built-in font data with literal values and with plain searches over the same source
// tables. Widths are reached through hash tables that have to be built before a look-up and can be
// freed and built again; this fixture does both around each of its tests. The symbolic glyph codes
// and encoding names have a build and free pair of their own, which the tests that need them call
// directly. Name look-ups come in a strict and a loose form, and the strict one depends on a table
// sorted by CompareFontNames. The tables are shared by the whole process, so a test that builds
// them also frees them.
class Base14WidthsTest : public ::testing::Test {
protected:
    void SetUp() override { BuildBase14WidthTables(); }
    void TearDown() override { FreeBase14WidthTables(); }
};

// One expected record. The four box values follow the order of m_bbox: left, bottom, right, top.
struct RecordCase {
    Int32 index;
    const char* name;
    Int16 ascent, descent, llx, lly, urx, ury;
    UInt32 glyphs;
};

// The records as published for the standard 14 fonts.
const RecordCase kRecords[] = {
    {0, "Times-Roman", 683, -217, -168, -218, 1000, 898, 315},
    {1, "Times-Bold", 683, -217, -168, -218, 1000, 935, 315},
    {2, "Times-Italic", 683, -217, -169, -217, 1010, 883, 315},
    {3, "Times-BoldItalic", 683, -217, -200, -218, 996, 921, 315},
    {4, "Helvetica", 718, -207, -166, -225, 1000, 931, 315},
    {5, "Helvetica-Bold", 718, -207, -170, -228, 1003, 962, 315},
    {6, "Helvetica-Oblique", 718, -207, -170, -225, 1116, 931, 315},
    {7, "Helvetica-BoldOblique", 718, -207, -174, -228, 1114, 962, 315},
    {8, "Courier", 629, -157, -23, -250, 715, 805, 315},
    {9, "Courier-Bold", 629, -157, -113, -250, 749, 801, 315},
    {10, "Courier-Oblique", 629, -157, -27, -250, 849, 805, 315},
    {11, "Courier-BoldOblique", 629, -157, -57, -250, 869, 801, 315},
    {12, "Symbol", 1010, -293, -180, -293, 1090, 1010, 190},
    {13, "ZapfDingbats", 820, -143, -1, -143, 981, 820, 202},
};

TEST_F(Base14WidthsTest, RecordsHoldTheStandardMetricsAndEveryGlyphIsFound) {
    for (const RecordCase& c : kRecords) {
        const StandardFontRecord r = FontUtil::GetBase14Font(c.index);
        EXPECT_STREQ(r.m_name, c.name);
        EXPECT_EQ(r.m_ascent, c.ascent) << c.name;
        EXPECT_EQ(r.m_descent, c.descent) << c.name;
        EXPECT_EQ(r.m_bbox[0], c.llx) << c.name;
        EXPECT_EQ(r.m_bbox[1], c.lly) << c.name;
        EXPECT_EQ(r.m_bbox[2], c.urx) << c.name;
        EXPECT_EQ(r.m_bbox[3], c.ury) << c.name;
        // Stops the test here, because the look-ups below would otherwise report a failure for
        // every single glyph.
        ASSERT_NE(r.m_widths, nullptr) << c.name;
        const Base14FontData& data = kBase14FontData[c.index];
        ASSERT_EQ(data.m_width_count, c.glyphs) << c.name;
        // Every glyph of the list is found with its own width, and the
        // encoding names only glyphs of the font.
        for (UInt32 i = 0; i < data.m_width_count; ++i) {
            // Set to 0 for each glyph, so a width left over from the glyph before cannot pass for
            // this one.
            UInt16 width = 0;
            EXPECT_TRUE(LookupBuiltInWidth(r.m_widths, data.m_widths[i].Name(), width)) << data.m_widths[i].Name();
            EXPECT_EQ(width, data.m_widths[i].m_width) << c.name << " " << data.m_widths[i].Name();
        }
        for (int code = 0; code < 256; ++code) {
            UInt16 width = 0;
            // Codes without a glyph have a null name and are passed over. Only the presence of the
            // others is checked here; their widths were compared in the loop above.
            if (r.m_encoding[code]) EXPECT_TRUE(LookupBuiltInWidth(r.m_widths, r.m_encoding[code], width));
        }
    }
}

TEST_F(Base14WidthsTest, LookUpByName) {
    struct Case {
        Int32 font;
        const char* glyph;
        bool found;
        UInt16 width;
    };
    // The last three names probe the comparison itself: the empty name, "spac" and "spacex" must
    // all miss, so a shared beginning with "space" is not enough. "alpha" and "A" each miss in a
    // font that lacks them, though another font has them.
    const Case cases[] = {
        {4, "space", true, 278},   {4, "A", true, 667},        {8, "W", true, 600},
        {12, "alpha", true, 631},  {12, "apple", true, 790},   {13, "a1", true, 974},
        {13, "a191", true, 918},   {4, "alpha", false, 0},     {12, "A", false, 0},
        {0, "", false, 0},         {0, "spac", false, 0},      {0, "spacex", false, 0},
    };
    for (const Case& c : cases) {
        UInt16 width = 0;
        EXPECT_EQ(LookupBuiltInWidth(GetBase14WidthTable(c.font), c.glyph, width), c.found) << c.glyph;
        if (c.found) EXPECT_EQ(width, c.width) << c.glyph;
    }
    UInt16 width = 0;
    // A null table and a null name are both plain misses that return false.
    EXPECT_FALSE(LookupBuiltInWidth(nullptr, "space", width));
    EXPECT_FALSE(LookupBuiltInWidth(GetBase14WidthTable(4), nullptr, width));
    // 14 and -1 lie just outside the valid indices 0 to 13 and give a null table, which the
    // look-up accepts as shown above.
    EXPECT_EQ(GetBase14WidthTable(14), nullptr);
    EXPECT_EQ(GetBase14WidthTable(-1), nullptr);
}

TEST_F(Base14WidthsTest, BucketsAndLifetime) {
    EXPECT_EQ(Base14WidthBucket("", 315), 0u);
    // 'a' is 97 and 'b' is 98, so the hash is 97 * 17 + 98 = 1747, and 1747 % 315 gives bucket
    // 172.
    EXPECT_EQ(Base14WidthBucket("ab", 315), (97u * 17 + 98) % 315);
    // The hash is unsigned 32-bit: a long name wraps instead of overflowing.
    const std::string long_name(64, '\xFF');
    UInt32 h = 0;
    // The bytes are read as unsigned, so 0xFF counts as 255. Read as a signed char it would be -1
    // and lead to another bucket.
    for (unsigned char c : long_name) h = h * 17u + c;
    EXPECT_EQ(Base14WidthBucket(long_name.c_str(), 190), h % 190);

    FreeBase14WidthTables();
    // The records stay readable after the tables are freed; only their width pointer becomes null.
    for (Int32 i = 0; i < kStandardFontCount; ++i) EXPECT_EQ(FontUtil::GetBase14Font(i).m_widths, nullptr);
    FreeBase14WidthTables();  // twice is harmless
    BuildBase14WidthTables();
    BuildBase14WidthTables();  // a rebuild replaces the tables
    UInt16 width = 0;
    EXPECT_TRUE(LookupBuiltInWidth(GetBase14WidthTable(13), "a1", width));
}

// The width tables and the symbolic glyph codes are made on their first
// look-up. Threads that all look up at once, each font in its own order,
// find every glyph with its width and code (run in a process of its own,
// PDFFont.first_lookups, so that the look-ups here are the first).
TEST(Base14FirstUse, ConcurrentFirstLookUpsAgree) {
    // Both builds happen on this one thread, before any worker exists.
    BuildBase14WidthTables();
    InitStringTables();
    constexpr int kThreads = 8;
    // One counter per thread, so no lock is needed; the main thread reads them after the joins.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    // Counts down to zero as the threads arrive. Each one spins until the last is there, which
    // brings the first look-ups close together.
    std::atomic<int> waiting{kThreads};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong, &waiting] {
            // All start together; half of them in the same font order.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            for (Int32 k = 0; k < kStandardFontCount; ++k) {
                // For even t the offset is 0, so those threads all walk fonts 0 to 13 in step. Odd
                // ones start elsewhere: thread 1 at 5, thread 3 at 15 % 14 = 1, thread 5 at 11 and
                // thread 7 at 7.
                const Int32 font = (k + (t % 2) * t * 5) % kStandardFontCount;
                const Base14FontData& data = kBase14FontData[font];
                for (UInt32 i = 0; i < data.m_width_count; ++i) {
                    UInt16 width = 0;
                    if (!LookupBuiltInWidth(GetBase14WidthTable(font), data.m_widths[i].Name(), width) ||
                        width != data.m_widths[i].m_width)
                        ++wrong[t];
                    // -1 is a good answer here: the glyph is known but has no code. -2 means that
                    // the name was not found, which counts as wrong.
                    if ((font == 12 || font == 13) && FindSymbolicGlyphCode(font, data.m_widths[i].Name()) < -1)
                        ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(FindSymbolicGlyphCode(12, "alpha"), 97);
    FreeStringTables();
    FreeBase14WidthTables();
}

TEST(FontUtilTest, RecordOutsideTheStandardFontsThrows) {
    for (Int32 index : {-1, 14, 1000}) {
        try {
            FontUtil::GetBase14Font(index);
            // Reached only when nothing was thrown. It records the failure and lets the loop go on
            // to the next index.
            ADD_FAILURE() << index;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "The font is not Standard Font");
            EXPECT_STREQ(e.GetFunction(), "GetBase14Font");
        }
    }
    EXPECT_EQ(FontUtil::GetBase14Font(12).m_ascent, 1010);
}

// Numbers of font dictionaries are truncated toward zero; beyond 32 bits
// they saturate, and NaN gives 0, as the header says.
TEST(FontUtilTest, TruncateToInt32SaturatesAndTakesNaNAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    // The cases sit on both sides of each limit. 2147483646.9 still truncates to 2147483646, while
    // 2147483648.0 is held at 2147483647. -2147483648.5 truncates to the minimum itself, and
    // -2147483649.0 is the first listed value that has to be held there.
    const struct {
        double value;
        Int32 expected;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {12.9, 12},
        {-12.9, -12},
        {2147483646.9, 2147483646},
        {2147483647.0, 2147483647},
        {2147483647.5, 2147483647},
        {2147483648.0, 2147483647},
        {1e30, 2147483647},
        {inf, 2147483647},
        {-2147483647.9, -2147483647},
        {-2147483648.0, std::numeric_limits<Int32>::min()},
        {-2147483648.5, std::numeric_limits<Int32>::min()},
        {-2147483649.0, std::numeric_limits<Int32>::min()},
        {-1e30, std::numeric_limits<Int32>::min()},
        {-inf, std::numeric_limits<Int32>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // Converting an out-of-range double to an integer is undefined in C++, so the limits and NaN
    // have to be dealt with before any cast.
    for (const auto& c : cases) EXPECT_EQ(TruncateToInt32(c.value), c.expected) << c.value;
}

TEST(FontUtilTest, StandardFontIndexByName) {
    struct Case {
        const char* name;
        Int32 strict;
        Int32 loose;
    };
    // 14 stands for no standard font. The loose look-up also takes subset prefixes and inexact
    // family names: "ABCDEF+Times-Bold" is 14 when strict and 1 when loose. "Arial Narrow" and
    // "Arial Black" are refused by both.
    const Case cases[] = {
        {"Times-Roman", 0, 0},
        {"Times-BoldItalic", 3, 3},
        {"TimesNewRomanPS-BoldItalicMT", 3, 3},
        {"Times New Roman", 0, 0},
        {"CourierNewPSMT", 8, 8},
        {"Courier-Oblique", 10, 10},
        {"Helvetica-Oblique", 6, 6},
        {"Arial,Bold", 5, 5},
        {"Arial-BoldItalicMT", 7, 7},
        {"ZapfDingbats", 13, 13},
        {"Symbol", 12, 12},
        {"Arial Narrow", 14, 14},
        {"Arial-Narrow", 14, 14},
        {"Arial Black", 14, 14},
        {"Calibri", 14, 14},
        {"", 14, 14},
        {"ABCDEF+HelveticaNeue-Medium", 14, 4},
        {"Arial Regular", 14, 4},
        {"Neue Helvetica", 14, 4},
        {"ABCDEF+Times-Bold", 14, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetStandardFontIndex(c.name, nullptr, 0), c.strict) << c.name;
        EXPECT_EQ(GetStandardFontIndexLoose(c.name), c.loose) << c.name;
    }
    EXPECT_EQ(GetStandardFontIndex(nullptr, nullptr, 0), kNotStandardFont);
    EXPECT_EQ(GetStandardFontIndexLoose(nullptr), kNotStandardFont);
}

TEST(FontUtilTest, NameTableIsInTheOrderTheLookUpBisects) {
    for (UInt32 i = 1; i < kStandardFontNameCount; ++i) {
        // Strictly less, so two names that compare equal would fail as well; a bisecting search
        // needs this order between all neighbours.
        EXPECT_LT(CompareFontNames(kStandardFontNames[i - 1].m_name, kStandardFontNames[i].m_name), 0)
            << kStandardFontNames[i].m_name;
    }
    // A hyphen after the first character is skipped, which makes these two names equal.
    EXPECT_EQ(CompareFontNames("Times-Roman", "TimesRoman"), 0);
    EXPECT_EQ(CompareFontNames("-abc", "abc"), -1);  // the first character always counts
    EXPECT_EQ(CompareFontNames("abc", "ab"), 1);
    EXPECT_EQ(CompareFontNames("ab", "abc"), -1);
    // Case is ignored: D sorts after c, giving 1. By plain byte values 'A' would come before 'a'
    // and the result would be -1.
    EXPECT_EQ(CompareFontNames("ABD", "abc"), 1);
}

TEST(StringTablesTest, EncodingNamesAndSymbolicGlyphCodes) {
    // Starts from empty tables, whatever ran earlier in the process; the next two checks depend on
    // it.
    FreeStringTables();
    EXPECT_EQ(GetEncodingName(0), nullptr);
    EXPECT_EQ(FindSymbolicGlyphCode(12, "alpha"), -2);
    InitStringTables();
    EXPECT_STREQ(GetEncodingName(0), "StandardEncoding");
    EXPECT_STREQ(GetEncodingName(7), "FontSpecific");
    EXPECT_EQ(GetEncodingName(8), nullptr);
    struct Case {
        Int32 font;
        const char* glyph;
        Int32 code;
    };
    // Three kinds of answer: a code, -1 for a glyph of the font that its encoding does not reach
    // ("apple"), and -2 for a glyph the font lacks or a font that is not symbolic.
    const Case cases[] = {
        {12, "alpha", 97}, {12, "space", 32}, {12, "apple", -1}, {12, "Euro", 160}, {12, "a1", -2},
        {13, "a1", 33},    {13, "a191", 254}, {13, "space", 32}, {13, "alpha", -2}, {4, "space", -2},
    };
    for (const Case& c : cases) EXPECT_EQ(FindSymbolicGlyphCode(c.font, c.glyph), c.code) << c.glyph;
    EXPECT_EQ(FindSymbolicGlyphCode(12, nullptr), -2);
    // Every glyph of the two fonts is in its table, with the lowest code its
    // built-in encoding gives the name (found here by a plain walk).
    for (Int32 font : {12, 13}) {
        const Base14FontData& data = kBase14FontData[font];
        for (UInt32 i = 0; i < data.m_width_count; ++i) {
            const char* name = data.m_widths[i].Name();
            Int32 first = -1;
            // Walks down from 255, so the last match stored is the lowest code. A name without a
            // code leaves first at -1, the value the look-up gives too.
            for (Int32 code = 255; code >= 0; --code) {
                if (data.m_encoding[code] && std::strcmp(data.m_encoding[code], name) == 0) first = code;
            }
            EXPECT_EQ(FindSymbolicGlyphCode(font, name), first) << name;
        }
    }
    InitStringTables();  // a rebuild keeps answering
    EXPECT_EQ(FindSymbolicGlyphCode(13, "a1"), 33);
    FreeStringTables();
    EXPECT_EQ(FindSymbolicGlyphCode(13, "a1"), -2);
}

}  // namespace
}  // namespace kzr::PDF::Fnt
