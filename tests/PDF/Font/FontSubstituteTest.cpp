// Where the glyphs of a font without a usable program come from: a face of
// the substitution configuration, the font's own standard program when it
// has every glyph the encoding names, else the substitution chain with a
// standard font by the flags behind it; and the standard fonts' outlines.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "Common/GlobalMutex.h"
#include "FontTestFont.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/Type1Font.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::ColorDoc;

// The toolkit counts as initialised for the standard fonts, with its
// FreeType library and width tables.
class FontSubstitute : public ::testing::Test {
protected:
    // The width tables are built before the flag is raised, so nothing sees an initialised toolkit
    // without them.
    void SetUp() override {
        Fnt::BuildBase14WidthTables();
        SetInitialised(true);
    }
    // Undoes SetUp in reverse, after first releasing the standard fonts the test may have made,
    // while the flag and the width tables are still in place.
    void TearDown() override {
        FreeStandardFontImpls();
        SetInitialised(false);
        Fnt::FreeBase14WidthTables();
    }
    // The flag is shared by the whole process and guarded by the global mutex. A test that changes
    // it affects later ones unless it is set back.
    static void SetInitialised(bool on) {
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = on;
    }

    // As a member it is made before SetUp and destroyed after TearDown, so the library is still
    // there when the standard fonts are freed.
    testing::ScopedFreeTypeLibrary m_freetype;
};

TEST_F(FontSubstitute, TheKindFollowsTheConfigurationTheStandardProgramsAndTheFlags) {
    std::FILE* file = std::fopen(testing::kLiberationSans, "rb");
    const bool have_liberation = file != nullptr;
    if (file) std::fclose(file);
    // The made-up name matches no row of the table below, so the added face cannot change what
    // those fonts resolve to.
    if (have_liberation) ASSERT_TRUE(AddSubstituteFaces("TestSubstituteFaceXYZ", testing::kLiberationSans));
    struct Case {
        const char* what;
        const char* dict;
        // 0 is undecided, 1 a configured face, 2 the chain and 3 the font's own standard program.
        Int32 kind;
        Int32 base14;  // the fallback standard font of kind 2
    };
    // A base14 of 14 means no fallback, as the standard fonts are numbered 0 to 13. In the PDF
    // descriptor flags 66 is 64 + 2, italic and serif, which gives Times italic; 262145 is 262144
    // + 1, force-bold and fixed pitch, which gives plain Courier.
    const Case cases[] = {
        {"Helvetica naming only glyphs it has", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         3, 14},
        // The chain's standard source serves it: no fallback is needed.
        {"Helvetica naming a glyph it lacks",
         "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /uni4E00] >> >>", 2, 14},
        {"Symbol without a name check", "<< /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [65 /zzz] >> >>",
         3, 14},
        {"a serif italic font nothing serves",
         "<< /Subtype /TrueType /BaseFont /NoSuchFont /FontDescriptor << /Flags 66 >> /Widths [] >>", 2,
         Font::e_times_italic},
        {"a fixed-pitch bold font: Courier, the weight does not count",
         "<< /Subtype /TrueType /BaseFont /NoSuchMono /FontDescriptor << /Flags 262145 >> /Widths [] >>", 2,
         Font::e_courier},
        {"a plain font nothing serves", "<< /Subtype /Type1 /BaseFont /NoSuchSans /Widths [] >>", 2,
         Font::e_helvetica},
    };
    ColorDoc doc;
    unsigned n = 10;
    for (const Case& c : cases) doc.Obj(n++, c.dict);
    doc.Obj(30, "<< /Subtype /Type1 /BaseFont /TestSubstituteFaceXYZ /Widths [] >>");
    // The numbering starts over so that each row reads the dictionary written for it: the six rows
    // are objects 10 to 15, clear of object 30.
    n = 10;
    for (const Case& c : cases) {
        const Font font(doc.Get(n++));
        FontImpl& impl = *font.GetImpl();
        EXPECT_EQ(impl.GetSubstKind(), 0) << c.what;
        EXPECT_TRUE(impl.ResolveSubstitute({}));
        EXPECT_EQ(impl.GetSubstKind(), c.kind) << c.what;
        EXPECT_EQ(impl.GetSubstBase14(), c.base14) << c.what;
        EXPECT_TRUE(impl.ResolveSubstitute({0x4E00}));  // decided once
        EXPECT_EQ(impl.GetSubstKind(), c.kind) << c.what;
    }
    // The skip comes only after the table, so those rows are checked even where the font file is
    // not installed.
    if (!have_liberation) KZR_SKIP_MISSING(testing::kLiberationSans);
    const Font configured(doc.Get(30));
    ASSERT_TRUE(configured.GetImpl()->ResolveSubstitute({}));
    EXPECT_EQ(configured.GetImpl()->GetSubstKind(), 1);
    FT_Face face = configured.GetImpl()->GetConfiguredSubstFace();
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "Liberation Sans");
}

