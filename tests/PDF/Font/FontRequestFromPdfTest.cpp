// The font request a PDF font makes for a substitute: family, style bits and
// script from the descriptor, the flags and the name, and a stored request
// coming back unchanged.
#include <string>

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "FontTestFont.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using testing::ColorDoc;
using testing::TestFont;

// A font whose ordering the test chooses (a composite font's collection).
class OrderedFont : public TestFont {
public:
    // Passes e_Type0 to the base, so the font counts as composite by its type as well as by
    // IsSimple below; the ordering is taken by value and moved into the member.
    OrderedFont(SDF::Obj* dict, std::string ordering) : TestFont(dict, Font::e_Type0), m_ordering(std::move(ordering)) {}
    bool IsSimple() const override { return false; }
    std::string GetOrdering() override { return m_ordering; }

private:
    std::string m_ordering;
};

// Each row builds one font from dictionary text and checks the derived family and four style bits.
// Expectations do not stop the loop, so one failing row still lets the later ones run, and the
// label names the row that failed.
TEST(FontRequestFromPdf, FamilyAndStyleFromDescriptorFlagsAndName) {
    struct Case {
        const char* what;
        const char* font;  // dictionary text
        // A prefix is cut when its '+' stands at index 6 or, as one row has it, at index 0.
        // "ABCDEF+Georgia-BoldItalic" loses seven characters, while "ABCDEFG+Foo" has its '+' at
        // index 7 and stays whole.
        const char* family;
        bool bold, italic, serif, fixed;
    };
    // The flags row adds up as 262144 (force bold) + 64 (italic) + 2 (serif) + 1 (fixed pitch) =
    // 262211, so all four bits are expected. The weight rows bracket the bold limit: 600 is still
    // regular, 601 is bold.
    const Case cases[] = {
        {"subset prefix and a name that does not end with bold", "<< /BaseFont /ABCDEF+Georgia-BoldItalic >>",
         "Georgia-BoldItalic", false, false, true, false},
        {"a name ending with bold", "<< /BaseFont /Arial,Bold >>", "Arial,Bold", true, false, false, false},
        {"a '+' at index 7 stays", "<< /BaseFont /ABCDEFG+Foo >>", "ABCDEFG+Foo", false, false, false, false},
        {"a leading '+'", "<< /BaseFont /+Arial >>", "Arial", false, false, false, false},
        {"the longer FontName wins over FontFamily",
         "<< /BaseFont /X /FontDescriptor << /FontFamily (Arial) /FontName /ABCDEF+Arial-BoldMT >> >>",
         "Arial-BoldMT", false, false, false, false},
        {"FontWeight 600 is not bold", "<< /BaseFont /F /FontDescriptor << /FontWeight 600 >> >>", "F", false, false,
         false, false},
        {"FontWeight 601 is", "<< /BaseFont /F /FontDescriptor << /FontWeight 601 >> >>", "F", true, false, false,
         false},
        {"FontWeight 2000 counts as 900", "<< /BaseFont /F /FontDescriptor << /FontWeight 2000 >> >>", "F", true,
         false, false, false},
        {"flags: fixed, serif, italic, force bold", "<< /BaseFont /F /FontDescriptor << /Flags 262211 >> >>", "F", true,
         true, true, true},
        {"only the italic flag makes italic", "<< /BaseFont /Foo-Italic >>", "Foo-Italic", false, false, false, false},
        {"Courier-Bold", "<< /BaseFont /Courier-Bold >>", "Courier-Bold", true, false, false, true},
        {"Times New Roman Bold", "<< /BaseFont /TimesNewRomanPS-Bold >>", "TimesNewRomanPS-Bold", true, false, true,
         false},
        {"Source Code Pro", "<< /BaseFont /SourceCodePro-Regular >>", "SourceCodePro-Regular", false, false, false,
         true},
        {"Source Sans Pro", "<< /BaseFont /SourceSansPro-Regular >>", "SourceSansPro-Regular", false, false, false,
         false},
        {"PT Sans Serif", "<< /BaseFont /PTSansSerif >>", "PTSansSerif", false, false, false, false},
        {"DejaVu Serif", "<< /BaseFont /DejaVuSerif >>", "DejaVuSerif", false, false, true, false},
    };
    ColorDoc doc;
    // Case i becomes object 10 + i. The counter is set back to 10 before the second loop, and both
    // loops must walk the table in the same order, or a font would be checked against another
    // row's expectations.
    unsigned n = 10;
    for (const Case& c : cases) doc.Obj(n++, c.font);
    n = 10;
    for (const Case& c : cases) {
        TestFont font(doc.Get(n++));
        const FontRequest r = FontRequestFromPdfFont(font);
        EXPECT_EQ(r.GetFamilyName().ToString(), c.family) << c.what;
        EXPECT_EQ(r.HasStyle(StyleBits::kBold), c.bold) << c.what;
        EXPECT_EQ(r.IsItalic(), c.italic) << c.what;
        EXPECT_EQ(r.HasStyle(StyleBits::kSerif), c.serif) << c.what;
        EXPECT_EQ(r.HasStyle(StyleBits::kFixedPitch), c.fixed) << c.what;
        EXPECT_EQ(r.GetKind(), FontRequest().InitDefaults().GetKind()) << c.what;  // simple: no script
    }
}

