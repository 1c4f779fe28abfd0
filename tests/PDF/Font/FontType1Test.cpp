// Simple Type 1 fonts over their dictionaries: standard fonts, encodings and
// differences, widths, descriptor metrics and the embedded program.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "FontTestFont.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/PDFTestUtil.h"

namespace kzr::PDF::Fnt {
namespace {

// Checks how Type1Font resolves names, widths, metrics and the embedded program, by building fonts
// from short dictionary texts and reading the results back. Make turns a text into object 3 of a
// new document and constructs the font on it, so a malformed dictionary shows up as an exception
// out of Make. The width tables are built before each test body, because a standard font that
// needs its built-in widths throws without them. The resource document test takes its fonts from
// GetBase14Font instead and has to free that document itself.
class Type1FontTest : public ::testing::Test {
protected:
    void SetUp() override { BuildBase14WidthTables(); }
    // The malformed dictionary test has already freed the tables in its body, so there this is a
    // second release in a row.
    void TearDown() override { FreeBase14WidthTables(); }

    // Declared before m_docs, so it is destroyed after it: the documents close while the FreeType
    // library still exists. Fonts are locals of the test bodies and are gone before either.
    testing::ScopedFreeTypeLibrary m_freetype;

    // A font made from dictionary text (object 3; objects 4 and up may be
    // given too).
    std::unique_ptr<Type1Font> Make(const std::string& dict, std::map<unsigned, std::string> more = {}) {
        // Objects 2 and 3 are always overwritten, so entries a caller passes under these numbers
        // are lost. The map is a copy, and the caller's own stays unchanged.
        more[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
        more[3] = dict;
        // Held through a pointer so that a later Make, which may grow the vector, does not move a
        // document that an earlier font reads from.
        m_docs.push_back(std::make_unique<PDFDoc>(testing::OpenObjects(more)));
        return std::make_unique<Type1Font>(testing::ObjOf(*m_docs.back(), 3));
    }

    // Every document made stays open while its fonts may use it.
    std::vector<std::unique_ptr<PDFDoc>> m_docs;
};

TEST_F(Type1FontTest, StandardFontWithoutDescriptorUsesTheBuiltInData) {
    auto font = Make("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    EXPECT_STREQ(font->GetName(), "Helvetica");
    EXPECT_EQ(font->GetStandardType1FontType(), 4);
    EXPECT_EQ(font->GetEncodingKind(), 1);
    EXPECT_EQ(font->GetAscent(), 718);
    EXPECT_EQ(font->GetDescent(), -207);
    EXPECT_EQ(font->GetBBox().x1, -166);
    EXPECT_EQ(font->GetBBox().y2, 931);
    EXPECT_STREQ(font->GetGlyphName(65), "A");
    EXPECT_EQ(font->GetWidth(65), 667);
    EXPECT_EQ(font->GetWidth(32), 278);
    EXPECT_EQ(font->GetWidth(9), 278);  // white space without a glyph takes the space
    EXPECT_EQ(font->GetWidth(1), 0);    // no glyph: the missing width
    EXPECT_EQ(font->GetWidth(300), 0);
    EXPECT_EQ(font->GetMaxWidth(), 1015);  // "at", the widest glyph encoded
    EXPECT_FALSE(font->IsEmbedded());
    EXPECT_EQ(font->GetEmbeddedFont(), nullptr);
    EXPECT_FALSE(font->LoadFont());
    // Starts at 7 to show that a failed look-up still writes the output: it must come back as 0,
    // not untouched.
    UInt32 glyph = 7;
    EXPECT_FALSE(font->GetGlyphIndex(65, &glyph));
    EXPECT_EQ(glyph, 0u);

    // An alias names the same standard font.
    EXPECT_EQ(Make("<< /BaseFont /Arial,BoldItalic >>")->GetStandardType1FontType(), 7);
}

TEST_F(Type1FontTest, SymbolKeepsItsBuiltInEncodingUnderDifferences) {
    // The /BaseEncoding is ignored for Symbol, otherwise code 65 would be "A" and not "Alpha". The
    // /Differences still apply on top of the built-in encoding, so 66 becomes "alpha".
    auto font = Make("<< /BaseFont /Symbol /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /alpha] >> >>");
    EXPECT_EQ(font->GetStandardType1FontType(), 12);
    EXPECT_EQ(font->GetEncodingKind(), 2);
    EXPECT_STREQ(font->GetGlyphName(65), "Alpha");
    EXPECT_STREQ(font->GetGlyphName(66), "alpha");
    EXPECT_EQ(font->GetWidth(66), 631);
    EXPECT_EQ(font->GetAscent(), 1010);
    auto dingbats = Make("<< /BaseFont /ZapfDingbats >>");
    EXPECT_STREQ(dingbats->GetGlyphName(33), "a1");
    EXPECT_EQ(dingbats->GetWidth(33), 974);
}

TEST_F(Type1FontTest, NonStandardFontWithoutDescriptorBorrowsHelvetica) {
    auto font = Make("<< /BaseFont /Foo /FirstChar 65 /LastChar 66 /Widths [500 600] >>");
    // The standard fonts have types 0 to 13, so 14 means none of them.
    EXPECT_EQ(font->GetStandardType1FontType(), 14);
    EXPECT_EQ(font->GetAscent(), 718);
    EXPECT_EQ(font->GetDescent(), -207);
    EXPECT_EQ(font->GetEncodingKind(), 1);
    EXPECT_EQ(font->GetWidth(65), 500);
    EXPECT_EQ(font->GetWidth(66), 600);
    // Only the metrics and the encoding are borrowed, not the widths: code 67 lies past /LastChar
    // and gets the missing width 0, not Helvetica's width of "C".
    EXPECT_EQ(font->GetWidth(67), 0);
    // Without a dictionary at all.
    Type1Font bare(nullptr);
    EXPECT_STREQ(bare.GetName(), "");
    EXPECT_EQ(bare.GetAscent(), 718);
    EXPECT_STREQ(bare.GetGlyphName(65), "A");
}

TEST_F(Type1FontTest, DifferencesAndWidths) {
    struct Case {
        const char* what;
        const char* dict;
        UInt32 code;
        const char* glyph;  // null: no glyph name
        double width;
    };
    // With /MissingWidth 111, a width of 111 in the table below means that no /Widths entry
    // reached the code. /Descent is left out on purpose, to see the default.
    const char* kDesc = " /FontDescriptor << /Ascent 800 /MissingWidth 111 >>";
    const std::string base = std::string("/BaseFont /Foo") + kDesc;
    // A number sets the current code and each name after it takes the next one: 39 is quotesingle,
    // 200 is Egrave and 201 is Eacute.
    const std::string std_diffs = base + " /Encoding << /BaseEncoding /StandardEncoding /Differences [39 /quotesingle 200 /Egrave /Eacute] >>";
    const std::string no_base = base + " /Encoding << /Differences [65 /B] >>";
    const std::string negative = base + " /Encoding << /Differences [-65 /A] >>";
    const std::string past_end = base + " /Encoding << /Differences [255 /a /b] >>";
    const std::string widths = base + " /FirstChar 32 /LastChar 34 /Widths [250 333]";
    // Codes 254 and 255 take the widths 1 and 2; the entries 3 and 4 would fall on 256 and 257 and
    // are dropped. Code 255 has no glyph name, yet keeps its width, since widths go by code.
    const std::string long_widths = base + " /FirstChar 254 /Widths [1 2 3 4]";
    // The rows point into the strings above, which therefore have to outlive the array.
    const Case cases[] = {
        {"differences replace names", std_diffs.c_str(), 39, "quotesingle", 111},
        {"differences replace names", std_diffs.c_str(), 200, "Egrave", 111},
        {"differences replace names", std_diffs.c_str(), 201, "Eacute", 111},
        {"other codes keep the base", std_diffs.c_str(), 65, "A", 111},
        {"no base: differences then StandardEncoding", no_base.c_str(), 65, "B", 111},
        {"no base: differences then StandardEncoding", no_base.c_str(), 66, "B", 111},
        {"no base: codes StandardEncoding lacks stay empty", no_base.c_str(), 1, nullptr, 111},
        {"a negative code counts as its absolute value", negative.c_str(), 65, "A", 111},
        {"names past code 255 are dropped", past_end.c_str(), 255, "a", 111},
        {"widths from FirstChar", widths.c_str(), 32, "space", 250},
        {"widths from FirstChar", widths.c_str(), 33, "exclam", 333},
        {"a short Widths array leaves the missing width", widths.c_str(), 34, "quotedbl", 111},
        {"no LastChar: up to 255", long_widths.c_str(), 255, nullptr, 2},
    };
    for (const Case& c : cases) {
        auto font = Make(std::string("<< ") + c.dict + " >>");
        if (c.glyph) {
            EXPECT_STREQ(font->GetGlyphName(c.code), c.glyph) << c.what;
        } else {
            EXPECT_EQ(font->GetGlyphName(c.code), nullptr) << c.what;
        }
        EXPECT_EQ(font->GetWidth(c.code), c.width) << c.what;
        EXPECT_EQ(font->GetAscent(), 800) << c.what;
        EXPECT_EQ(font->GetDescent(), -350) << c.what;  // not given: the default
    }
}

TEST_F(Type1FontTest, MalformedDictionariesThrow) {
    struct Case {
        const char* dict;
        const char* message;  // null: the object layer's own error
    };
    // Codes must lie in 0 to 255: 300, 256 and -1 are all refused, as is a number too large for 32
    // bits. A bad /FirstChar is refused even when there is no /Widths array.
    const Case cases[] = {
        {"<< /BaseFont /Foo /FirstChar 300 >>", "Font has invalid advance widths."},
        {"<< /BaseFont /Foo /FirstChar 0 /LastChar 256 /Widths [] >>", "Font has invalid advance widths."},
        {"<< /BaseFont /Foo /FirstChar -1 >>", "Font has invalid advance widths."},
        {"<< /BaseFont /Foo /FirstChar 99999999999 >>", "Font has invalid advance widths."},
        {"<< /BaseFont /Foo /Encoding << /Differences [65 (A)] >> >>", "Font has invalid encoding differences."},
        {"<< /BaseFont /Foo /FirstChar 0 /LastChar 0 /Widths [/W] >>", nullptr},
    };
    for (const Case& c : cases) {
        try {
            Make(c.dict);
            // Reached only when nothing was thrown; the failure is recorded and the remaining rows
            // still run.
            ADD_FAILURE() << c.dict;
        } catch (const Common::Exception& e) {
            if (c.message) EXPECT_STREQ(e.GetMessage(), c.message) << c.dict;
        }
    }
    // The built-in widths need the tables that initialisation builds.
    FreeBase14WidthTables();
    // Courier is a standard font without /Widths here, so constructing it needs the tables just
    // freed.
    try {
        Make("<< /BaseFont /Courier >>");
        ADD_FAILURE() << "no error before the tables are built";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Norvance is not initialized");
    }
}

TEST_F(Type1FontTest, EmbeddedProgramHintAndAProgramThatDoesNotOpen) {
    // The parts match the lengths used below: two text lines of 18 bytes make 36, BINARYPART0000
    // is 14, and the rest from its newline on is 18, together 68.
    const std::string program = "%!FontType1 clear\ncurrentfile eexec\nBINARYPART0000\n0000\ncleartomark\n";
    auto with_lengths = [&](const std::string& lengths, const std::string& encoding = "") {
        return Make("<< /BaseFont /Foo /FontDescriptor 4 0 R " + encoding + " >>",
                    {{4, "<< /Type /FontDescriptor /Ascent 700 /Descent -200 /FontBBox [1 2 3 4] /Flags 32 "
                         "/FontFile 5 0 R >>"},
                     {5, "<< /Length LEN " + lengths + " >>\nstream\n" + program + "\nendstream"}});
    };
    struct Hint {
        const char* lengths;
        Int32 hint;
    };
    // The hint is the sum of the three lengths, with an absent /Length2 or /Length3 adding
    // nothing. A sum too large for Int32 stops at 2147483647 and does not wrap.
    const Hint hints[] = {
        {"/Length1 36 /Length2 14 /Length3 18", 68},
        {"/Length1 1000 /Length2 2000.9", 3000},  // each truncated by itself
        {"/Length2 14 /Length3 18", 0},           // no /Length1: no hint
        {"/Length1 99999999999 /Length2 5", 2147483647},
    };
    for (const Hint& h : hints) {
        // With widths and an encoding nothing opens the program yet.
        auto font = with_lengths(h.lengths, "/Encoding /WinAnsiEncoding /Widths [500]");
        EXPECT_EQ(font->GetEmbeddedFontBufSize(), h.hint) << h.lengths;
    }
    auto font = with_lengths("/Length1 36 /Length2 14 /Length3 18");
    EXPECT_EQ(font->GetAscent(), 700);
    EXPECT_EQ(font->GetDescent(), -200);
    EXPECT_EQ(font->GetBBox().x2, 3);
    // Kind 0 goes with a descriptor and no /Encoding: the names would have to come from the
    // program itself.
    EXPECT_EQ(font->GetEncodingKind(), 0);
    // No program loads from these bytes: the font gives it up for good, so
    // without /Differences no code has a name.
    EXPECT_FALSE(font->IsEmbedded());
    EXPECT_EQ(font->GetEmbeddedFont(), nullptr);
    EXPECT_FALSE(font->LoadFont());
    EXPECT_EQ(font->GetGlyphName(65), nullptr);
    auto with_differences =
        with_lengths("/Length1 36 /Length2 14 /Length3 18", "/Encoding << /Differences [66 /beta] >>");
    EXPECT_STREQ(with_differences->GetGlyphName(65), "A");  // StandardEncoding under the differences
    EXPECT_STREQ(with_differences->GetGlyphName(66), "beta");
}

TEST_F(Type1FontTest, StandardFontsOfTheResourceDocument) {
    for (const char* name : {"Times-Roman", "Symbol", "ZapfDingbats", "Courier-BoldOblique"}) {
        std::unique_ptr<Type1Font> font = GetBase14Font(name);
        ASSERT_TRUE(font) << name;
        EXPECT_STREQ(font->GetName(), name);
        EXPECT_LT(font->GetStandardType1FontType(), 14) << name;
        // The embedded program opens, and its glyphs are found by name.
        EXPECT_TRUE(font->IsEmbedded()) << name;
        EXPECT_GT(font->GetEmbeddedFontBufSize(), 0) << name;
        ASSERT_TRUE(font->LoadFont()) << name;
        UInt32 glyph = 0;
        // ZapfDingbats is asked for code 33, which its built-in encoding names "a1"; the others
        // use 65.
        const UInt32 code = std::string(name) == "ZapfDingbats" ? 33 : 65;
        EXPECT_TRUE(font->GetGlyphIndex(code, &glyph)) << name;
        EXPECT_NE(glyph, 0u) << name;
        // With a program loaded, a code past 255 throws, whereas GetWidth answers 0 for such a
        // code.
        EXPECT_THROW(font->GetGlyphIndex(300, &glyph), Common::Exception) << name;
    }
    std::unique_ptr<Type1Font> times = GetBase14Font("Times-Roman");
    EXPECT_EQ(times->GetWidth('A'), 722);
    EXPECT_STREQ(GetBase14Font("Symbol")->GetGlyphName(65), "Alpha");
    // TearDown frees only the width tables, so the document behind GetBase14Font is released here.
    FreeResourceDoc();
}

}  // namespace
}  // namespace kzr::PDF::Fnt