TEST_F(FontSubstitute, BeforeInitialisationTheStandardProgramsAreNotThere) {
    SetInitialised(false);
    EXPECT_EQ(GetStandardFontImpl(Font::e_helvetica), nullptr);
    ColorDoc doc;
    doc.Obj(3, "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const Font font(doc.Get(3));
    font.GetImpl()->ResolveSubstitute({});
    // The same dictionary gives kind 3 once the toolkit is initialised. Without the standard
    // program the font falls to the chain.
    EXPECT_EQ(font.GetImpl()->GetSubstKind(), 2);
    // With the flag back on, the null results below come from the index being out of range and not
    // from the missing initialisation.
    SetInitialised(true);
    EXPECT_EQ(GetStandardFontImpl(14), nullptr);
    EXPECT_EQ(GetStandardFontImpl(-1), nullptr);
}

// The x extent of outline points.
double Width(const std::vector<double>& points) {
    // The limits start far outside any glyph, so the first point replaces both. An empty list
    // would give -2e300, so callers need at least one point.
    double lo = 1e300, hi = -1e300;
    // Points lie flat as x, y, x, y, so a step of two reads the x values only.
    for (std::size_t i = 0; i < points.size(); i += 2) {
        lo = std::min(lo, points[i]);
        hi = std::max(hi, points[i]);
    }
    return hi - lo;
}

TEST_F(FontSubstitute, StandardGlyphOutlinesAreNarrowedNeverWidened) {
    Fnt::Type1Font* helvetica = GetStandardFontImpl(Font::e_helvetica);
    ASSERT_NE(helvetica, nullptr);
    EXPECT_EQ(GetStandardFontImpl(Font::e_helvetica), helvetica);  // made once
    EXPECT_TRUE(StandardFontHasGlyph(Font::e_helvetica, "Adieresis"));
    EXPECT_FALSE(StandardFontHasGlyph(Font::e_helvetica, "uni4E00"));
    EXPECT_FALSE(StandardFontHasGlyph(Font::e_helvetica, nullptr));
    EXPECT_TRUE(StandardFontHasGlyph(Font::e_symbol, "alpha"));

    std::vector<UInt8> oprs;
    std::vector<double> natural, wide, narrow;
    // A width of 0 asks for no fitting, which makes this outline the measure for the next two.
    ASSERT_TRUE(GetStandardGlyphOutline(Font::e_helvetica, "A", oprs, natural, true, 0));
    oprs.clear();
    // 2000 is far wider than the letter, and the outline has to come back unchanged, not
    // stretched.
    ASSERT_TRUE(GetStandardGlyphOutline(Font::e_helvetica, "A", oprs, wide, true, 2000));
    oprs.clear();
    // Helvetica's "A" is 667 thousandths wide, so asking for 333.5 should halve it. An outline 650
    // units across may then measure 325, give or take 6.5.
    ASSERT_TRUE(GetStandardGlyphOutline(Font::e_helvetica, "A", oprs, narrow, true, 667 / 2.0));
    EXPECT_EQ(wide, natural);
    EXPECT_NEAR(Width(narrow), Width(natural) / 2, Width(natural) * 0.01);
    oprs.clear();
    std::vector<double> none;
    // A blank glyph is still a success: true says the font has it, and the empty point list says
    // there is nothing to draw.
    EXPECT_TRUE(GetStandardGlyphOutline(Font::e_helvetica, "space", oprs, none, true, 278));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(GetStandardGlyphOutline(Font::e_helvetica, "uni4E00", oprs, none, true, 500));
    EXPECT_FALSE(GetStandardGlyphOutline(14, "A", oprs, none, true, 500));
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// The standard names and their usual aliases get the standard program of
// the right style: the face fontconfig gives for the standard family and
// style, whose files the built-in programs come from.
TEST_F(FontSubstitute, StandardNamesAndAliasesGetTheRightStandardFace) {
    if (!support::HaveTool("fc-match")) KZR_SKIP_MISSING("fc-match (fontconfig)");
    // Each row pairs a BaseFont name with the fontconfig pattern for the same style. Aliases share
    // a pattern, so "Arial,Bold" has to end at the face that "Helvetica:bold" names.
    const std::pair<const char*, const char*> cases[] = {
        {"Helvetica", "Helvetica"},
        {"Helvetica-Oblique", "Helvetica:italic"},
        {"Helvetica-BoldOblique", "Helvetica:bold:italic"},
        {"Arial", "Helvetica"},
        {"ArialMT", "Helvetica"},
        {"Arial,Bold", "Helvetica:bold"},
        {"Arial-BoldItalicMT", "Helvetica:bold:italic"},
        {"Times-Roman", "Times"},
        {"TimesNewRoman", "Times"},
        {"TimesNewRoman,Bold", "Times:bold"},
        {"TimesNewRomanPS-ItalicMT", "Times:italic"},
        {"Times-BoldItalic", "Times:bold:italic"},
        {"Courier", "Courier"},
        {"CourierNew,Bold", "Courier:bold"},
        {"Courier-BoldOblique", "Courier:bold:italic"},
        {"Symbol", "Symbol"},
        {"ZapfDingbats", "ZapfDingbats"},
    };
    ColorDoc doc;
    unsigned n = 10;
    for (const auto& c : cases) doc.Obj(n++, std::string("<< /Subtype /Type1 /BaseFont /") + c.first + " >>");
    n = 10;
    for (const auto& [base_font, query] : cases) {
        const Font font(doc.Get(n++));
        FontImpl& impl = *font.GetImpl();
        const Int32 index = impl.GetStandardType1FontType();
        // 14 would mean that the name was not recognised as a standard font, and
        // GetStandardFontImpl has only null for that index.
        ASSERT_LT(index, 14) << base_font;
        impl.ResolveSubstitute({});
        EXPECT_EQ(impl.GetSubstKind(), 3) << base_font;
        Fnt::Type1Font* standard = GetStandardFontImpl(index);
        // The null test comes first in the condition, and the program has to load before its face
        // is read below.
        ASSERT_TRUE(standard && standard->LoadFont()) << base_font;
        FT_Face face = standard->GetProgramFace();
        // Family and style are joined by a bar just as in the fc-match format below. That format
        // ends without a newline, so the two strings can be compared directly.
        const std::string ours = std::string(face->family_name) + "|" + face->style_name;
        const support::CommandResult ref = support::RunCommand({"fc-match", "-f", "%{family[0]}|%{style[0]}", query});
        ASSERT_TRUE(ref.ran && ref.status == 0) << query;
        EXPECT_EQ(ours, ref.output) << base_font << " (fc-match " << query << ")";
    }
}

}  // namespace
}  // namespace kzr::PDF