TEST(FontRequestFromPdf, CompositeFontsTakeTheScriptOfTheirCollection) {
    ColorDoc doc;
    doc.Obj(3, "<< /BaseFont /MS-Mincho >>");
    // Taken from a default request rather than written as a number, so the rows without a known
    // collection follow the default if it changes.
    const UInt32 fallback = FontRequest().InitDefaults().GetKind();
    // "japan1" expects the default, so the collection name is matched with its case; "Japan2"
    // shares the kind of "Japan1".
    const std::pair<const char*, UInt32> cases[] = {
        {"Japan1", 24}, {"Japan2", 24}, {"Korea1", 26}, {"CNS1", 14}, {"GB1", 13}, {"Identity", fallback}, {"japan1", fallback}};
    for (const auto& [ordering, kind] : cases) {
        // Every row uses the same dictionary, so only the ordering can change the result.
        // "Identity" giving the default also shows that the name MS-Mincho adds no script.
        OrderedFont font(doc.Get(3), ordering);
        EXPECT_EQ(FontRequestFromPdfFont(font).GetKind(), kind) << ordering;
    }
}

TEST(FontRequestFromPdf, AStoredRequestComesBackUnchanged) {
    ColorDoc doc;
    // Flags 1 and the name Courier would give a fixed-pitch Courier request. The stored one
    // differs in family and style, so a request derived from the font could not pass for it.
    doc.Obj(3, "<< /BaseFont /Courier /FontDescriptor << /Flags 1 >> >>");
    doc.Obj(4, "<< /BaseFont /Helvetica /__kzrSubst /zz >>");  // not a request: derived from the font
    TestFont font(doc.Get(3));
    FontRequest stored;
    stored.InitDefaults();
    stored.SetFamilyName(StringRef("Liberation Serif"));
    stored.AddStyle(StyleBits::kItalic);
    SetFontSubstRequest(font, stored);
    // The request is kept in the font's own dictionary, as a name object under this key; the
    // assertion below stops the test if it was not written in that form.
    SDF::Obj* value = font.GetSDFObj()->FindObj(SDF::Name("__kzrSubst"));
    ASSERT_TRUE(value && value->IsName());
    const FontRequest back = FontRequestFromPdfFont(font);
    EXPECT_EQ(back, stored);
    EXPECT_FALSE(back.HasStyle(StyleBits::kFixedPitch));  // the flags are not consulted

    // Here the key holds a name that does not read as a request, so the family must come from
    // BaseFont instead of the call failing or returning an empty family.
    TestFont broken(doc.Get(4));
    EXPECT_EQ(FontRequestFromPdfFont(broken).GetFamilyName().ToString(), "Helvetica");
}

}  // namespace
}  // namespace kzr::PDF
